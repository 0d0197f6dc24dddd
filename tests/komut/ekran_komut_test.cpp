// The screenshot command over a capture facility made by the test: result
// numbering, failure codes per display, cancellation, the sonuc rules; and
// through the executor with no display server at all.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <functional>
#include <map>
#include <optional>

#include "komut/ekran/ekran.h"
#include "komut/ekran/ekran_isleme.h"
#include "komut/ekran_yardimci.h"
#include "komut/goruntu_referans.h"
#include "komut/yurutucu.h"
#include "protokol/anahtar_islemleri.h"

namespace {

using komut::Dikdortgen;
using komut::Goruntu;
using namespace ekrantest;

// Displays with fixed contents; a display may fail to capture, and a hook
// runs at each capture.
class SahteYakalayici final : public komut::EkranYakalayici {
 public:
  std::vector<Dikdortgen> ekranlar;
  std::map<int, Goruntu> icerik;  // by display index; missing = capture fails
  std::function<void(int)> yakalarken;
  std::vector<int> yakalananlar;
  std::optional<int> adet;  // a count other than the list's (-1: a server that did not answer)

  int EkranAdet() override { return adet.value_or(static_cast<int>(ekranlar.size())); }
  temel::Belki<Dikdortgen> EkranSiniri(int i) override {
    if (i < 0 || i >= EkranAdet()) return temel::Hatali("yok");
    return ekranlar[static_cast<std::size_t>(i)];
  }
  temel::Belki<Goruntu> Yakala(const Dikdortgen& alan) override {
    for (std::size_t i = 0; i < ekranlar.size(); ++i) {
      if (!(ekranlar[i] == alan)) continue;
      const int no = static_cast<int>(i);
      yakalananlar.push_back(no);
      if (yakalarken) yakalarken(no);
      const auto it = icerik.find(no);
      if (it == icerik.end()) return temel::Hatali("yakalanamadı");
      return it->second;
    }
    return temel::Hatali("bilinmeyen alan");
  }
};

protokol::Komut komut(std::optional<std::string> ekran) {
  protokol::Komut k;
  k.OturumID = "oturum-1";
  k.KomutID = "komut_7";
  k.Komut = "ekran_goruntusu";
  if (ekran) k.Parametreler["ekran"] = *ekran;
  return k;
}

// Three displays, the first not the leftmost; the middle one wider than 1920.
SahteYakalayici ucEkran() {
  SahteYakalayici y;
  y.ekranlar = {{2560, 0, 3840, 1024}, {0, 0, 2560, 1440}, {3840, 200, 4640, 800}};
  for (int i = 0; i < 3; ++i) y.icerik[i] = masaustu(y.ekranlar[static_cast<std::size_t>(i)], 20 + static_cast<unsigned>(i));
  return y;
}

void ortakAlanlar(const protokol::Sonuc& s) {
  EXPECT_EQ(s.OturumID, "oturum-1");
  EXPECT_EQ(s.KomutID, "komut_7");
  EXPECT_TRUE(s.Ozet.empty());
  EXPECT_TRUE(s.Dogrula()) << (s.Dogrula() ? "" : s.Dogrula().error().Metin());
}

// The image of a successful result: decoded, sized as `Alanlar` says, and the capture scaled.
void resimDogru(const protokol::Sonuc& s, const Goruntu& yakalama, int w, int h) {
  ASSERT_TRUE(s.Ok) << s.Hata;
  EXPECT_TRUE(s.Hata.empty());
  EXPECT_EQ(s.Alanlar.at("genislik"), protokol::json::Deger(std::int64_t{w}));
  EXPECT_EQ(s.Alanlar.at("yukseklik"), protokol::json::Deger(std::int64_t{h}));
  EXPECT_EQ(s.Alanlar.size(), 2u);
  const auto png = protokol::Base64Coz(s.VeriB64);
  ASSERT_TRUE(png);
  const auto geri = referans::pngCoz(*png);
  ASSERT_TRUE(geri);
  ASSERT_EQ(geri->Genislik(), w);
  ASSERT_EQ(geri->Yukseklik(), h);
  if (w == yakalama.Genislik()) {
    EXPECT_EQ(geri->Piksel, yakalama.Piksel);
  } else {
    EXPECT_LE(referans::enBuyukFark(*geri, referans::stbOlcekle(yakalama, w, h)), 2);
  }
}

TEST(EkranKomutu, BirincilYalnizIlkEkran) {
  for (const std::optional<std::string>& ekran : {std::optional<std::string>{}, std::optional<std::string>{"birincil"}}) {
    auto y = ucEkran();
    const auto sonuclar = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut(ekran), y);
    ASSERT_EQ(sonuclar.size(), 1u);
    EXPECT_EQ(sonuclar[0].EkranNo, 1);
    EXPECT_EQ(sonuclar[0].EkranSayisi, 1);
    ortakAlanlar(sonuclar[0]);
    resimDogru(sonuclar[0], y.icerik[0], 1280, 1024);
    EXPECT_EQ(y.yakalananlar, std::vector<int>{0});
  }
}

TEST(EkranKomutu, TumHerEkranSirayla) {
  auto y = ucEkran();
  const auto sonuclar = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("tum"), y);
  ASSERT_EQ(sonuclar.size(), 3u);
  const int boyut[3][2] = {{1280, 1024}, {1920, 1080}, {800, 600}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& s = sonuclar[static_cast<std::size_t>(i)];
    EXPECT_EQ(s.EkranNo, i + 1);
    EXPECT_EQ(s.EkranSayisi, 3);
    ortakAlanlar(s);
    resimDogru(s, y.icerik[i], boyut[i][0], boyut[i][1]);
  }
  EXPECT_EQ(y.yakalananlar, (std::vector<int>{0, 1, 2}));
}

TEST(EkranKomutu, BirEkranınHatasiDigerleriniDurdurmaz) {
  struct Durum {
    const char* ad;
    std::function<void(SahteYakalayici&)> hazirla;
    const char* ortadakiHata;
  };
  const Durum durumlar[] = {
      {"yakalama başarısız", [](SahteYakalayici& y) { y.icerik.erase(1); }, "ekran_alinamadi"},
      {"düz siyah", [](SahteYakalayici& y) { y.icerik[1] = duz(y.ekranlar[1], 0x000000ff); }, "ekran_kilitli"},
      {"fark yalnız örnekler arasında",
       [](SahteYakalayici& y) {
         y.icerik[1] = duz(y.ekranlar[1], 0x202020ff);
         // 2560 / 32 = 80 and 1440 / 32 = 45: (81, 46) is between the grid points.
         auto* p = const_cast<std::uint8_t*>(y.icerik[1].Nokta(81, 46));
         p[0] = 255;
       },
       "ekran_kilitli"},
      {"boş görüntü", [](SahteYakalayici& y) { y.icerik[1] = Goruntu{{0, 0, 0, 0}, {}}; }, "ekran_kilitli"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    auto y = ucEkran();
    d.hazirla(y);
    const auto sonuclar = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("tum"), y);
    ASSERT_EQ(sonuclar.size(), 3u);
    EXPECT_TRUE(sonuclar[0].Ok);
    EXPECT_FALSE(sonuclar[1].Ok);
    EXPECT_EQ(sonuclar[1].Hata, d.ortadakiHata);
    EXPECT_TRUE(sonuclar[1].VeriB64.empty());
    EXPECT_TRUE(sonuclar[1].Alanlar.empty());
    EXPECT_EQ(sonuclar[1].EkranNo, 2);
    EXPECT_EQ(sonuclar[1].EkranSayisi, 3);
    EXPECT_TRUE(sonuclar[2].Ok);
    for (const auto& s : sonuclar) ortakAlanlar(s);
  }
}

TEST(EkranKomutu, EkranYoksaDesteklenmiyor) {
  for (const char* ekran : {"birincil", "tum"}) {
    SahteYakalayici y;
    const auto sonuclar = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut(ekran), y);
    ASSERT_EQ(sonuclar.size(), 1u);
    EXPECT_FALSE(sonuclar[0].Ok);
    EXPECT_EQ(sonuclar[0].Hata, "desteklenmiyor");
    EXPECT_EQ(sonuclar[0].EkranNo, 0);
    EXPECT_EQ(sonuclar[0].EkranSayisi, 0);
    ortakAlanlar(sonuclar[0]);
  }
}

TEST(EkranKomutu, IptalEkranlarArasindaDurdurur) {
  {
    auto [baglam, iptal] = temel::IptalIle(temel::Baglam::Kok());
    iptal();
    auto y = ucEkran();
    const auto sonuclar = komut::ekranGoruntusuYap(baglam, komut("tum"), y);
    ASSERT_EQ(sonuclar.size(), 1u);
    EXPECT_EQ(sonuclar[0].Hata, "ekran_alinamadi");
    EXPECT_EQ(sonuclar[0].EkranNo, 0);
    EXPECT_EQ(sonuclar[0].EkranSayisi, 0);
    ortakAlanlar(sonuclar[0]);
    EXPECT_TRUE(y.yakalananlar.empty());
  }
  {
    // Cancelled while the second display is captured: that one is finished, the third never starts.
    auto [baglam, iptal] = temel::IptalIle(temel::Baglam::Kok());
    auto y = ucEkran();
    y.yakalarken = [&iptal](int i) {
      if (i == 1) iptal();
    };
    const auto sonuclar = komut::ekranGoruntusuYap(baglam, komut("tum"), y);
    ASSERT_EQ(sonuclar.size(), 2u);
    EXPECT_TRUE(sonuclar[0].Ok);
    EXPECT_TRUE(sonuclar[1].Ok);
    EXPECT_EQ(sonuclar[1].EkranSayisi, 3);
    EXPECT_EQ(y.yakalananlar, (std::vector<int>{0, 1}));
  }
}

TEST(EkranKomutu, TumEnCokOnAltiEkran) {
  // A result carries at most 16 displays: the first 16 are captured and numbered of 16.
  SahteYakalayici y;
  for (int i = 0; i < 20; ++i) {
    y.ekranlar.push_back({i * 64, 0, i * 64 + 64, 48});
    y.icerik[i] = masaustu(y.ekranlar.back(), static_cast<unsigned>(i));
  }
  const auto sonuclar = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("tum"), y);
  ASSERT_EQ(sonuclar.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    const auto& s = sonuclar[static_cast<std::size_t>(i)];
    EXPECT_EQ(s.EkranNo, i + 1);
    EXPECT_EQ(s.EkranSayisi, 16);
    EXPECT_TRUE(s.Ok) << i;
    ortakAlanlar(s);
  }
  EXPECT_EQ(y.yakalananlar.size(), 16u);
  EXPECT_EQ(y.yakalananlar.back(), 15);
}

TEST(EkranKomutu, SinirOtesiEkranAyrilmadanReddedilir) {
  // Beyond 16384 pixels on a side or 512 MiB of RGBA the facility is never
  // asked for the pixels; up to the limit it is.
  SahteYakalayici y;
  y.ekranlar = {{0, 0, 16384, 16384}, {0, 0, 16385, 1}, {0, 0, 1, 16385}, {0, 0, 16384, 8193}, {0, 0, 320, 16384},
                {0, 0, 640, 480}};
  y.icerik[4] = masaustu(y.ekranlar[4], 4);
  y.icerik[5] = masaustu(y.ekranlar[5], 5);
  const auto sonuclar = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("tum"), y);
  ASSERT_EQ(sonuclar.size(), 6u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sonuclar[static_cast<std::size_t>(i)].Hata, "ekran_alinamadi") << i;
  EXPECT_TRUE(sonuclar[4].Ok) << sonuclar[4].Hata;
  EXPECT_TRUE(sonuclar[5].Ok) << sonuclar[5].Hata;
  EXPECT_EQ(y.yakalananlar, (std::vector<int>{4, 5}));
  for (const auto& s : sonuclar) ortakAlanlar(s);
}

TEST(EkranKomutu, SigmayanGoruntuKodlamaHatasi) {
  // At the minimum width the budget lets any size through; noise 320 pixels
  // wide and 16384 high is some 15 MB of PNG, more than a sonuc can carry.
  SahteYakalayici y;
  y.ekranlar = {{0, 0, 320, 16384}, {320, 0, 640, 480}};
  y.icerik[0] = gurultu(320, 16384, 9);
  y.icerik[0].Alan = y.ekranlar[0];
  y.icerik[1] = masaustu(y.ekranlar[1], 1);
  const auto sonuclar = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("tum"), y);
  ASSERT_EQ(sonuclar.size(), 2u);
  EXPECT_EQ(sonuclar[0].Hata, "kodlama_hatasi");
  EXPECT_EQ(sonuclar[0].EkranNo, 1);
  EXPECT_TRUE(sonuclar[1].Ok);
  for (const auto& s : sonuclar) {
    ortakAlanlar(s);
    EXPECT_TRUE(protokol::Paketle(&s));
  }
}

TEST(EkranKomutu, YanitsizSunucuEkranAlinamadi) {
  // A server that was reached but missed its deadline is a failed capture,
  // not a machine without displays.
  SahteYakalayici y;
  y.adet = -1;
  const auto sonuclar = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("tum"), y);
  ASSERT_EQ(sonuclar.size(), 1u);
  EXPECT_EQ(sonuclar[0].Hata, "ekran_alinamadi");
  ortakAlanlar(sonuclar[0]);
}

TEST(EkranKomutu, SonucKurallarinaUyar) {
  // A noisy display at 1920 needs the budget loop; its text stays within the limit of a sonuc.
  SahteYakalayici y;
  y.ekranlar = {{0, 0, 1920, 1100}};
  y.icerik[0] = gurultu(1920, 1100, 30);
  y.icerik[0].Alan = y.ekranlar[0];
  const auto sonuclar = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("birincil"), y);
  ASSERT_EQ(sonuclar.size(), 1u);
  ASSERT_TRUE(sonuclar[0].Ok);
  EXPECT_LE(sonuclar[0].VeriB64.size(), (komut::kBoyutButcesi + 2) / 3 * 4);
  ortakAlanlar(sonuclar[0]);
  EXPECT_TRUE(protokol::Paketle(&sonuclar[0]));
}

TEST(EkranKomutu, YurutucuGoruntuSunucusuYokkenDesteklenmiyor) {
  // No display server and no Wayland session: the executor's own facility finds nothing.
  const std::optional<std::string> eskiEkran = std::getenv("DISPLAY") ? std::optional<std::string>(std::getenv("DISPLAY")) : std::nullopt;
  const std::optional<std::string> eskiTur = std::getenv("XDG_SESSION_TYPE") ? std::optional<std::string>(std::getenv("XDG_SESSION_TYPE")) : std::nullopt;
  ::setenv("DISPLAY", ":65000", 1);
  ::unsetenv("XDG_SESSION_TYPE");
  boost::asio::io_context io;
  auto yurutucu = std::make_shared<komut::Yurutucu>(false);
  std::vector<protokol::Sonuc> sonuclar;
  const auto ioIsParcacigi = std::this_thread::get_id();
  bool bitti = false;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        sonuclar = co_await yurutucu->ekranGoruntusu(temel::Baglam::Kok(), komut("tum"));
        EXPECT_EQ(std::this_thread::get_id(), ioIsParcacigi) << "the result comes back on the io thread";
        bitti = true;
      },
      boost::asio::detached);
  io.run_for(std::chrono::seconds(60));
  if (eskiEkran) ::setenv("DISPLAY", eskiEkran->c_str(), 1); else ::unsetenv("DISPLAY");
  if (eskiTur) ::setenv("XDG_SESSION_TYPE", eskiTur->c_str(), 1);
  ASSERT_TRUE(bitti);
  ASSERT_EQ(sonuclar.size(), 1u);
  EXPECT_EQ(sonuclar[0].Hata, "desteklenmiyor");
  ortakAlanlar(sonuclar[0]);
}

}  // namespace
