#include "temel/utf8.h"

namespace temel::utf8 {

Karakter Coz(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  const Karakter hatali{kGecersiz, 1, false};
  int uzunluk = 0;
  char32_t nokta = 0;
  char32_t enAz = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    uzunluk = 2, nokta = b0 & 0x1F, enAz = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    uzunluk = 3, nokta = b0 & 0x0F, enAz = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    uzunluk = 4, nokta = b0 & 0x07, enAz = 0x10000;
  } else {
    return hatali;
  }
  if (i + static_cast<std::size_t>(uzunluk) > s.size()) return hatali;
  for (int k = 1; k < uzunluk; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) return hatali;
    nokta = (nokta << 6) | (b & 0x3F);
  }
  if (nokta < enAz || nokta > 0x10FFFF || (nokta >= 0xD800 && nokta <= 0xDFFF)) return hatali;
  return {nokta, uzunluk, true};
}

bool Gecerli(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Karakter k = Coz(s, i);
    if (!k.gecerli) return false;
    i += static_cast<std::size_t>(k.uzunluk);
  }
  return true;
}

std::size_t KarakterSayisi(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
    } else {
      i += static_cast<std::size_t>(Coz(s, i).uzunluk);
    }
  }
  return n;
}

void Ekle(std::string& hedef, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kGecersiz;
  if (c < 0x80) {
    hedef.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    hedef.push_back(static_cast<char>(0xC0 | (c >> 6)));
    hedef.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    hedef.push_back(static_cast<char>(0xE0 | (c >> 12)));
    hedef.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    hedef.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    hedef.push_back(static_cast<char>(0xF0 | (c >> 18)));
    hedef.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    hedef.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    hedef.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool Yazdirilabilir(char32_t c) {
  if (c < 0x20 || c == 0x7F) return false;
  if (c < 0x7F) return true;
  if (c <= 0xA0) return false;  // C1 controls and the no-break space
  if (c == 0xAD) return false;  // soft hyphen (format)
  if (c == 0x1680 || c == 0x180E) return false;
  if (c >= 0x2000 && c <= 0x200F) return false;  // spaces, zero-width and direction marks
  if (c >= 0x2028 && c <= 0x202F) return false;  // separators, embeddings, narrow space
  if (c >= 0x205F && c <= 0x206F) return false;
  if (c == 0x3000 || c == 0xFEFF) return false;
  if (c >= 0xD800 && c <= 0xF8FF) return false;  // surrogates and private use
  if (c >= 0xFFF9 && c <= 0xFFFB) return false;  // interlinear annotation
  if ((c & 0xFFFE) == 0xFFFE) return false;      // non-characters
  if (c >= 0xFDD0 && c <= 0xFDEF) return false;
  if (c >= 0xE0000) return false;  // tags, variation selectors supplement, private use planes
  return c <= 0x10FFFF;
}

}  // namespace temel::utf8
