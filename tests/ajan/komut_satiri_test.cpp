#include "ajan/komut_satiri.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ajan/gelistirme_ortami.h"

namespace {

using KomutSatiri = GelistirmeOrtami;

TEST_F(KomutSatiri, GecenSatirSecenekleriDegistirmedenVerir) {
  std::string cikti, hata;
  const std::vector<std::string_view> argumanlar = {"--takma-ad", "  Şükrü42 ", "-kod", "-anahtar-dosya=/tmp/a"};
  auto karar = ajan::komutSatiriniIsle(argumanlar, cikti, hata);
  const auto* s = std::get_if<ajan::Secenekler>(&karar);
  ASSERT_NE(s, nullptr);
  // The nickname is handed on as written; only its normal form was checked.
  EXPECT_EQ(s->takmaAd, "  Şükrü42 ");
  EXPECT_TRUE(s->kod);
  EXPECT_EQ(s->anahtarDosya, "/tmp/a");
  EXPECT_EQ(s->relay, ajan::kRelayAdresi);
  EXPECT_EQ(cikti, "");
  EXPECT_EQ(hata, "");
}

TEST_F(KomutSatiri, CikisDurumlari) {
  const struct {
    std::vector<std::string_view> argumanlar;
    int durum;
    bool ciktiVar, hataVar;
  } durumlar[] = {
      {{"--surum"}, 0, true, false},
      {{"--help"}, 0, false, true},
      {{"--x"}, 2, false, true},
      {{"--relay=http://a/", "--surum"}, 2, false, true},
      {{"--takma-ad=abcd", "--takma-ad-sil"}, 2, false, true},
      {{"--takma-ad=ab"}, 2, false, true},
  };
  for (const auto& d : durumlar) {
    std::string cikti, hata;
    auto karar = ajan::komutSatiriniIsle(d.argumanlar, cikti, hata);
    const auto* c = std::get_if<ajan::Cikis>(&karar);
    ASSERT_NE(c, nullptr) << d.argumanlar.front();
    EXPECT_EQ(c->kod, d.durum) << d.argumanlar.front();
    EXPECT_EQ(!cikti.empty(), d.ciktiVar) << d.argumanlar.front();
    EXPECT_EQ(!hata.empty(), d.hataVar) << d.argumanlar.front();
  }
}

}  // namespace
