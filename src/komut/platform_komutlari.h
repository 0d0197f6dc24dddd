// Which commands of the catalog this platform really runs. The consent
// question marks the others, and an installation that this platform can
// never carry out is not put to the user.
#pragma once

#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "temel/baglam.h"

namespace komut {

// True for a command this platform runs; the catalog's other commands answer "desteklenmiyor".
bool BuPlatformdaCalisir(std::string_view komut);

// Whether "program_kur" can install anything here.
bool KurulumYapilabilir();

// How many screens this computer has, asked under `baglam`; 0 or less when
// it cannot be told (no display server, no answer in time, `baglam` ended).
boost::asio::awaitable<int> EkranSayisi(temel::BaglamPtr baglam);

}  // namespace komut
