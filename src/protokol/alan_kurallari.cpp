#include "protokol/alan_kurallari.h"

#include <array>

#include "temel/utf8.h"

namespace protokol {

namespace {

constexpr std::array<std::string_view, 3> platformlar = {"windows", "linux", "android"};
constexpr std::size_t kOzetUzunluk = 64;

}  // namespace

temel::Belki<> metinSinir(std::string_view ad, std::string_view deger, std::size_t enCok, bool satirSonuIzinli) {
  // One pass; the rules are still reported in their order: encoding, length, control characters.
  std::size_t sayi = 0;
  bool kontrol = false;
  for (std::size_t i = 0; i < deger.size(); ++sayi) {
    const auto b = static_cast<unsigned char>(deger[i]);
    if (b < 0x80) {
      if ((b < 0x20 || b == 0x7F) && !(b == '\n' && satirSonuIzinli)) kontrol = true;
      ++i;
      continue;
    }
    const auto k = temel::utf8::Coz(deger, i);
    if (!k.gecerli) return temel::Hataf("{} geçerli UTF-8 değil", ad);
    i += static_cast<std::size_t>(k.uzunluk);
  }
  if (sayi > enCok) return temel::Hataf("{} çok uzun (>{})", ad, enCok);
  if (kontrol) return temel::Hataf("{} kontrol karakteri içeriyor", ad);
  return {};
}

temel::Belki<> idSinir(std::string_view ad, std::string_view deger, std::size_t enCok) {
  if (deger.empty()) return temel::Hataf("{} boş", ad);
  if (deger.size() > enCok) return temel::Hataf("{} çok uzun", ad);
  for (const char c : deger) {
    const bool izinli = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
    if (!izinli) return temel::Hataf("{} geçersiz karakter", ad);
  }
  return {};
}

bool PlatformGecerli(std::string_view platform) {
  for (const auto p : platformlar) {
    if (p == platform) return true;
  }
  return false;
}

bool AnahtarOzetiGecerli(std::string_view ozet) {
  if (ozet.empty()) return true;
  if (ozet.size() != kOzetUzunluk) return false;
  for (const char c : ozet) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace protokol
