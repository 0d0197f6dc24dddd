// Small text rules: shortening quoted names, nicknames, access codes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "temel/hata.h"

namespace protokol {

// An ASCII digit, whatever the locale.
constexpr bool AsciiRakam(char c) { return c >= '0' && c <= '9'; }

inline const temel::HataKimligi ErrTakmaAdGecersiz{"protokol: takma ad geçersiz (4–20 harf/rakam)"};

// The text unchanged up to n characters, else its first n characters and "…".
std::string kisalt(std::string_view metin, std::size_t n);

// The normalised nickname (possibly empty), or ErrTakmaAdGecersiz.
temel::Belki<std::string> TakmaAdNormalize(std::string_view takmaAd);
// 4 to 20 characters, each a to z or 0 to 9.
bool TakmaAdGecerli(std::string_view takmaAd);

// Exactly six ASCII digits.
bool KodGecerli(std::string_view kod);
// "123 456" for a valid code, any other text unchanged.
std::string KodBicimle(std::string_view kod);
// "***" followed by the last three bytes ("***" alone below three bytes).
std::string KodMaskele(std::string_view kod);

}  // namespace protokol
