// The screenshot against a real X server: Xvfb with one wide screen split
// into RandR monitors of different sizes (the first made is not the
// leftmost), content drawn by the test, with and without MIT-SHM; a server
// that is absent or goes away.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "komut/ekran/ekran.h"
#include "komut/ekran/ekran_isleme.h"
#include "komut/ekran/xcb_yukle.h"
#include "komut/ekran_yardimci.h"
#include "komut/goruntu_referans.h"
#include "komut/yurutucu.h"
#include "ortak/syn_yutan.h"
#include "ortak/x_dinleyici.h"
#include "protokol/anahtar_islemleri.h"

namespace {

using komut::Dikdortgen;
using komut::Goruntu;
using namespace ekrantest;

// Made in this order: Xinerama lists them so.
const Dikdortgen kSag{2600, 0, 3400, 600};    // 800x600, first, right of the wide one
const Dikdortgen kGenis{0, 100, 2600, 1200};  // 2600x1100, scaled to 1920x812
const Dikdortgen kAlt{2600, 600, 3400, 1200}; // 800x600, below the first
constexpr int kEkranW = 3400, kEkranH = 1200;

protokol::Komut komut(const std::string& ekran) {
  protokol::Komut k;
  k.OturumID = "o1";
  k.KomutID = "k1";
  k.Komut = "ekran_goruntusu";
  k.Parametreler["ekran"] = ekran;
  return k;
}

// A server per variant: with MIT-SHM (the usual path) and without (plain image transfer).
class X11Test : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::vector<std::string> ek;
    if (!GetParam()) ek = {"-extension", "MIT-SHM"};
    ekran_ = SanalEkran::Baslat(EkranAyari(kEkranW, kEkranH, {}, ek));
    ASSERT_TRUE(ekran_) << "Xvfb başlatılamadı (scripts/bagimliliklar.sh: xvfb)";
    ASSERT_TRUE(ekran_->Monitor(MonitorAlani("sag", kSag, "none")));
    ASSERT_TRUE(ekran_->Monitor(MonitorAlani("genis", kGenis, "screen")));
    ASSERT_TRUE(ekran_->Monitor(MonitorAlani("alt", kAlt, "none")));
    arka_ = duz({0, 0, kEkranW, kEkranH}, 0x000000ff);
    ASSERT_TRUE(Ciz(*ekran_, arka_));
    for (const auto& [r, tohum] : {std::pair{kSag, 1u}, std::pair{kGenis, 2u}, std::pair{kAlt, 3u}}) {
      cizilen_.push_back(masaustu(r, tohum));
      ASSERT_TRUE(Ciz(*ekran_, cizilen_.back()));
    }
  }

  std::unique_ptr<SanalEkran> ekran_;
  Goruntu arka_;
  std::vector<Goruntu> cizilen_;
};

TEST_P(X11Test, YerlesimXineramaSirasinda) {
  auto y = komut::X11Yakalayici(ekran_->Ad());
  ASSERT_EQ(y->EkranAdet(), 3);
  EXPECT_EQ(*y->EkranSiniri(0), kSag);
  EXPECT_EQ(*y->EkranSiniri(1), kGenis);
  EXPECT_EQ(*y->EkranSiniri(2), kAlt);
  EXPECT_FALSE(y->EkranSiniri(3));
  // Every capture is exactly what was drawn there.
  for (std::size_t i = 0; i < cizilen_.size(); ++i) {
    const auto g = komut::ekranYakala(*y, static_cast<int>(i));
    ASSERT_TRUE(g) << g.error().Metin();
    EXPECT_EQ(g->Alan, cizilen_[i].Alan);
    EXPECT_EQ(g->Piksel, cizilen_[i].Piksel) << i;
  }
  EXPECT_FALSE(y->Yakala({3000, 0, 3500, 100})) << "ekranın dışına taşan alan";
}

// Without an extension's library the capture goes on as with a server that
// lacks the extension: the root window as the one display, or plain image
// transfer with the same pixels.
TEST_P(X11Test, UzantiKutuphanesiYoksaUzantisizDevam) {
  struct Durum {
    const char* ad;
    komut::XcbAdlari adlar;
    bool xinerama;
  };
  const Durum durumlar[] = {
      {"Xinerama kütüphanesi yok", {.xinerama = "libuzak-yok.so.0"}, false},
      {"Xinerama kütüphanesi eksik", {.xinerama = "libxcb-shm.so.0"}, false},
      {"MIT-SHM kütüphanesi yok", {.shm = "libuzak-yok.so.0"}, true},
      {"MIT-SHM kütüphanesi eksik", {.shm = "libxcb-xinerama.so.0"}, true},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto tablo = komut::XcbYukle(d.adlar);
    ASSERT_TRUE(tablo) << tablo.error().Metin();
    EXPECT_EQ(tablo->XineramaVar(), d.xinerama);
    EXPECT_EQ(tablo->ShmVar(), !d.xinerama);
    const komut::XcbIslevleri kalici = *tablo;
    auto y = komut::X11Yakalayici(ekran_->Ad(), &kalici);
    if (d.xinerama) {
      ASSERT_EQ(y->EkranAdet(), 3);
    } else {
      ASSERT_EQ(y->EkranAdet(), 1);
      EXPECT_EQ(*y->EkranSiniri(0), (Dikdortgen{0, 0, kEkranW, kEkranH}));
    }
    const auto g = y->Yakala(kSag);
    ASSERT_TRUE(g) << g.error().Metin();
    EXPECT_EQ(g->Piksel, cizilen_[0].Piksel);
  }
}

TEST_P(X11Test, BirincilVeTum) {
  auto y = komut::X11Yakalayici(ekran_->Ad());
  const auto birincil = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("birincil"), *y);
  ASSERT_EQ(birincil.size(), 1u);
  EXPECT_EQ(birincil[0].EkranNo, 1);
  EXPECT_EQ(birincil[0].EkranSayisi, 1);
  ASSERT_TRUE(birincil[0].Ok) << birincil[0].Hata;
  EXPECT_EQ(birincil[0].Alanlar.at("genislik"), protokol::json::Deger(std::int64_t{800}));

  const auto tum = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("tum"), *y);
  ASSERT_EQ(tum.size(), 3u);
  const int boyut[3][2] = {{800, 600}, {1920, 812}, {800, 600}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& s = tum[i];
    EXPECT_EQ(s.EkranNo, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(s.EkranSayisi, 3);
    ASSERT_TRUE(s.Ok) << s.Hata;
    EXPECT_EQ(s.Alanlar.at("genislik"), protokol::json::Deger(std::int64_t{boyut[i][0]}));
    EXPECT_EQ(s.Alanlar.at("yukseklik"), protokol::json::Deger(std::int64_t{boyut[i][1]}));
    EXPECT_TRUE(s.Dogrula());
    const auto png = protokol::Base64Coz(s.VeriB64);
    ASSERT_TRUE(png);
    const auto geri = referans::pngCoz(*png);
    ASSERT_TRUE(geri);
    const auto ref = referans::stbOlcekle(cizilen_[i], boyut[i][0], boyut[i][1]);
    EXPECT_LE(referans::enBuyukFark(*geri, ref), 2);
    EXPECT_GE(referans::enBuyukFark(*geri, ref), 0);
  }
}

TEST_P(X11Test, TekRenkEkranKilitli) {
  // The first display solid; then one pixel changed between the sample points (800/32 = 25, 600/32 = 18).
  Goruntu duzEkran = duz(kSag, 0x3060a0ff);
  ASSERT_TRUE(Ciz(*ekran_, duzEkran));
  auto y = komut::X11Yakalayici(ekran_->Ad());
  auto sonuc = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("tum"), *y);
  ASSERT_EQ(sonuc.size(), 3u);
  EXPECT_EQ(sonuc[0].Hata, "ekran_kilitli");
  EXPECT_TRUE(sonuc[1].Ok);
  EXPECT_TRUE(sonuc[2].Ok);

  Goruntu nokta = duz({kSag.Sol + 26, kSag.Ust + 19, kSag.Sol + 27, kSag.Ust + 20}, 0xffffffff);
  ASSERT_TRUE(Ciz(*ekran_, nokta));
  sonuc = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("birincil"), *y);
  ASSERT_EQ(sonuc.size(), 1u);
  EXPECT_EQ(sonuc[0].Hata, "ekran_kilitli");

  nokta.Alan = {kSag.Sol + 25, kSag.Ust + 18, kSag.Sol + 26, kSag.Ust + 19};
  ASSERT_TRUE(Ciz(*ekran_, nokta));
  sonuc = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("birincil"), *y);
  ASSERT_EQ(sonuc.size(), 1u);
  EXPECT_TRUE(sonuc[0].Ok) << "örnek noktasındaki fark görülür";
}

// Held back from the runs: after the server stops, another server started
// meanwhile by a parallel test can take the freed display number, and the
// fresh facility then finds its screen (seen twice in clean runs side by
// side). It wants a display name no other server can take.
TEST_P(X11Test, DISABLED_SunucuGiderseHataDegeri) {
  auto y = komut::X11Yakalayici(ekran_->Ad());
  ASSERT_EQ(y->EkranAdet(), 3);
  ekran_->Durdur();
  const auto g = komut::ekranYakala(*y, 0);
  EXPECT_FALSE(g);
  // A fresh facility finds no display at all.
  auto yeni = komut::X11Yakalayici(ekran_->Ad());
  EXPECT_EQ(yeni->EkranAdet(), 0);
  const auto sonuc = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("tum"), *yeni);
  ASSERT_EQ(sonuc.size(), 1u);
  EXPECT_EQ(sonuc[0].Hata, "desteklenmiyor");
}

INSTANTIATE_TEST_SUITE_P(Aktarim, X11Test, ::testing::Values(true, false),
                         [](const auto& bilgi) { return bilgi.param ? std::string("Shm") : std::string("GetImage"); });

// Two captures of a session connect at once, over and over: the authority
// lookup they share (libXau's, with a static buffer) must not race, which
// the ThreadSanitizer build checks.
TEST(X11AyniAnda, IkiBaglantiBirlikteKurulur) {
  auto ekran = SanalEkran::Baslat(EkranAyari(200, 100));
  ASSERT_TRUE(ekran) << "Xvfb başlatılamadı (scripts/bagimliliklar.sh: xvfb)";
  constexpr int kTur = 20;
  std::atomic<int> hazir{0};
  std::atomic<int> baglanan{0};
  auto is = [&] {
    for (int tur = 0; tur < kTur; ++tur) {
      // Both threads start each round together.
      ++hazir;
      while (hazir < 2 * (tur + 1)) std::this_thread::yield();
      if (komut::X11Yakalayici(ekran->Ad())->EkranAdet() == 1) ++baglanan;
    }
  };
  std::thread a(is), b(is);
  a.join();
  b.join();
  EXPECT_EQ(baglanan, 2 * kTur);
}

TEST(X11Yok, UlasilamayanSunucuDesteklenmiyor) {
  for (const char* ad : {":65001", "127.0.0.1:99", "bozuk ad"}) {
    auto y = komut::X11Yakalayici(ad);
    EXPECT_EQ(y->EkranAdet(), 0) << ad;
    EXPECT_FALSE(komut::ekranYakala(*y, 0)) << ad;
    protokol::Komut k = komut("birincil");
    const auto sonuc = komut::ekranGoruntusuYap(temel::Baglam::Kok(), k, *y);
    ASSERT_EQ(sonuc.size(), 1u);
    EXPECT_EQ(sonuc[0].Hata, "desteklenmiyor");
  }
}

TEST(X11Kutuphane, YuklenemezseDesteklenmiyor) {
  // A server that would answer: only the missing library keeps the capture away.
  auto ekran = SanalEkran::Baslat(EkranAyari(640, 480));
  ASSERT_TRUE(ekran) << "Xvfb başlatılamadı (scripts/bagimliliklar.sh: xvfb)";
  ASSERT_EQ(komut::X11Yakalayici(ekran->Ad())->EkranAdet(), 1);

  struct Durum {
    const char* ad;
    komut::XcbAdlari adlar;
    const char* hataninIcinde;
  };
  const Durum durumlar[] = {
      {"xcb yok", {.cekirdek = "libuzak-yok.so.1"}, "libuzak-yok.so.1"},
      {"xcb işlevi yok", {.cekirdek = "libc.so.6"}, "xcb_connect"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto tablo = komut::XcbYukle(d.adlar);
    ASSERT_FALSE(tablo);
    EXPECT_NE(tablo.error().Metin().find(d.hataninIcinde), std::string::npos) << tablo.error().Metin();
    auto y = komut::X11Yakalayici(ekran->Ad(), temel::Hatali(tablo.error()));
    EXPECT_EQ(y->EkranAdet(), 0);
    const auto g = y->Yakala({0, 0, 10, 10});
    ASSERT_FALSE(g);
    EXPECT_NE(g.error().Metin().find(d.hataninIcinde), std::string::npos) << g.error().Metin();
    const auto sonuc = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("tum"), *y);
    ASSERT_EQ(sonuc.size(), 1u);
    EXPECT_EQ(sonuc[0].Hata, "desteklenmiyor");
  }
  // The usual table is loaded once and kept.
  const auto bir = komut::Xcb(), iki = komut::Xcb();
  ASSERT_TRUE(bir) << bir.error().Metin();
  ASSERT_TRUE(iki);
  EXPECT_EQ(*bir, *iki);
}

TEST(X11Sinirlar, YirmiMonitordeTumOnAltiSonuc) {
  // 5 x 4 monitors of 200 x 150; a result message carries 16 displays.
  auto ekran = SanalEkran::Baslat(EkranAyari(1000, 600));
  ASSERT_TRUE(ekran) << "Xvfb başlatılamadı (scripts/bagimliliklar.sh: xvfb)";
  std::vector<Dikdortgen> monitorler;
  for (int i = 0; i < 20; ++i) {
    monitorler.push_back({(i % 5) * 200, (i / 5) * 150, (i % 5) * 200 + 200, (i / 5) * 150 + 150});
    const auto cikti = i == 0 ? "screen" : "none";
    // GCC 12 misreads "x" + std::string&& at -O2 and above as an overlapping copy
    // of exabytes (-Wrestrict, GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    ASSERT_TRUE(ekran->Monitor(MonitorAlani("m" + std::to_string(i), monitorler.back(), cikti))) << i;
#pragma GCC diagnostic pop
  }
  const Goruntu resim = masaustu({0, 0, 1000, 600}, 5);
  ASSERT_TRUE(Ciz(*ekran, resim));
  auto y = komut::X11Yakalayici(ekran->Ad());
  ASSERT_EQ(y->EkranAdet(), 20);
  const auto sonuc = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("tum"), *y);
  ASSERT_EQ(sonuc.size(), 16u);
  for (std::size_t i = 0; i < sonuc.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& s = sonuc[i];
    EXPECT_EQ(s.EkranNo, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(s.EkranSayisi, 16);
    ASSERT_TRUE(s.Ok) << s.Hata;
    EXPECT_EQ(s.Alanlar.at("genislik"), protokol::json::Deger(std::int64_t{200}));
    EXPECT_TRUE(protokol::Paketle(&s));
  }
}

TEST(X11Sinirlar, DarUzunEkranKodlamaHatasi) {
  // 320 pixels wide is the narrowest target, so no shrinking helps: 16384 rows
  // of noise are some 15 MB of PNG, more than the 12 MiB of base64 a result holds.
  auto ekran = SanalEkran::Baslat(EkranAyari(320, 16384));
  ASSERT_TRUE(ekran) << "Xvfb başlatılamadı (scripts/bagimliliklar.sh: xvfb)";
  ASSERT_TRUE(Ciz(*ekran, gurultu(320, 16384, 3)));
  auto y = komut::X11Yakalayici(ekran->Ad());
  const auto sonuc = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("birincil"), *y);
  ASSERT_EQ(sonuc.size(), 1u);
  EXPECT_FALSE(sonuc[0].Ok);
  EXPECT_EQ(sonuc[0].Hata, "kodlama_hatasi");
  EXPECT_EQ(sonuc[0].EkranNo, 1);
  EXPECT_TRUE(protokol::Paketle(&sonuc[0]));
}

// A server stopped with SIGSTOP: its socket still accepts, but nothing answers.
class DonmusSunucu : public ::testing::Test {
 protected:
  void SetUp() override {
    // The socket shut down under xcb may meet a write; the agent ignores SIGPIPE as well.
    std::signal(SIGPIPE, SIG_IGN);
    ekran_ = SanalEkran::Baslat(EkranAyari(kEkranW, kEkranH));
    ASSERT_TRUE(ekran_) << "Xvfb başlatılamadı (scripts/bagimliliklar.sh: xvfb)";
    ASSERT_TRUE(ekran_->Monitor(MonitorAlani("sag", kSag, "none")));
    ASSERT_TRUE(ekran_->Monitor(MonitorAlani("genis", kGenis, "screen")));
    ASSERT_TRUE(Ciz(*ekran_, masaustu({0, 0, kEkranW, kEkranH}, 8)));
  }
  void TearDown() override {
    if (ekran_) ekran_->Coz();
  }
  std::unique_ptr<SanalEkran> ekran_;
};

TEST_F(DonmusSunucu, YeniBaglantiSureIcindeEkranAlinamadi) {
  // The connection's setup itself waits for the server.
  ekran_->Dondur();
  for (const char* ekranSecimi : {"birincil", "tum"}) {
    SCOPED_TRACE(ekranSecimi);
    const auto bas = Saat::now();
    auto y = komut::X11Yakalayici(ekran_->Ad());
    const auto sonuc = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut(ekranSecimi), *y);
    const auto sure = Saat::now() - bas;
    ASSERT_EQ(sonuc.size(), 1u);
    EXPECT_EQ(sonuc[0].Hata, "ekran_alinamadi") << "durmuş sunucu ekransız sayılmaz";
    EXPECT_LT(sure, 10s);
    EXPECT_GE(sure, komut::kX11IstekSiniri - 500ms) << "süre dolmadan vazgeçilmez";
  }
}

TEST_F(DonmusSunucu, YakalamaSirasindaDuranSunucu) {
  // Stopped after the layout was read: the pixel request misses its deadline,
  // and the facility does not wait again.
  for (const bool shm : {true, false}) {
    SCOPED_TRACE(shm ? "MIT-SHM" : "GetImage");
    if (!shm) {
      ekran_->Coz();
      ekran_.reset();
      ekran_ = SanalEkran::Baslat(EkranAyari(kEkranW, kEkranH, {}, {"-extension", "MIT-SHM"}));
      ASSERT_TRUE(ekran_);
      ASSERT_TRUE(Ciz(*ekran_, masaustu({0, 0, kEkranW, kEkranH}, 9)));
    }
    auto y = komut::X11Yakalayici(ekran_->Ad());
    ASSERT_GE(y->EkranAdet(), 1);
    ekran_->Dondur();
    auto bas = Saat::now();
    const auto g = komut::ekranYakala(*y, 0);
    EXPECT_LT(Saat::now() - bas, 10s);
    ASSERT_FALSE(g);
    EXPECT_NE(g.error().Metin().find("zamanında"), std::string::npos) << g.error().Metin();
    bas = Saat::now();
    const auto sonuc = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("tum"), *y);
    EXPECT_LT(Saat::now() - bas, 1s);
    ASSERT_FALSE(sonuc.empty());
    for (const auto& s : sonuc) EXPECT_EQ(s.Hata, "ekran_alinamadi");
  }
}

TEST_F(DonmusSunucu, OturumBitinceBeklemeBiter) {
  // The session ends while the setup waits: the wait ends with it, well before the deadline.
  ekran_->Dondur();
  auto [baglam, iptal] = temel::IptalIle(temel::Baglam::Kok());
  std::thread kesici([iptal = iptal] {
    std::this_thread::sleep_for(500ms);
    iptal();
  });
  const auto bas = Saat::now();
  auto y = komut::X11Yakalayici(ekran_->Ad(), baglam);
  const auto sonuc = komut::ekranGoruntusuYap(baglam, komut("tum"), *y);
  const auto sure = Saat::now() - bas;
  kesici.join();
  ASSERT_EQ(sonuc.size(), 1u);
  EXPECT_EQ(sonuc[0].Hata, "ekran_alinamadi");
  EXPECT_LT(sure, komut::kX11IstekSiniri - 1s);
}

TEST_F(DonmusSunucu, YurutucuSonucVeIsParcacigiOturumlaBiter) {
  // The executor's own path, as a session runs it: the result comes within
  // 10 s, and once the session ends no capture thread is left.
  ekran_->Dondur();
  OrtamDegiskeni gosterim("DISPLAY", ekran_->Ad());
  OrtamDegiskeni tur("XDG_SESSION_TYPE", std::nullopt);
  {
    // The contexts' timer thread lives for the process; start it before counting.
    auto [t, ti] = temel::ZamanAsimiIle(temel::Baglam::Kok(), 1h);
    ti();
  }
  const int once = isParcacigiSayisi();
  boost::asio::io_context io;
  auto yurutucu = std::make_shared<komut::Yurutucu>(false);
  auto [oturum, oturumuBitir] = temel::IptalIle(temel::Baglam::Kok());
  std::optional<std::vector<protokol::Sonuc>> sonuclar;
  const auto bas = Saat::now();
  Saat::duration sonucSuresi{};
  boost::asio::co_spawn(
      io,
      [&, oturum = oturum]() -> boost::asio::awaitable<void> {
        sonuclar = co_await yurutucu->ekranGoruntusu(oturum, komut("tum"));
        sonucSuresi = Saat::now() - bas;
      },
      boost::asio::detached);
  io.run_for(30s);
  oturumuBitir();
  ASSERT_TRUE(sonuclar);
  ASSERT_EQ(sonuclar->size(), 1u);
  EXPECT_EQ((*sonuclar)[0].Hata, "ekran_alinamadi");
  EXPECT_LT(sonucSuresi, 10s);
  const auto kalan = isParcaciklariAzalir(once, 10s);
  EXPECT_TRUE(kalan) << "yakalama iş parçacığı oturumdan 10 s sonra hâlâ var";

  // Cut by the session half a second in: the command answers at once and its thread follows.
  auto [oturum2, bitir2] = temel::IptalIle(temel::Baglam::Kok());
  sonuclar.reset();
  boost::asio::io_context io2;
  boost::asio::co_spawn(
      io2,
      [&, oturum2 = oturum2]() -> boost::asio::awaitable<void> {
        sonuclar = co_await yurutucu->ekranGoruntusu(oturum2, komut("birincil"));
      },
      boost::asio::detached);
  std::thread kesici([bitir2 = bitir2] {
    std::this_thread::sleep_for(500ms);
    bitir2();
  });
  io2.run_for(30s);
  kesici.join();
  const auto kesilince = Saat::now();
  ASSERT_TRUE(sonuclar);
  EXPECT_EQ((*sonuclar)[0].Hata, "ekran_alinamadi");
  const auto kalan2 = isParcaciklariAzalir(once, 10s);
  ASSERT_TRUE(kalan2) << "yakalama iş parçacığı oturumdan 10 s sonra hâlâ var";
  EXPECT_LT(Saat::now() - kesilince, komut::kX11IstekSiniri) << "oturum bitince beklemeden çıkar";
}

// xcb_connect, counted: every connection is ours.
std::atomic<int> xcbConnectCagrisi{0};
xcb_connection_t* sayilanXcbConnect(const char* ad, int* ekran) {
  ++xcbConnectCagrisi;
  return xcb_connect(ad, ekran);
}

TEST(X11Yetki, YerelBaglantiCerezOkur) {
  // A server that admits only its MIT cookie: the local connection we make
  // ourselves finds the cookie in the client's authority file, as xcb does.
  char sablon[] = "/tmp/uzak-xauth-XXXXXX";
  ASSERT_NE(::mkdtemp(sablon), nullptr);
  const std::filesystem::path dizin = sablon;
  const std::string xauth = programBul("xauth");
  ASSERT_FALSE(xauth.empty()) << "xauth yok";
  const std::string cerez = "00112233445566778899aabbccddeeff";
  const std::string sunucuDosyasi = (dizin / "sunucu").string(), istemciDosyasi = (dizin / "istemci").string();
  ASSERT_EQ(komutCalistir({xauth, "-f", sunucuDosyasi, "add", ":0", ".", cerez}), 0);
  auto ekran = SanalEkran::Baslat(EkranAyari(640, 480, {}, {"-auth", sunucuDosyasi}));
  ASSERT_TRUE(ekran) << "Xvfb başlatılamadı (scripts/bagimliliklar.sh: xvfb)";
  char makine[256] = {};
  ASSERT_EQ(::gethostname(makine, sizeof makine - 1), 0);
  const std::string istemciEkrani = std::string(makine) + "/unix" + ekran->Ad();
  ASSERT_EQ(komutCalistir({xauth, "-f", istemciDosyasi, "add", istemciEkrani, ".", cerez}), 0);
  const auto yuklu = komut::XcbYukle();
  ASSERT_TRUE(yuklu) << yuklu.error().Metin();
  komut::XcbIslevleri tablo = *yuklu;
  tablo.xcb_connect = &sayilanXcbConnect;
  {
    OrtamDegiskeni yetki("XAUTHORITY", istemciDosyasi);
    auto y = komut::X11Yakalayici(ekran->Ad(), &tablo);
    EXPECT_EQ(y->EkranAdet(), 1);
    const auto g = komut::ekranYakala(*y, 0);
    ASSERT_TRUE(g) << g.error().Metin();
    EXPECT_EQ(g->Genislik(), 640);
    EXPECT_EQ(xcbConnectCagrisi.load(), 0) << "kendi bağlantımız çerezle kabul edilir";
  }
  {
    // Without the cookie the server refuses us: a display that is there but
    // cannot be captured, and no second try through xcb_connect, whose setup
    // would have no deadline.
    OrtamDegiskeni yetki("XAUTHORITY", (dizin / "yok").string());
    auto y = komut::X11Yakalayici(ekran->Ad(), &tablo);
    EXPECT_EQ(y->EkranAdet(), -1);
    const auto sonuc = komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut("birincil"), *y);
    ASSERT_EQ(sonuc.size(), 1u);
    EXPECT_EQ(sonuc[0].Hata, "ekran_alinamadi");
    EXPECT_EQ(xcbConnectCagrisi.load(), 0);
  }
  std::error_code e;
  std::filesystem::remove_all(dizin, e);
}

// `f` on a thread of its own, its value awaited for `sinir` at most: a call
// that hangs fails the test instead of stopping it.
template <class F>
std::optional<std::invoke_result_t<F>> sinirli(F f, Saat::duration sinir) {
  struct Durum {
    std::mutex kilit;
    std::condition_variable cv;
    std::optional<std::invoke_result_t<F>> sonuc;
  };
  auto d = std::make_shared<Durum>();
  std::thread([d, f = std::move(f)]() mutable {
    auto s = f();
    std::lock_guard k(d->kilit);
    d->sonuc.emplace(std::move(s));
    d->cv.notify_all();
  }).detach();
  std::unique_lock k(d->kilit);
  d->cv.wait_for(k, sinir, [&] { return d->sonuc.has_value(); });
  return d->sonuc;
}

std::vector<protokol::Sonuc> yakala(const std::string& ekran, const char* secim) {
  auto y = komut::X11Yakalayici(ekran);
  return komut::ekranGoruntusuYap(temel::Baglam::Kok(), komut(secim), *y);
}

TEST(X11SahteSunucu, ReddedipSusanSunucuBaskaEkraniBeklemez) {
  std::signal(SIGPIPE, SIG_IGN);
  auto saglam = SanalEkran::Baslat(EkranAyari(320, 240));
  ASSERT_TRUE(saglam) << "Xvfb başlatılamadı (scripts/bagimliliklar.sh: xvfb)";
  ASSERT_TRUE(Ciz(*saglam, masaustu({0, 0, 320, 240}, 4)));
  testler::XDinleyici sahte(testler::XDinleyici::kReddetSonraSus);
  ASSERT_TRUE(sahte.Hazir());

  // Refused: a failed capture, answered at once and not tried again.
  const auto reddedilen = sinirli([&] { return yakala(sahte.Ad(), "birincil"); }, kKomutSiniri);
  ASSERT_TRUE(reddedilen) << "reddeden sunucuda yanıt yok";
  ASSERT_EQ(reddedilen->size(), 1u);
  EXPECT_EQ((*reddedilen)[0].Hata, "ekran_alinamadi");

  // Silent from now on: while one capture waits for it, another display is captured.
  const auto bas = Saat::now();
  auto susan = std::async(std::launch::async, [&] { return yakala(sahte.Ad(), "tum"); });
  ASSERT_TRUE(sahte.KabulBekle(2, kKomutSiniri));
  const auto saglamSonuc = sinirli([&] { return yakala(saglam->Ad(), "birincil"); }, kKomutSiniri);
  ASSERT_TRUE(saglamSonuc) << "sağlam ekran susan sunucuyu bekledi";
  ASSERT_EQ(saglamSonuc->size(), 1u);
  EXPECT_TRUE((*saglamSonuc)[0].Ok) << (*saglamSonuc)[0].Hata;
  EXPECT_EQ(susan.wait_for(kKomutSiniri), std::future_status::ready);
  const auto sure = Saat::now() - bas;
  const auto sonuc = susan.get();
  ASSERT_EQ(sonuc.size(), 1u);
  EXPECT_EQ(sonuc[0].Hata, "ekran_alinamadi");
  EXPECT_LT(sure, komut::kX11IstekSiniri + 2s) << "bağlantının kurulması da süreye bağlı";
}

TEST(X11SahteSunucu, HerYanitiGecikenSunucudaKomutSuresi) {
  // Each reply 4.5 s late, under the deadline of a request: only the
  // command's own deadline ends the capture of a single small display.
  std::signal(SIGPIPE, SIG_IGN);
  auto ekran = SanalEkran::Baslat(EkranAyari(640, 480));
  ASSERT_TRUE(ekran) << "Xvfb başlatılamadı (scripts/bagimliliklar.sh: xvfb)";
  testler::XDinleyici geciken(ekran->Ad(), komut::kX11IstekSiniri - 500ms);
  ASSERT_TRUE(geciken.Hazir());
  OrtamDegiskeni gosterim("DISPLAY", geciken.Ad());
  OrtamDegiskeni tur("XDG_SESSION_TYPE", std::nullopt);
  boost::asio::io_context io;
  std::optional<std::vector<protokol::Sonuc>> sonuclar;
  Saat::duration sure{};
  const auto bas = Saat::now();
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        sonuclar = co_await komut::ekranGoruntusuCalistir(temel::Baglam::Kok(), komut("tum"));
        sure = Saat::now() - bas;
      },
      boost::asio::detached);
  io.run_for(komut::kEkranKomutSiniri + kKomutSiniri);
  ASSERT_TRUE(sonuclar) << "komut süresinde yanıt yok";
  ASSERT_EQ(sonuclar->size(), 1u);
  EXPECT_EQ((*sonuclar)[0].Hata, "ekran_alinamadi");
  EXPECT_LT(sure, komut::kEkranKomutSiniri + 2s);
  EXPECT_GE(sure, komut::kEkranKomutSiniri - 500ms) << "her yanıt kendi süresi içinde geldi";
}

TEST(X11SahteSunucu, YanitsizTcpEkraniSureIcinde) {
  // A forwarded display whose connect never completes (its SYNs are dropped).
  std::unique_ptr<testler::SynYutan> yutan;
  int no = 0;
  for (no = 6100; no < 6200; ++no) {
    yutan = std::make_unique<testler::SynYutan>("127.0.0.1", static_cast<std::uint16_t>(6000 + no));
    if (yutan->Hazir()) break;
  }
  ASSERT_TRUE(yutan->Hazir());
  const auto bas = Saat::now();
  std::string ad = "127.0.0.1:";
  ad += std::to_string(no);
  const auto sonuc = sinirli([&] { return yakala(ad, "birincil"); }, kKomutSiniri);
  ASSERT_TRUE(sonuc) << "bağlanmayan TCP ekranında yanıt yok";
  ASSERT_EQ(sonuc->size(), 1u);
  EXPECT_EQ((*sonuc)[0].Hata, "ekran_alinamadi");
  EXPECT_LT(Saat::now() - bas, komut::kX11IstekSiniri + 2s);
}

}  // namespace
