#include "komut/sonuc.h"

#include <utility>

namespace komut {

protokol::Sonuc temel(const protokol::Komut& komut) {
  protokol::Sonuc sonuc;
  sonuc.OturumID = komut.OturumID;
  sonuc.KomutID = komut.KomutID;
  return sonuc;
}

protokol::Sonuc hata(protokol::Sonuc sonuc, std::string kod) {
  sonuc.Ok = false;
  sonuc.Hata = std::move(kod);
  sonuc.Alanlar.clear();
  sonuc.Ozet.clear();
  return sonuc;
}

}  // namespace komut
