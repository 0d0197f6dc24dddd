#include "ui/onay_metni.h"

#include "protokol/komut_katalogu.h"
#include "ui/metin_duzeni.h"

namespace ui {

std::string OnayMetni(std::string_view operatorMetni, const std::vector<std::string>& komutlar) {
  std::string metin = DiyalogMetni(operatorMetni, kOperatorSatirSiniri);
  metin += "\n\n";
  metin += kIstenenIslemler;
  for (const auto& komut : komutlar) {
    metin += '\n';
    metin += kIslemImi;
    metin += protokol::KomutAciklamasi(komut).value_or(kTanimsizIslem);
  }
  return metin;
}

}  // namespace ui
