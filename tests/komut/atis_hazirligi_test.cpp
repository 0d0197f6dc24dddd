// The first screenshot's memory prepared when a session opens: the blocks
// are the ones a real shot asks for, they live in the session's kept memory
// and leave with it.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "komut/ekran/atis_hazirligi.h"
#include "komut/ekran/ekran_isleme.h"
#include "komut/ekran_yardimci.h"
#include "komut/yurutucu.h"

namespace {

using komut::SicakBellek;
using namespace std::chrono_literals;

constexpr std::size_t kBuyukSayfa = std::size_t{2} << 20;

std::size_t sayfalarla(const std::vector<std::size_t>& bloklar) {
  std::size_t t = 0;
  for (const std::size_t b : bloklar) t += (b + kBuyukSayfa - 1) / kBuyukSayfa * kBuyukSayfa;
  return t;
}

TEST(AtisBloklari, EkranBoyutunaGore) {
  struct Durum {
    int w, h;
    std::vector<std::size_t> beklenen;
  };
  const Durum durumlar[] = {
      // Scaled to 1920: the capture, the scaled image, its filtered rows of three bytes a pixel.
      {3840, 2160, {3840u * 2160 * 4, 1920u * 1080 * 4, (1920u * 3 + 1) * 1080}},
      {2560, 1440, {2560u * 1440 * 4, 1920u * 1080 * 4, (1920u * 3 + 1) * 1080}},
      // Not wider than the target: no scaled image, the rows are the capture's.
      {1920, 1200, {1920u * 1200 * 4, (1920u * 3 + 1) * 1200}},
      {800, 600, {800u * 600 * 4, (800u * 3 + 1) * 600}},
      {0, 600, {}},
  };
  for (const auto& d : durumlar) {
    EXPECT_EQ(komut::atisBloklari(d.w, d.h, komut::kHedefGenislik), d.beklenen) << d.w << "x" << d.h;
  }
}

// The executor of a session on a 2560x1440 Xvfb of a desktop-like picture, which DISPLAY names for the test.
class AtisHazirligiTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SicakBellek::Tutulan(), 0u) << "an idle process keeps nothing";
    ekran = ekrantest::CiziliEkran(kW, kH, 1, false);
    ASSERT_TRUE(ekran);
    if (const char* d = std::getenv("DISPLAY")) eskiEkran = d;
    if (const char* t = std::getenv("XDG_SESSION_TYPE")) eskiTur = t;
    ::setenv("DISPLAY", ekran->Ad().c_str(), 1);
    ::unsetenv("XDG_SESSION_TYPE");
  }
  void TearDown() override {
    if (eskiEkran) ::setenv("DISPLAY", eskiEkran->c_str(), 1); else ::unsetenv("DISPLAY");
    if (eskiTur) ::setenv("XDG_SESSION_TYPE", eskiTur->c_str(), 1);
  }

  // One screenshot through the executor, awaited on an io thread.
  std::vector<protokol::Sonuc> ekranGoruntusu(const komut::YurutucuPtr& y) {
    boost::asio::io_context io;
    protokol::Komut k;
    k.OturumID = "oturum-1";
    k.KomutID = "komut_1";
    k.Komut = "ekran_goruntusu";
    k.Parametreler["ekran"] = std::string("birincil");
    std::vector<protokol::Sonuc> sonuclar;
    boost::asio::co_spawn(
        io, [&]() -> boost::asio::awaitable<void> { sonuclar = co_await y->ekranGoruntusu(temel::Baglam::Kok(), k); },
        boost::asio::detached);
    io.run_for(60s);
    return sonuclar;
  }

  static constexpr int kW = 2560, kH = 1440;
  std::unique_ptr<ekrantest::SanalEkran> ekran;
  std::optional<std::string> eskiEkran, eskiTur;
};

TEST_F(AtisHazirligiTest, HazirlananBloklarIlkAtisinBloklaridirOturumlaGider) {
  const std::size_t beklenen = sayfalarla(komut::atisBloklari(kW, kH, komut::kHedefGenislik));
  auto [baglam, iptal] = temel::IptalIle(temel::Baglam::Kok());
  auto yurutucu = komut::YeniYurutucu(false);
  yurutucu->EkranHazirla(baglam);
  ASSERT_TRUE(SicakBellek::TutulanBekle([&](std::size_t t) { return t == beklenen; }, 10s))
      << "prepared " << SicakBellek::Tutulan() << " bytes instead of " << beklenen;

  const auto sonuclar = ekranGoruntusu(yurutucu);
  ASSERT_EQ(sonuclar.size(), 1u);
  ASSERT_TRUE(sonuclar[0].Ok) << sonuclar[0].Hata;
  // Had the shot asked for another size, a fresh block would sit beside the prepared ones.
  EXPECT_EQ(SicakBellek::Tutulan(), beklenen) << "the shot took other blocks than the prepared ones";

  iptal();
  yurutucu.reset();
  EXPECT_TRUE(SicakBellek::TutulanBekle([](std::size_t t) { return t == 0; }, 10s))
      << "the session's end leaves " << SicakBellek::Tutulan() << " bytes";
}

TEST_F(AtisHazirligiTest, BitmisOturumIcinHazirlikBirseyTutmaz) {
  // The same holder for both: what an ended session's preparation left would stay in it.
  auto sicak = std::make_shared<SicakBellek>();
  auto [biten, iptal] = temel::IptalIle(temel::Baglam::Kok());
  iptal();
  auto h = komut::AtisHazirligi::Baslat(biten, sicak);
  ASSERT_TRUE(h);
  ASSERT_TRUE(h->Bekle(10s));
  EXPECT_EQ(SicakBellek::Tutulan(), 0u) << "a session that has ended gets nothing prepared";

  h = komut::AtisHazirligi::Baslat(temel::Baglam::Kok(), sicak);
  ASSERT_TRUE(h);
  ASSERT_TRUE(h->Bekle(10s));
  EXPECT_EQ(SicakBellek::Tutulan(), sayfalarla(komut::atisBloklari(kW, kH, komut::kHedefGenislik)));
  sicak.reset();
  EXPECT_TRUE(SicakBellek::TutulanBekle([](std::size_t t) { return t == 0; }, 10s));
}

}  // namespace
