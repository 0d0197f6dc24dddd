#include "temel/gunlukcu.h"

#include <gtest/gtest.h>

#include <regex>

#include "temel/tirnak.h"

namespace {

struct DegerOrnegi {
  std::string girdi;
  std::string beklenen;
};

TEST(GunlukDegeri, GerektigindeTirnaklanir) {
  const DegerOrnegi ornekler[] = {
      {"", R"("")"},
      {"basit", "basit"},
      {"başlatılıyor", "başlatılıyor"},
      {"iki kelime", R"("iki kelime")"},
      {"a=b", R"("a=b")"},
      {R"(tırnak"içi)", R"("tırnak\"içi")"},
      {"ters\\bölü", "ters\\bölü"},
      {"satır\nsonu", R"("satır\nsonu")"},
      {"sekme\tvar", R"("sekme\tvar")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"del\x7f", R"("del\x7f")"},
      {"bozuk\xff", R"("bozuk\xff")"},
      {"c1\xc2\x85", R"("c1\u0085")"},
      {"nbsp\xc2\xa0", R"("nbsp\u00a0")"},
      {"ayraç\xe2\x80\xa8", R"("ayraç\u2028")"},
      {"***456", "***456"},
  };
  for (const auto& o : ornekler) {
    EXPECT_EQ(temel::GunlukDegeri(o.girdi), o.beklenen) << o.girdi;
  }
}

TEST(Tirnakla, GoQBicimi) {
  EXPECT_EQ(temel::Tirnakla(""), R"("")");
  EXPECT_EQ(temel::Tirnakla("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(temel::Tirnakla("\a\b\f\v\x01"), R"("\a\b\f\v\x01")");
  EXPECT_EQ(temel::Tirnakla("ğüş…"), "\"ğüş…\"");
  EXPECT_EQ(temel::Tirnakla("\xef\xbb\xbf"), R"("\ufeff")");
  EXPECT_EQ(temel::Tirnakla("\xf3\xa0\x80\x81"), R"("\U000e0001")");
  // A surrogate encoded in UTF-8 is three invalid bytes.
  EXPECT_EQ(temel::Tirnakla("\xed\xa0\x80"), R"("\xed\xa0\x80")");
}

TEST(Gunlukcu, SatirBicimi) {
  auto an = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'123));
  const std::string satir = temel::Gunlukcu::Satir(
      an, temel::Seviye::Bilgi, "başlatılıyor",
      {{"surum", "20260923-1856"},
       {"ui", false},
       {"yetenekler", std::vector<std::string>{"sistem_bilgisi", "ag_tani"}},
       {"tek", std::vector<std::string>{"x"}},
       {"bos", ""},
       {"sayi", 42},
       {"hata", temel::Hata("baglanti: dial: reddedildi")}});
  const std::regex bicim(
      R"(time=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.123(Z|[+-]\d\d:\d\d) level=INFO msg=başlatılıyor )"
      R"(surum=20260923-1856 ui=false yetenekler="\[sistem_bilgisi ag_tani\]" tek=\[x\] bos="" sayi=42 )"
      R"(hata="baglanti: dial: reddedildi"\n)");
  EXPECT_TRUE(std::regex_match(satir, bicim)) << satir;
}

TEST(Gunlukcu, SeviyelerVeMesajTirnagi) {
  std::vector<std::string> satirlar;
  temel::Gunlukcu g([&](std::string_view s) { satirlar.emplace_back(s); });
  g.Bilgi("kapatılıyor");
  g.Uyari("istemci güncellenmeli; kapatılıyor");
  g.Hatali("beklenmeyen çıkış", {{"hata", temel::Hata("x")}});
  ASSERT_EQ(satirlar.size(), 3u);
  EXPECT_NE(satirlar[0].find(" level=INFO msg=kapatılıyor\n"), std::string::npos) << satirlar[0];
  EXPECT_NE(satirlar[1].find(" level=WARN msg=\"istemci güncellenmeli; kapatılıyor\"\n"), std::string::npos);
  EXPECT_NE(satirlar[2].find(" level=ERROR msg=\"beklenmeyen çıkış\" hata=x\n"), std::string::npos);
}

TEST(Rfc3339, SaatDilimiOfseti) {
  const char* eski = getenv("TZ");
  std::string eskiDeger = eski ? eski : "";
  auto an = std::chrono::system_clock::time_point(std::chrono::milliseconds(86'400'000 + 5));
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(temel::Rfc3339Milisaniye(an), "1970-01-02T00:00:00.005Z");
  setenv("TZ", "Europe/Istanbul", 1);
  tzset();
  EXPECT_EQ(temel::Rfc3339Milisaniye(an), "1970-01-02T02:00:00.005+02:00");
  setenv("TZ", "America/St_Johns", 1);
  tzset();
  EXPECT_EQ(temel::Rfc3339Milisaniye(an), "1970-01-01T20:30:00.005-03:30");
  if (eski) setenv("TZ", eskiDeger.c_str(), 1); else unsetenv("TZ");
  tzset();
}

}  // namespace
