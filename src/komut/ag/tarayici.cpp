#include "komut/ag/tarayici.h"

#include <array>
#include <cstdlib>
#include <utility>

#include "komut/dosya_okuma.h"

namespace komut {

namespace {

constexpr std::size_t kSatirEnUzun = 64 * 1024;
// An association file is a few kilobytes; a hostile one is read no further.
constexpr std::size_t kDosyaEnCok = 1024 * 1024;
constexpr std::string_view kBosluklar = " \t\n\v\f\r";

// In order: the first match wins, so "chrome" before "chromium" and "edge".
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kTarayicilar = {{
    {"chrome", "Google Chrome"},
    {"chromium", "Chromium"},
    {"edge", "Microsoft Edge"},
    {"firefox", "Mozilla Firefox"},
    {"brave", "Brave"},
    {"opera", "Opera"},
    {"yandex", "Yandex"},
}};

std::string_view kirp(std::string_view s) {
  const auto bas = s.find_first_not_of(kBosluklar);
  if (bas == std::string_view::npos) return {};
  return s.substr(bas, s.find_last_not_of(kBosluklar) - bas + 1);
}

}  // namespace

std::string httpsIsleyici(const std::string& yol) {
  constexpr std::string_view kAnahtar = "x-scheme-handler/https=";
  std::string isleyici;
  satirSatirOku(yol, kSatirEnUzun, kDosyaEnCok, [&](std::string_view satir) {
    satir = kirp(satir);
    if (!satir.starts_with(kAnahtar)) return true;
    std::string_view deger = satir.substr(kAnahtar.size());
    deger = deger.substr(0, deger.find(';'));
    isleyici = kirp(deger);
    return false;
  });
  return isleyici;
}

std::string tarayiciAdiDesktop(std::string_view isleyici) {
  std::string kucuk(isleyici);
  for (char& c : kucuk) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& [parca, ad] : kTarayicilar) {
    if (kucuk.find(parca) != std::string::npos) return std::string(ad);
  }
  return {};
}

std::string varsayilanTarayici() {
  const char* ev = std::getenv("HOME");
  if (!ev || !*ev) return {};
  const std::string kok(ev);
  for (const auto& dosya : {kok + "/.config/mimeapps.list", kok + "/.local/share/applications/mimeapps.list"}) {
    const auto isleyici = httpsIsleyici(dosya);
    if (isleyici.empty()) continue;
    if (auto ad = tarayiciAdiDesktop(isleyici); !ad.empty()) return ad;
  }
  return {};
}

}  // namespace komut
