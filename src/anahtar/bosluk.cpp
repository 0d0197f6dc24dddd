#include "anahtar/bosluk.h"

#include <cstddef>

#include "temel/utf8.h"

namespace anahtar {

bool BoslukMu(char32_t n) {
  switch (n) {
    case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case U' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
      return true;
    default:
      return n >= 0x2000 && n <= 0x200A;
  }
}

std::string_view BoslukKirp(std::string_view metin) {
  std::size_t bas = metin.size();
  std::size_t son = 0;
  for (std::size_t i = 0; i < metin.size();) {
    const temel::utf8::Karakter k = temel::utf8::Coz(metin, i);
    if (!k.gecerli || !BoslukMu(k.nokta)) {
      if (bas == metin.size()) bas = i;
      son = i + static_cast<std::size_t>(k.uzunluk);
    }
    i += static_cast<std::size_t>(k.uzunluk);
  }
  if (bas == metin.size()) return {};
  return metin.substr(bas, son - bas);
}

}  // namespace anahtar
