// Small pieces the history tests share: records to record, the file's
// lines, and UTC so the recorded times read the same everywhere.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <sstream>
#include <string>
#include <vector>

#include "ortak/gecici_dizin.h"
#include "protokol/mesaj.h"

namespace gecmistest {

// Recorded times are local: the tests read them in UTC.
inline const bool kUtc = [] {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  return true;
}();

inline std::vector<std::string> Satirlar(const std::string& yol) {
  std::istringstream s(testler::DosyaIcerigi(yol));
  std::vector<std::string> v;
  for (std::string satir; std::getline(s, satir);) v.push_back(satir);
  return v;
}

inline protokol::Istek Istek(std::string oturum, std::string metin, std::vector<std::string> komutlar,
                             std::int64_t sure = 30) {
  protokol::Istek i;
  i.OturumID = std::move(oturum);
  i.Metin = std::move(metin);
  i.Komutlar = std::move(komutlar);
  i.ZamanAsimiSn = sure;
  return i;
}

inline protokol::Karar Karar(std::string oturum, bool onay, std::string neden = {}) {
  protokol::Karar k;
  k.OturumID = std::move(oturum);
  k.Onay = onay;
  k.Neden = std::move(neden);
  return k;
}

inline protokol::Komut Komut(std::string oturum, std::string id, std::string ad, protokol::json::Nesne p = {}) {
  protokol::Komut k;
  k.OturumID = std::move(oturum);
  k.KomutID = std::move(id);
  k.Komut = std::move(ad);
  k.Parametreler = std::move(p);
  return k;
}

inline protokol::Sonuc Sonuc(std::string oturum, std::string id, bool ok, std::string hata = {}) {
  protokol::Sonuc s;
  s.OturumID = std::move(oturum);
  s.KomutID = std::move(id);
  s.Ok = ok;
  s.Hata = std::move(hata);
  return s;
}

}  // namespace gecmistest
