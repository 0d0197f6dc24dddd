#include "ui/metin_duzeni.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "temel/utf8.h"

namespace ui {

namespace {

// The characters known to be narrow, generated from ICU (tools/karakter_genisligi).
struct Aralik {
  char32_t ilk, son;
};
constexpr Aralik kDarlar[] = {
#include "ui/dar_karakterler.inc"
};

// Glyphs several ems wide in the fonts that have them: the two- and
// three-em dashes and the long Arabic ligatures.
constexpr Aralik kCokGenisler[] = {{0x2E3A, 0x2E3B}, {0xFDFA, 0xFDFB}, {0xFDFD, 0xFDFD}};

}  // namespace

std::size_t KarakterGenisligi(char32_t c) {
  auto icinde = [c](const auto& araliklar) {
    const auto* p = std::upper_bound(std::begin(araliklar), std::end(araliklar), c,
                                     [](char32_t n, const Aralik& a) { return n < a.ilk; });
    return p != std::begin(araliklar) && c <= std::prev(p)->son;
  };
  if (icinde(kDarlar)) return 1;
  if (icinde(kCokGenisler)) return kCokGenisSutun;
  return kGenisSutun;
}

namespace {

// Breaks one line (no line break inside) into lines of at most `genislikSiniri` columns.
void satiriSar(std::string_view satir, std::size_t genislikSiniri, std::vector<std::string>& satirlar) {
  std::string simdiki;
  std::size_t sutun = 0;
  std::size_t bosluk = std::string::npos;  // byte offset of the last space in `simdiki`
  std::size_t boslugaKadar = 0;            // columns before that space
  for (std::size_t i = 0; i < satir.size();) {
    const auto k = temel::utf8::Coz(satir, i);
    const std::size_t g = KarakterGenisligi(k.nokta);
    while (sutun > 0 && sutun + g > genislikSiniri) {
      if (bosluk != std::string::npos) {
        satirlar.push_back(simdiki.substr(0, bosluk));
        simdiki.erase(0, bosluk + 1);
        sutun -= boslugaKadar + 1;
        bosluk = std::string::npos;
      } else {
        satirlar.push_back(std::move(simdiki));
        simdiki.clear();
        sutun = 0;
      }
    }
    if (k.nokta == U' ') {
      bosluk = simdiki.size();
      boslugaKadar = sutun;
    }
    if (k.gecerli && k.nokta != 0) {
      simdiki.append(satir.substr(i, static_cast<std::size_t>(k.uzunluk)));
    } else {
      temel::utf8::Ekle(simdiki, temel::utf8::kGecersiz);  // a NUL would cut the argument short
    }
    sutun += g;
    i += static_cast<std::size_t>(k.uzunluk);
  }
  satirlar.push_back(std::move(simdiki));
}

}  // namespace

SatirSonu SonrakiSatirSonu(std::string_view metin) {
  for (std::size_t i = 0; i < metin.size(); ++i) {
    switch (static_cast<unsigned char>(metin[i])) {
      case '\n':
      case '\v':
      case '\f':
        return {i, 1};
      case '\r':
        return {i, i + 1 < metin.size() && metin[i + 1] == '\n' ? std::size_t{2} : std::size_t{1}};
      case 0xC2:  // U+0085, next line
        if (i + 1 < metin.size() && static_cast<unsigned char>(metin[i + 1]) == 0x85) return {i, 2};
        break;
      case 0xE2:  // U+2028 line separator, U+2029 paragraph separator
        if (i + 2 < metin.size() && static_cast<unsigned char>(metin[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(metin[i + 2]) == 0xA8 || static_cast<unsigned char>(metin[i + 2]) == 0xA9))
          return {i, 3};
        break;
      default:
        break;
    }
  }
  return {std::string_view::npos, 0};
}

std::string DiyalogMetni(std::string_view metin, std::size_t azamiSatir, std::size_t genislik) {
  if (azamiSatir == 0) azamiSatir = 1;
  if (genislik == 0) genislik = 1;
  std::vector<std::string> satirlar;
  for (;;) {
    const auto son = SonrakiSatirSonu(metin);
    satiriSar(metin.substr(0, son.konum), genislik, satirlar);
    // Past the cap nothing more is shown; do not lay out the rest.
    if (son.konum == std::string_view::npos || satirlar.size() > azamiSatir) break;
    metin.remove_prefix(son.konum + son.uzunluk);
  }
  if (satirlar.size() > azamiSatir) {
    satirlar.resize(azamiSatir - 1);
    satirlar.emplace_back(kUcNokta);
  }
  std::string sonuc;
  for (std::size_t i = 0; i < satirlar.size(); ++i) {
    if (i > 0) sonuc += '\n';
    sonuc += satirlar[i];
  }
  return sonuc;
}

}  // namespace ui
