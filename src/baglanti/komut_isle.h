// The pieces of command handling that need no connection: the program name
// and the text of the installation question.
#pragma once

#include <string>

#include "protokol/json.h"

namespace baglanti {

// The catalog's display name of the package named by the parameter "paket",
// or "Program" when that is not a text, not in the catalog or has no name.
std::string programKurAdi(const protokol::json::Nesne& parametreler);

// The installation question about the program `ad`.
std::string kurulumSorusu(const std::string& ad);

}  // namespace baglanti
