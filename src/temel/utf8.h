// UTF-8 walking with the rules the wire and the logs share: each byte that is
// not part of a valid sequence (overlong forms, surrogates and values above
// U+10FFFF included) counts as one invalid character of one byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace temel::utf8 {

inline constexpr char32_t kGecersiz = 0xFFFD;

struct Karakter {
  char32_t nokta;  // kGecersiz for an invalid byte
  int uzunluk;     // bytes taken, 1 for an invalid byte
  bool gecerli;
};

// Decodes the character that starts at s[i] (i < s.size()).
Karakter Coz(std::string_view s, std::size_t i);

// True when the whole text is valid UTF-8.
bool Gecerli(std::string_view s);

// Number of characters; each invalid byte counts as one.
std::size_t KarakterSayisi(std::string_view s);

// Appends the UTF-8 form of a code point (surrogates and out-of-range become U+FFFD).
void Ekle(std::string& hedef, char32_t nokta);

// Printable as Go's unicode.IsPrint approximates it: letters, marks, numbers,
// punctuation, symbols and the ASCII space; not controls, format characters,
// other spaces, separators, surrogates, private use or non-characters.
bool Yazdirilabilir(char32_t nokta);

}  // namespace temel::utf8
