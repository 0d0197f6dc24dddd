// The development relay's registry: a nickname never reads like a code, and
// what it remembers of agents that are gone stays bounded.
#include "gelistirme_relay/relay/kayit_defteri.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using gelistirme::KayitDefteri;

TEST(KayitDefteri, KodBicimliTakmaAdReddedilir) {
  KayitDefteri d;
  const std::string kod = d.Kod("anahtar-a");
  ASSERT_EQ(kod.size(), 6u);
  d.Baglandi("anahtar-a");
  d.Baglandi("anahtar-b");
  struct Durum {
    std::string istenen;
    bool ok;
    std::string neden;
  } durumlar[] = {
      {kod, false, "dolu"},                                      // another device's code
      {kod.substr(0, 3) + " " + kod.substr(3), false, "dolu"},  // as the console shows it
      {kod == "123456" ? "654321" : "123456", false, "gecersiz"},
      {"12345", true, ""},  // not the form of a code
      {"destek7", true, ""},
  };
  for (const auto& c : durumlar) {
    auto cevap = d.TakmaAdIste("anahtar-b", c.istenen);
    EXPECT_EQ(cevap.Ok, c.ok) << c.istenen;
    EXPECT_EQ(cevap.Neden, c.neden) << c.istenen;
  }
  EXPECT_EQ(d.TakmaAd("anahtar-b"), "destek7");
}

TEST(KayitDefteri, GidenlerSinirliHatirlanir) {
  KayitDefteri d;
  const std::string kalan = d.Kod("hep-bagli");
  d.Baglandi("hep-bagli");
  const std::string ilk = d.Kod("ilk");
  d.Baglandi("ilk");
  ASSERT_TRUE(d.TakmaAdIste("ilk", "ilkcihaz").Ok);
  d.Ayrildi("ilk");
  // A key that comes back soon keeps its code.
  EXPECT_EQ(d.Kod("ilk"), ilk);
  for (std::size_t i = 0; i < KayitDefteri::kEnCokGiden + 500; ++i) {
    const std::string anahtar = "a" + std::to_string(i);
    ASSERT_EQ(d.Kod(anahtar).size(), 6u);
    d.Baglandi(anahtar);
    d.Ayrildi(anahtar);
  }
  EXPECT_LE(d.AnahtarSayisi(), KayitDefteri::kEnCokGiden + 1);
  // The connected key was never forgotten; the first one gone was, nickname and all.
  EXPECT_EQ(d.Kod("hep-bagli"), kalan);
  EXPECT_EQ(d.TakmaAd("ilk"), "");
  EXPECT_TRUE(d.TakmaAdIste("hep-bagli", "ilkcihaz").Ok);
}

}  // namespace
