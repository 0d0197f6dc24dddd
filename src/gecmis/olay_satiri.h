// One history event as one line of JSON: what a session event becomes in
// the file. Only what the user should see later is kept: the operator's
// text, the requested commands and time, the decision, each command with
// its parameters, each result's outcome and size (and a screenshot's
// dimensions), and the end's reason; never image data or anything of the keys.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "baglanti/oturum_gozlemcisi.h"
#include "protokol/json.h"

namespace gecmis {

namespace json = protokol::json;

json::Nesne IstekOlayi(const protokol::Istek& istek);
json::Nesne KararOlayi(const protokol::Karar& karar);
json::Nesne KomutOlayi(const protokol::Komut& komut);
// Only a result (`sonuc`) is an event; other messages sent give nothing.
std::optional<json::Nesne> GonderimOlayi(const protokol::Mesaj& mesaj, std::size_t bayt);
json::Nesne SonOlayi(const std::string& oturumID, baglanti::OturumSonu neden, std::string_view relayNedeni);

// The word the file uses for each way a session ends.
std::string_view SonNedeni(baglanti::OturumSonu neden);

// The event with its time (RFC 3339) as one JSON line ending in a line feed,
// at most `sinir` bytes: a longer one has its texts and lists shortened and
// carries "kesildi": true.
std::string Satir(std::string_view zaman, json::Nesne olay, std::size_t sinir);

}  // namespace gecmis
