// The console's door: where the key may come from, how it is compared, and
// what every path under /konsol answers with and without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gelistirme_relay/konsol_erisim.h"
#include "gelistirme_relay/konsol_sunucu.h"

namespace {

using gelistirme::AnahtarYeri;
using gelistirme::HttpIstegi;
using gelistirme::KonsolErisim;
using gelistirme::Yetki;

const std::string kAnahtar(64, 'a');

HttpIstegi istek(std::string hedef, std::vector<std::pair<std::string, std::string>> basliklar = {},
                 bool yukseltme = false) {
  HttpIstegi i;
  i.Yontem = "GET";
  i.Hedef = std::move(hedef);
  for (auto& [ad, deger] : basliklar) i.Basliklar.emplace(ad, deger);
  i.Yukseltme = yukseltme;
  return i;
}

TEST(KonsolErisim, YeniAnahtarlar64HexVeHerSeferindeBaska) {
  auto a = KonsolErisim::Yeni();
  auto b = KonsolErisim::Yeni();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Anahtar().size(), 64u);
  EXPECT_EQ(a->Anahtar().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a->Anahtar(), b->Anahtar());
}

TEST(KonsolErisim, AnahtarinYeriVeDogrulugu) {
  const KonsolErisim e(kAnahtar);
  const std::string yanlis(64, 'b');
  struct Durum {
    const char* ad;
    HttpIstegi istek;
    Yetki yetki;
    AnahtarYeri yer;
  };
  const std::vector<Durum> durumlar = {
      {"hiçbiri", istek("/konsol/"), Yetki::Yok, AnahtarYeri::Yok},
      {"adreste", istek("/konsol/?anahtar=" + kAnahtar), Yetki::Var, AnahtarYeri::Adres},
      {"adreste başka parametreyle", istek("/konsol/?x=1&anahtar=" + kAnahtar + "&y"), Yetki::Var, AnahtarYeri::Adres},
      {"adreste yanlış", istek("/konsol/?anahtar=" + yanlis), Yetki::Yanlis, AnahtarYeri::Adres},
      {"adreste boş", istek("/konsol/?anahtar="), Yetki::Yanlis, AnahtarYeri::Adres},
      {"adreste eksik", istek("/konsol/?anahtar=" + kAnahtar.substr(1)), Yetki::Yanlis, AnahtarYeri::Adres},
      {"adreste fazla", istek("/konsol/?anahtar=" + kAnahtar + "a"), Yetki::Yanlis, AnahtarYeri::Adres},
      {"adı benzeyen parametre", istek("/konsol/?anahtarx=" + kAnahtar), Yetki::Yok, AnahtarYeri::Yok},
      {"çerezde", istek("/konsol/", {{"cookie", "konsol_anahtari=" + kAnahtar}}), Yetki::Var, AnahtarYeri::Cerez},
      {"başka çerezler arasında", istek("/konsol/", {{"cookie", "a=1; konsol_anahtari=" + kAnahtar + "; b=2"}}),
       Yetki::Var, AnahtarYeri::Cerez},
      {"ikinci Cookie başlığında", istek("/konsol/", {{"cookie", "a=1"}, {"cookie", "konsol_anahtari=" + kAnahtar}}),
       Yetki::Var, AnahtarYeri::Cerez},
      {"çerezde yanlış", istek("/konsol/", {{"cookie", "konsol_anahtari=" + yanlis}}), Yetki::Yanlis,
       AnahtarYeri::Cerez},
      {"adı benzeyen çerez", istek("/konsol/", {{"cookie", "xkonsol_anahtari=" + kAnahtar}}), Yetki::Yok,
       AnahtarYeri::Yok},
      {"adresteki yanlış çerezdekinden önce gelir",
       istek("/konsol/?anahtar=" + yanlis, {{"cookie", "konsol_anahtari=" + kAnahtar}}), Yetki::Yanlis,
       AnahtarYeri::Adres},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    AnahtarYeri yer = AnahtarYeri::Yok;
    EXPECT_EQ(e.Denetle(d.istek, &yer), d.yetki);
    EXPECT_EQ(yer, d.yer);
  }
}

TEST(KonsolErisim, CanliKanalYalnizKendiKokenimizden) {
  const KonsolErisim e(kAnahtar);
  const std::pair<std::string, std::string> cerez{"cookie", "konsol_anahtari=" + kAnahtar};
  const std::pair<std::string, std::string> host{"host", "127.0.0.1:8443"};
  EXPECT_EQ(e.CanliDenetle(istek("/konsol/canli", {cerez, host, {"origin", "https://127.0.0.1:8443"}})), Yetki::Var);
  EXPECT_EQ(e.CanliDenetle(istek("/konsol/canli", {cerez, host})), Yetki::Var);
  EXPECT_EQ(e.CanliDenetle(istek("/konsol/canli", {cerez, host, {"origin", "https://kotu.example"}})), Yetki::Yanlis);
  EXPECT_EQ(e.CanliDenetle(istek("/konsol/canli", {cerez, host, {"origin", "http://127.0.0.1:8443"}})), Yetki::Yanlis);
  EXPECT_EQ(e.CanliDenetle(istek("/konsol/canli", {cerez, {"origin", "https://127.0.0.1:8443"}})), Yetki::Yanlis);
  EXPECT_EQ(e.CanliDenetle(istek("/konsol/canli", {host, {"origin", "https://127.0.0.1:8443"}})), Yetki::Yok);
}

TEST(KonsolSunucu, YollarVeCevaplari) {
  gelistirme::KonsolSunucu konsol(KonsolErisim(kAnahtar), nullptr);
  const std::pair<std::string, std::string> cerez{"cookie", "konsol_anahtari=" + kAnahtar};
  struct Durum {
    HttpIstegi istek;
    int durum;  // 0: not the console's; -1: upgraded to the live channel
  };
  const std::vector<Durum> durumlar = {
      {istek("/uzak/ws", {}, true), 0},
      {istek("/"), 0},
      {istek("/konsolx"), 0},
      {istek("/konsol"), 401},
      {istek("/konsol/"), 401},
      {istek("/konsol/konsol.js"), 401},
      {istek("/konsol/yok"), 401},
      {istek("/konsol/canli", {}, true), 401},
      {istek("/konsol/?anahtar=" + kAnahtar), 303},
      {istek("/konsol/", {cerez}), 200},
      {istek("/konsol", {cerez}), 200},
      {istek("/konsol/index.html", {cerez}), 200},
      {istek("/konsol/konsol.js", {cerez}), 200},
      {istek("/konsol/konsol.css", {cerez}), 200},
      {istek("/konsol/yok", {cerez}), 404},
      {istek("/konsol/../relay.key", {cerez}), 404},
      {istek("/konsol/canli", {cerez}), 400},
      {istek("/konsol/canli", {cerez}, true), -1},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.istek.Hedef);
    auto y = konsol.Yonlendir(d.istek);
    if (d.durum == 0) {
      EXPECT_FALSE(y.Cevap);
      EXPECT_FALSE(y.Baska);
    } else if (d.durum == -1) {
      EXPECT_FALSE(y.Cevap);
      EXPECT_TRUE(y.Baska);
    } else {
      ASSERT_TRUE(y.Cevap);
      EXPECT_EQ(static_cast<int>(y.Cevap->Durum), d.durum);
      EXPECT_FALSE(y.Baska);
      if (d.durum >= 400) {
        EXPECT_EQ(y.Cevap->Govde.find('<'), std::string::npos);
      }
    }
  }
}

TEST(KonsolSunucu, SayfaKendiDosyalariDisindaBirSeyYukleyemez) {
  gelistirme::KonsolSunucu konsol(KonsolErisim(kAnahtar), nullptr);
  auto y = konsol.Yonlendir(istek("/konsol/", {{"cookie", "konsol_anahtari=" + kAnahtar}}));
  ASSERT_TRUE(y.Cevap);
  std::string politika;
  for (const auto& [ad, deger] : y.Cevap->Basliklar)
    if (ad == "Content-Security-Policy") politika = deger;
  EXPECT_NE(politika.find("default-src 'none'"), std::string::npos);
  EXPECT_NE(politika.find("script-src 'self';"), std::string::npos);
  EXPECT_EQ(politika.find("unsafe-inline"), std::string::npos);
  EXPECT_NE(y.Cevap->Govde.find("<script src=\"/konsol/konsol.js\""), std::string::npos);
}

}  // namespace
