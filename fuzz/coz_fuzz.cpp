// Feeds arbitrary frames to Coz. Whatever it accepts must pack again, and the
// packed frame must unpack to a message that packs to the very same bytes;
// the two-stage path (ZarfCoz, then Mesaj) must agree with Coz. The JSON
// reader on its own must write back what it read. Any break aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protokol/json_okuyucu.h"
#include "protokol/json_yazici.h"
#include "protokol/mesaj.h"

namespace {

[[noreturn]] void dur(const char* neden, std::string_view ayrinti) {
  std::fprintf(stderr, "coz_fuzz: %s: %.*s\n", neden, static_cast<int>(ayrinti.size()), ayrinti.data());
  std::abort();
}

void kodekDenetle(std::string_view girdi) {
  auto mesaj = protokol::Coz(girdi);

  auto zarf = protokol::ZarfCoz(girdi);
  if (zarf) {
    if (zarf->Ham != girdi) dur("Ham girdinin kopyası değil", girdi);
    auto ikiAdim = zarf->Mesaj();
    if (ikiAdim.has_value() != mesaj.has_value()) dur("ZarfCoz+Mesaj ile Coz ayrıştı", girdi);
    if (!mesaj && ikiAdim.error().Metin() != mesaj.error().Metin()) dur("hata metinleri ayrıştı", girdi);
  } else if (mesaj || zarf.error().Metin() != mesaj.error().Metin()) {
    dur("zarf hatası Coz'da başka", girdi);
  }
  if (!mesaj) return;

  auto paket = protokol::Paketle(mesaj->get());
  if (!paket) dur("kabul edilen mesaj paketlenemedi", paket.error().Metin());
  auto geri = protokol::Coz(*paket);
  if (!geri) dur("paket geri çözülemedi", *paket);
  if ((*geri)->MesajTipi() != (*mesaj)->MesajTipi()) dur("tip değişti", *paket);
  auto paket2 = protokol::Paketle(geri->get());
  if (!paket2 || *paket2 != *paket) dur("ikinci paket farklı", *paket);
}

void jsonDenetle(std::string_view girdi) {
  auto deger = protokol::json::DegerOku(girdi);
  if (!deger) return;
  auto yazi = protokol::json::Yaz(*deger);
  if (!yazi) dur("okunan değer yazılamadı", girdi);
  auto geri = protokol::json::DegerOku(*yazi);
  if (!geri) dur("yazılan değer okunamadı", *yazi);
  if (!(*geri == *deger)) dur("değer değişti", *yazi);
  if (protokol::json::Yaz(*geri).value() != *yazi) dur("ikinci yazı farklı", *yazi);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boyut) {
  const std::string_view girdi(reinterpret_cast<const char*>(veri), boyut);
  kodekDenetle(girdi);
  jsonDenetle(girdi);
  return 0;
}
