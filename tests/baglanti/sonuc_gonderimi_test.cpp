// A command's results go back one after another; once one cannot be written
// the rest are not tried. End to end: the real client and executor, a
// screenshot of every display of a real X server (Xvfb split into three
// RandR monitors of noise, so each result is about a megabyte), and a relay
// that reads the first result and then drops the connection while the
// second is being written. Both ends of that connection get small kernel
// buffers, as on a narrow link, so the second result cannot have been handed
// to the kernel whole by then.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "baglanti/ekranli_istemci.h"
#include "baglanti/istemci.h"
#include "baglanti/istemci_yardimci.h"
#include "komut/ekran_yardimci.h"
#include "ortak/betikli_relay.h"
#include "ortak/gecici_dizin.h"
#include "ortak/sahte_diyalog.h"
#include "protokol/mesaj.h"
#include "ui/ui_yardimci.h"
#include "ui/zenity_arayuz.h"

namespace {

using namespace std::chrono_literals;
using SahteDiyalog = testler::TureGoreSahteDiyalog;

constexpr auto kSinir = 30s;         // for what should come within a few seconds, on a loaded machine too
constexpr auto kSessizlik = 1500ms;  // how long "nothing more comes" is watched
constexpr const char* kOturum = "oturum-1";
constexpr const char* kKomut = "komut_1";

// Three displays side by side; noise does not compress, so every result is
// about a megabyte of base64.
constexpr int kEkranW = 800, kEkranH = 600, kEkranSayisi = 3;

// Xvfb with the three monitors drawn; null when it cannot start. Made while
// the search path still finds Xvfb and xrandr.
std::unique_ptr<ekrantest::SanalEkran> ucEkranHazirla() {
  auto ekran = ekrantest::SanalEkran::Baslat(ekrantest::EkranAyari(kEkranW * kEkranSayisi, kEkranH));
  if (!ekran) return nullptr;
  // One monitor takes over the screen's automatic one; Xinerama lists them as made.
  for (int i = 0; i < kEkranSayisi; ++i) {
    const komut::Dikdortgen alan{i * kEkranW, 0, (i + 1) * kEkranW, kEkranH};
    const auto monitor = ekrantest::MonitorAlani("m" + std::to_string(i), alan, i == 1 ? "screen" : "none");
    if (!ekran->Monitor(monitor)) return nullptr;
    auto g = ekrantest::gurultu(kEkranW, kEkranH, 40 + static_cast<unsigned>(i));
    g.Alan = alan;
    if (!ekrantest::Ciz(*ekran, g)) return nullptr;
  }
  return ekran;
}

// What the relay's side of the session saw; written on the relay's thread.
struct RelayGordu {
  mutable std::mutex kilit;
  std::optional<protokol::Karar> karar;
  std::optional<protokol::Sonuc> ilkSonuc;
  std::size_t ilkBoyut = 0;  // the first result's frame, in bytes
  bool bitti = false;

  template <class F>
  auto oku(F f) const {
    std::lock_guard k(kilit);
    return f(*this);
  }
};

// The relay's side, over narrow buffers: a request for screenshots, accepted;
// the command for every display; the first result read whole, and then the
// connection dropped with the second on its way.
boost::asio::awaitable<void> oturumOyna(std::shared_ptr<RelayGordu> gordu, gelistirme::BaglantiPtr b) {
  struct Bitir {
    RelayGordu& g;
    ~Bitir() {
      std::lock_guard k(g.kilit);
      g.bitti = true;
    }
  } bitir{*gordu};

  protokol::Istek istek;
  istek.OturumID = kOturum;
  istek.Metin = "Destek ekibi ekranınızı görmek istiyor.";
  istek.Komutlar = {"ekran_goruntusu"};
  istek.ZamanAsimiSn = 30;
  if (!co_await b->Yaz(testyardim::Paket(istek))) co_return;
  auto karar = co_await testyardim::MesajBekle<protokol::Karar>(b);
  {
    std::lock_guard k(gordu->kilit);
    gordu->karar = karar;
  }
  if (!karar || !karar->Onay) co_return;

  protokol::Komut komut;
  komut.OturumID = kOturum;
  komut.KomutID = kKomut;
  komut.Komut = "ekran_goruntusu";
  komut.Parametreler["ekran"] = std::string("tum");
  if (!co_await b->Yaz(testyardim::Paket(komut))) co_return;
  for (;;) {
    auto gelen = co_await b->Oku();
    if (!gelen) co_return;
    auto m = protokol::Coz(gelen->Veri);
    if (!m) continue;
    if (auto* s = dynamic_cast<protokol::Sonuc*>(m->get())) {
      std::lock_guard k(gordu->kilit);
      gordu->ilkSonuc = std::move(*s);
      gordu->ilkBoyut = gelen->Veri.size();
      co_return;  // the server drops the connection, with the second result unread
    }
  }
}

class SonucGonderimiTest : public testyardim::EkranliIstemci {
 protected:
  SonucGonderimiTest() : EkranliIstemci(ucEkranHazirla()) {}

  void SetUp() override {
    EkranliIstemci::SetUp();
    if (HasFatalFailure()) return;
    testyardim::Betik oturumlu;
    oturumlu.darTampon = true;
    oturumlu.oturum = [g = gordu](gelistirme::BaglantiPtr b) { return oturumOyna(g, std::move(b)); };
    relay = std::make_unique<testyardim::BetikliRelay>(&sert.Localhost,
                                                       std::vector<testyardim::Betik>{oturumlu, testyardim::Betik{}});
    ASSERT_TRUE(relay->Hazir());
  }

  void baslat() { IstemciBaslat(relay->Adres(), {"ekran_goruntusu"}); }

  std::size_t kayitlar() { return gunluk.Iceren("msg=\"kayıt başarılı\"").size(); }

  std::shared_ptr<RelayGordu> gordu = std::make_shared<RelayGordu>();
  std::unique_ptr<testyardim::BetikliRelay> relay;
};

TEST_F(SonucGonderimiTest, YazilamayanSonuctanSonrakilerDenenmez) {
  baslat();
  ASSERT_TRUE(SahteDiyalog::Bekle([&] { return gordu->oku([](const RelayGordu& g) { return g.bitti; }); },
                                  kSinir + kSinir));
  const auto tamponlar = relay->Baglantilar().front().tamponlar;
  ASSERT_EQ(tamponlar.soket, 2);
  const auto karar = gordu->oku([](const RelayGordu& g) { return g.karar; });
  ASSERT_TRUE(karar && karar->Onay);
  const auto ilk = gordu->oku([](const RelayGordu& g) { return g.ilkSonuc; });
  ASSERT_TRUE(ilk);
  EXPECT_EQ(ilk->OturumID, kOturum);
  EXPECT_EQ(ilk->KomutID, kKomut);
  EXPECT_EQ(ilk->EkranNo, 1);
  EXPECT_EQ(ilk->EkranSayisi, kEkranSayisi);
  EXPECT_TRUE(ilk->Ok) << ilk->Hata;
  // The second result is about as large as the first: far more than the two
  // buffers hold, so its write cannot have finished when the relay dropped
  // the connection.
  const std::size_t boyut = gordu->oku([](const RelayGordu& g) { return g.ilkBoyut; });
  EXPECT_GT(boyut, static_cast<std::size_t>(2 * tamponlar.toplam));

  // Exactly one failed write is reported: the second result's. The third is
  // never tried, which would fail and be reported the same way.
  ASSERT_TRUE(gunluk.Bekle("msg=\"sonuç gönderilemedi\"", 1, kSinir));
  // The agent is not stuck: it reconnects and registers again.
  ASSERT_TRUE(SahteDiyalog::Bekle([&] { return kayitlar() >= 2; }, kSinir));
  std::this_thread::sleep_for(kSessizlik);
  const auto hatalar = gunluk.Iceren("msg=\"sonuç gönderilemedi\"");
  ASSERT_EQ(hatalar.size(), 1u);
  EXPECT_NE(hatalar[0].find("level=ERROR msg=\"sonuç gönderilemedi\" hata=\"baglanti: yazma: "), std::string::npos)
      << hatalar[0];
  EXPECT_NE(hatalar[0].find(" komut=ekran_goruntusu\n"), std::string::npos) << hatalar[0];
  // The session was still the active one when the results went out.
  EXPECT_TRUE(gunluk.Iceren("geç sonuç gönderilmedi").empty());
  // Nothing of the command follows on the new connection.
  const auto baglantilar = relay->Baglantilar();
  ASSERT_GE(baglantilar.size(), 2u);
  EXPECT_TRUE(baglantilar[1].sonraGelen.empty()) << baglantilar[1].sonraGelen.front().substr(0, 200);

  const auto bas = std::chrono::steady_clock::now();
  auto son = calisan->Durdur();
  EXPECT_LT(std::chrono::steady_clock::now() - bas, kSinir) << "the run did not end";
  ASSERT_FALSE(son);
  EXPECT_TRUE(son.error().Is(temel::ErrIptal)) << son.error().Metin();
}

}  // namespace
