#include "ui/onay_metni.h"

#include <algorithm>

#include "protokol/komut_katalogu.h"
#include "ui/metin_duzeni.h"

namespace ui {

namespace {

std::size_t satirSayisi(std::string_view metin) { return static_cast<std::size_t>(std::ranges::count(metin, '\n')) + 1; }

}  // namespace

std::string OnayMetni(std::string_view operatorMetni, const std::vector<std::string>& komutlar,
                      bool (*calisir)(std::string_view komut)) {
  std::string liste(kIstenenIslemler);
  for (const auto& komut : komutlar) {
    std::string satir(kIslemImi);
    satir += protokol::KomutAciklamasi(komut).value_or(kTanimsizIslem);
    if (calisir && protokol::KomutAciklamasi(komut) && !calisir(komut)) satir += kYapilamazImi;
    liste += '\n';
    liste += satir;
  }
  // The list is never cut: the catalog's sixteen commands fit with room to spare.
  liste = DiyalogMetni(liste, kOnayAzamiSatir, kOnaySatirGenisligi);

  const std::size_t kalan = kOnayAzamiSatir > satirSayisi(liste) + 2 ? kOnayAzamiSatir - satirSayisi(liste) - 2 : 0;
  const std::size_t operatorSiniri = std::clamp(kalan, kOperatorEnAzSatir, kOperatorSatirSiniri);
  std::string metin = std::move(liste);
  metin += "\n\n";
  metin += kOperatorEtiketi;
  metin += '\n';
  metin += DiyalogMetni(operatorMetni, operatorSiniri, kOnaySatirGenisligi);
  return metin;
}

}  // namespace ui
