#include "komut/sistem/sistem_bilgisi_metni.h"

#include <algorithm>

#include "temel/utf8.h"

namespace komut {

std::string TemizMetin(std::string_view metin, std::size_t enCok) {
  std::string sonuc;
  sonuc.reserve(std::min(metin.size(), enCok * 4));
  std::size_t karakter = 0;
  for (std::size_t i = 0; i < metin.size() && karakter < enCok; ++karakter) {
    const auto k = temel::utf8::Coz(metin, i);
    const bool kontrol = k.nokta < 0x20 || (k.nokta >= 0x7f && k.nokta <= 0x9f);
    if (!k.gecerli || kontrol) {
      temel::utf8::Ekle(sonuc, temel::utf8::kGecersiz);
    } else {
      sonuc.append(metin.substr(i, static_cast<std::size_t>(k.uzunluk)));
    }
    i += static_cast<std::size_t>(k.uzunluk);
  }
  return sonuc;
}

}  // namespace komut
