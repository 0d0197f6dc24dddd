// Reading the parameters of a command that has passed its rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protokol/json.h"

namespace komut {

// The text under `ad`, or empty text when it is absent or not a text.
std::string metinParametre(const protokol::json::Nesne& parametreler, std::string_view ad);

}  // namespace komut
