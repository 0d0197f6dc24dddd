// The session window's status line while a command runs: what the agent is
// doing and on what (the site and port, the screens), so the user sees the
// target of every step. Only parameters that pass the catalog's rules are
// named; the relay's words are never shown otherwise.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "protokol/json.h"

namespace ui {

// The status line for command `ad` with `parametreler`; `ekranSayisi` is
// this computer's screens (0 or less when not known). Nothing for a name
// the catalog does not know.
std::optional<std::string> KomutDurumu(std::string_view ad, const protokol::json::Nesne& parametreler,
                                       int ekranSayisi);

}  // namespace ui
