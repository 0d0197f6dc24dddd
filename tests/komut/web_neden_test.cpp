#include "komut/ag/web_neden.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using komut::WebBulgulari;

WebBulgulari gecerli(int durum) { return {.HttpDurum = durum, .YaprakVar = true, .Gecerli = true, .AdEslesir = true}; }
WebBulgulari gecersiz(int durum, bool dolmus, bool adEslesir, std::int64_t sapma = 0) {
  return {.HttpDurum = durum,
          .YaprakVar = true,
          .Gecerli = false,
          .SuresiDolmus = dolmus,
          .AdEslesir = adEslesir,
          .SaatSapmaSn = sapma};
}

TEST(WebNeden, SonucTablosu) {
  const struct {
    WebBulgulari b;
    std::string neden;
  } durumlar[] = {
      {gecerli(503), "sunucu_bakim"},
      {gecersiz(503, true, false, 999999), "sunucu_bakim"},
      {gecerli(502), "sunucu_hatasi"},
      {gecersiz(500, false, false), "sunucu_hatasi"},
      {gecersiz(599, false, true), "sunucu_hatasi"},
      {gecerli(200), "erisilebilir"},
      {gecerli(1), "erisilebilir"},
      {gecerli(399), "erisilebilir"},
      {gecerli(404), "erisilebilir"},
      {gecerli(400), "erisilebilir"},
      {gecerli(401), "yetki_gerekli"},
      {gecerli(403), "yetki_gerekli"},
      {gecerli(0), "bilinmiyor"},
      {gecersiz(200, true, false, -172800), "saat_yanlis"},
      {gecersiz(0, false, true, 86401), "saat_yanlis"},
      {gecersiz(200, false, true, -86401), "saat_yanlis"},
      {gecersiz(200, false, true, 86400), "sertifika_gecersiz"},
      {gecersiz(200, false, true, -86400), "sertifika_gecersiz"},
      {gecersiz(200, true, false, -86400), "sertifika_suresi_dolmus"},
      {gecersiz(401, true, true), "sertifika_suresi_dolmus"},
      {gecersiz(200, false, false), "sertifika_yanlis"},
      {gecersiz(0, false, false), "sertifika_yanlis"},
      {gecersiz(200, false, true), "sertifika_gecersiz"},
      {gecersiz(404, false, true), "sertifika_gecersiz"},
      {{.HttpDurum = 200}, "erisilebilir"},
      {{.HttpDurum = 403}, "erisilebilir"},
      {{.HttpDurum = 0, .SaatSapmaSn = 999999}, "bilinmiyor"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.neden + " " + std::to_string(d.b.HttpDurum));
    EXPECT_EQ(komut::nedenBul(d.b), d.neden);
  }
}

TEST(WebNeden, Ozet) {
  EXPECT_EQ(komut::webOzet("erisilebilir", "198.51.100.1", "Mozilla Firefox"),
            "web erişim tanısı: erisilebilir · ip 198.51.100.1 · tarayıcı Mozilla Firefox");
  EXPECT_EQ(komut::webOzet("dns_yok", "198.51.100.1", ""), "web erişim tanısı: dns_yok · ip 198.51.100.1");
  EXPECT_EQ(komut::webOzet("dns_yok", "", "Brave"), "web erişim tanısı: dns_yok · tarayıcı Brave");
  EXPECT_EQ(komut::webOzet("bilinmiyor", "", ""), "web erişim tanısı: bilinmiyor");
}

}  // namespace
