// Field rules shared by the messages' Dogrula.
#pragma once

#include <cstddef>
#include <string_view>

#include "temel/hata.h"

namespace protokol {

temel::Belki<> metinSinir(std::string_view ad, std::string_view deger, std::size_t enCok, bool satirSonuIzinli);
temel::Belki<> idSinir(std::string_view ad, std::string_view deger, std::size_t enCok);
bool PlatformGecerli(std::string_view platform);
bool AnahtarOzetiGecerli(std::string_view ozet);

}  // namespace protokol
