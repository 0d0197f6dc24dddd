// Field rules shared by the messages' Dogrula.
#pragma once

#include <cstddef>
#include <string_view>

#include "temel/hata.h"

namespace protokol {

// Free text: valid UTF-8, at most `enCok` characters, no control characters
// (line feed allowed only when `satirSonuIzinli`).
temel::Belki<> metinSinir(std::string_view ad, std::string_view deger, std::size_t enCok, bool satirSonuIzinli);
// An identifier: 1 to `enCok` bytes of ASCII letters, digits, '-' and '_'.
temel::Belki<> idSinir(std::string_view ad, std::string_view deger, std::size_t enCok);
// "windows", "linux" or "android", exactly.
bool PlatformGecerli(std::string_view platform);
// Empty, or 64 lower-case hexadecimal digits.
bool AnahtarOzetiGecerli(std::string_view ozet);

}  // namespace protokol
