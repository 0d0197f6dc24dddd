// The console's failure sentences (SONUC_HATALARI in the page it serves) and
// the history's table say the same words for the same codes: the user reading
// `--gecmis` and the operator reading the console see one sentence.
#include <map>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "gecmis/hata_cumleleri.h"
#include "gelistirme_relay/konsol/konsol_dosyalari.h"

namespace {

std::string sayfaBetigi() {
  for (const auto& d : gelistirme::KonsolDosyalari()) {
    if (d.Ad == "konsol.js") return std::string(d.Icerik);
  }
  return {};
}

TEST(HataCumleleri, KonsolVeGecmisAyniCumleyiSoyler) {
  const std::string betik = sayfaBetigi();
  ASSERT_FALSE(betik.empty());
  const auto bas = betik.find("const SONUC_HATALARI = {");
  ASSERT_NE(bas, std::string::npos);
  const auto son = betik.find("\n};", bas);
  ASSERT_NE(son, std::string::npos);
  const std::string tablo = betik.substr(bas, son - bas);

  std::map<std::string, std::string> konsol;
  const std::regex satir(R"re(\n  ([a-z_]+): '([^'\\]*)',)re");
  for (std::sregex_iterator it(tablo.begin(), tablo.end(), satir), bitis; it != bitis; ++it) {
    konsol[(*it)[1].str()] = (*it)[2].str();
  }
  std::map<std::string, std::string> gecmis;
  for (const auto& [kod, cumle] : gecmis::HataCumleleri()) gecmis[std::string(kod)] = std::string(cumle);
  EXPECT_GE(gecmis.size(), 10u);
  EXPECT_EQ(konsol, gecmis);
  for (const auto& [kod, cumle] : gecmis) EXPECT_EQ(gecmis::HataCumlesi(kod), cumle) << kod;
  EXPECT_FALSE(gecmis::HataCumlesi("bilinmeyen_kod"));
}

}  // namespace
