#include "protokol/metin_kurallari.h"

#include "temel/utf8.h"

namespace protokol {

namespace {

// All Unicode white space (the White_Space property), not only ASCII.
constexpr bool bosluk(char32_t c) {
  switch (c) {
    case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case U' ':
    case 0x0085: case 0x00A0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Turkish and circumflexed letters folded to the ASCII letter said on the phone.
struct Katlama {
  char32_t nokta;
  char harf;
};
constexpr Katlama harfKatlama[] = {
    {0x015F, 's'}, {0x015E, 's'}, {0x0131, 'i'}, {0x0049, 'i'}, {0x0130, 'i'}, {0x00EE, 'i'},
    {0x011F, 'g'}, {0x011E, 'g'}, {0x00E7, 'c'}, {0x00C7, 'c'}, {0x00F6, 'o'}, {0x00D6, 'o'},
    {0x00FC, 'u'}, {0x00DC, 'u'}, {0x00FB, 'u'}, {0x00E2, 'a'},
};

// The ASCII letter or digit a character becomes, or 0 when it is dropped.
// Outside the folding table only the simple lower-case form counts, and the
// only non-ASCII character whose simple lower case is an ASCII letter is
// KELVIN SIGN (to k); every other non-ASCII character cannot survive.
char katla(char32_t c) {
  for (const auto& k : harfKatlama) {
    if (k.nokta == c) return k.harf;
  }
  if (c >= U'A' && c <= U'Z') return static_cast<char>(c - U'A' + U'a');
  if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) return static_cast<char>(c);
  if (c == 0x212A) return 'k';
  return 0;
}

constexpr std::size_t kTakmaAdEnAz = 4;
constexpr std::size_t kTakmaAdEnCok = 20;
constexpr std::size_t kKodUzunluk = 6;
constexpr std::string_view kMaske = "***";

}  // namespace

std::string kisalt(std::string_view metin, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t sayi = 0; i < metin.size(); ++sayi) {
    if (sayi == n) return std::string(metin.substr(0, i)) + "…";
    i += static_cast<std::size_t>(temel::utf8::Coz(metin, i).uzunluk);
  }
  return std::string(metin);
}

temel::Belki<std::string> TakmaAdNormalize(std::string_view takmaAd) {
  // Trim white space from the front, then from the back.
  std::size_t bas = 0;
  while (bas < takmaAd.size()) {
    const auto k = temel::utf8::Coz(takmaAd, bas);
    if (!k.gecerli || !bosluk(k.nokta)) break;
    bas += static_cast<std::size_t>(k.uzunluk);
  }
  std::size_t son = takmaAd.size();
  while (son > bas) {
    // Step back to the start of the last character (at most 4 bytes back).
    std::size_t b = son - 1;
    while (b > bas && son - b < 4 && (static_cast<unsigned char>(takmaAd[b]) & 0xC0) == 0x80) --b;
    const auto k = temel::utf8::Coz(takmaAd, b);
    if (!k.gecerli || b + static_cast<std::size_t>(k.uzunluk) != son || !bosluk(k.nokta)) break;
    son = b;
  }
  const std::string_view govde = takmaAd.substr(bas, son - bas);
  if (govde.empty()) return std::string();

  std::string sonuc;
  sonuc.reserve(kTakmaAdEnCok + 1);
  for (std::size_t i = 0; i < govde.size();) {
    const auto k = temel::utf8::Coz(govde, i);
    i += static_cast<std::size_t>(k.uzunluk);
    if (!k.gecerli) continue;
    if (const char h = katla(k.nokta); h != 0) {
      sonuc.push_back(h);
      if (sonuc.size() > kTakmaAdEnCok) return temel::Hatali(ErrTakmaAdGecersiz);
    }
  }
  if (sonuc.size() < kTakmaAdEnAz) return temel::Hatali(ErrTakmaAdGecersiz);
  return sonuc;
}

bool TakmaAdGecerli(std::string_view takmaAd) {
  if (takmaAd.size() < kTakmaAdEnAz || takmaAd.size() > kTakmaAdEnCok) return false;
  for (const char c : takmaAd) {
    if (!((c >= 'a' && c <= 'z') || AsciiRakam(c))) return false;
  }
  return true;
}

bool KodGecerli(std::string_view kod) {
  if (kod.size() != kKodUzunluk) return false;
  for (const char c : kod) {
    if (!AsciiRakam(c)) return false;
  }
  return true;
}

std::string KodBicimle(std::string_view kod) {
  if (!KodGecerli(kod)) return std::string(kod);
  std::string s(kod.substr(0, 3));
  s.push_back(' ');
  s.append(kod.substr(3));
  return s;
}

std::string KodMaskele(std::string_view kod) {
  std::string s(kMaske);
  if (kod.size() >= 3) s.append(kod.substr(kod.size() - 3));
  return s;
}

}  // namespace protokol
