// A session's line of commands is bounded, end to end with the real client
// and executor against the scripted relay: behind two commands that do not
// finish, at most 32 wait; a flood of further commands is answered at once
// (one WARN for the burst) without the agent growing; "Kes" ends it with
// one kapat and one line that counts the commands it dropped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "baglanti/ekranli_istemci.h"
#include "baglanti/istemci.h"
#include "baglanti/istemci_yardimci.h"
#include "komut/ekran_yardimci.h"
#include "komut/sistem/sistem_bilgisi.h"
#include "komut/yurutucu.h"
#include "ortak/bellek_durumu.h"
#include "ortak/betikli_relay.h"
#include "ortak/sahte_diyalog.h"
#include "protokol/mesaj.h"

namespace {

using namespace std::chrono_literals;
using SahteDiyalog = testler::TureGoreSahteDiyalog;

constexpr const char* kOturum = "oturum-sel";
constexpr int kSel = 100'000;           // commands behind the two held ones
constexpr std::size_t kBekleyen = 32;   // written out: a comparison with the constant would move with it
constexpr long kBuyumeSiniriKiB = 16 * 1024;

protokol::Komut bilgi(int no) {
  protokol::Komut k;
  k.OturumID = kOturum;
  k.KomutID = "k" + std::to_string(no);
  k.Komut = "sistem_bilgisi";
  return k;
}

// The relay's side, steered by the test's thread; what came back is counted, not kept.
struct SelSahnesi {
  std::atomic<bool> kabul{false};
  std::atomic<bool> gonder{false};  // the test: the session is ready, flood it
  std::atomic<bool> bitti{false};   // the relay wrote every command
  std::atomic<int> reddedilen{0};   // results with the full line's code
  std::atomic<int> baskaSonuc{0};   // any other result
  std::atomic<int> kapat{0};
  std::atomic<int> kapattanSonra{0};  // anything after the kapat
};

// GCC 12 at -O1 and above inlines Asio's recycling frame allocator into these
// coroutines and then reports its operator delete as mismatched with the
// operator new it cannot see through (GCC bug 109224, a false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
boost::asio::awaitable<void> selOku(std::shared_ptr<SelSahnesi> s, gelistirme::BaglantiPtr b) {
  for (;;) {
    auto gelen = co_await b->Oku();
    if (!gelen) co_return;
    auto m = protokol::Coz(gelen->Veri);
    if (!m) continue;
    if (s->kapat > 0) ++s->kapattanSonra;
    if (auto* sonuc = dynamic_cast<protokol::Sonuc*>(m->get())) {
      if (sonuc->Hata == baglanti::kSiraDoluKodu)
        ++s->reddedilen;
      else
        ++s->baskaSonuc;
    } else if (dynamic_cast<protokol::Kapat*>(m->get())) {
      ++s->kapat;
    }
  }
}

// Accepts a session of sistem_bilgisi, then on the test's word sends two
// commands and the flood behind them without waiting for answers, which
// another coroutine reads all the while.
boost::asio::awaitable<void> selOyna(std::shared_ptr<SelSahnesi> s, gelistirme::BaglantiPtr b) {
  protokol::Istek istek;
  istek.OturumID = kOturum;
  istek.Metin = "Destek ekibi sistem bilgisini okumak istiyor.";
  istek.Komutlar = {"sistem_bilgisi"};
  istek.ZamanAsimiSn = 30;
  if (!co_await b->Yaz(testyardim::Paket(istek))) co_return;
  const auto karar = co_await testyardim::MesajBekle<protokol::Karar>(b);
  if (!karar) co_return;
  s->kabul = karar->Onay;
  co_await testyardim::BayrakBekle(b, s->gonder);
  boost::asio::co_spawn(b->Yurutucu(), selOku(s, b), boost::asio::detached);
  for (int i = 0; i < kSel + 2; ++i)
    if (!co_await b->Yaz(testyardim::Paket(bilgi(i)))) co_return;
  s->bitti = true;
  // The connection stays until the client goes; the reader keeps counting.
  boost::asio::steady_timer t(b->Yurutucu(), 300s);
  boost::system::error_code yoksay;
  co_await t.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, yoksay));
}
#pragma GCC diagnostic pop

class BekleyenKomutTest : public testyardim::EkranliIstemci {
 protected:
  BekleyenKomutTest() : EkranliIstemci(ekrantest::CiziliEkran(320, 240, 1, true)) {}

  void SetUp() override {
    EkranliIstemci::SetUp();
    if (HasFatalFailure()) return;
    testyardim::Betik oturumlu;
    oturumlu.oturum = [s = sahne](gelistirme::BaglantiPtr b) { return selOyna(s, std::move(b)); };
    // Plain ws: the line is under test, not TLS, and the flood goes twice as fast.
    relay = std::make_unique<testyardim::BetikliRelay>(nullptr, std::vector<testyardim::Betik>{oturumlu});
    ASSERT_TRUE(relay->Hazir());
  }

  void TearDown() override {
    sahne->gonder = true;
    EkranliIstemci::TearDown();
    relay.reset();
  }

  std::shared_ptr<SelSahnesi> sahne = std::make_shared<SelSahnesi>();
  std::unique_ptr<testyardim::BetikliRelay> relay;
};

TEST_F(BekleyenKomutTest, SelIkiCalisanOtuzIkiBekleyen) {
  IstemciBaslat(relay->Adres(), {"sistem_bilgisi"});
  ASSERT_TRUE(SahteDiyalog::Bekle(
      [&] { return baglanti::IstemciTestErisimi::oturumPenceresiKayitli(*istemci); }, kSinir));
  ASSERT_TRUE(sahne->kabul);
  // Every sistem_bilgisi of the session stops before its first source until the session ends.
  auto yurutucu = baglanti::IstemciTestErisimi::yurutucu(*istemci);
  ASSERT_TRUE(yurutucu);
  auto tutulan = std::make_shared<std::atomic<int>>(0);
  komut::SistemKaynaklari kaynaklar;
  kaynaklar.OkumadanOnce = [tutulan](const temel::BaglamPtr& baglam) {
    ++*tutulan;
    baglam->Bekle();
  };
  yurutucu->SistemKaynaklariKoy(std::move(kaynaklar));
  yurutucu.reset();

  const long basKiB = testler::durumKiB("VmRSS");
  ASSERT_TRUE(testler::tepeyiSifirla());
  const auto bas = std::chrono::steady_clock::now();
  sahne->gonder = true;

  // All but the two held and the 32 waiting are answered at once.
  ASSERT_TRUE(SahteDiyalog::Bekle([&] { return sahne->bitti && sahne->reddedilen >= kSel - int{kBekleyen}; },
                                  kSinir * 4))
      << "reddedilen " << sahne->reddedilen;
  const long tepeKiB = testler::durumKiB("VmHWM");
  const auto sure = std::chrono::steady_clock::now() - bas;
  std::this_thread::sleep_for(300ms);  // nothing more may come: the rest wait or are held
  EXPECT_EQ(sahne->reddedilen, kSel - int{kBekleyen});
  EXPECT_EQ(sahne->baskaSonuc, 0);
  EXPECT_EQ(*tutulan, 2);
  EXPECT_EQ(baglanti::IstemciTestErisimi::calisanKomut(*istemci), 2u);
#ifndef __SANITIZE_ADDRESS__
  // AddressSanitizer keeps freed blocks in its quarantine (256 MB), resident
  // however little is live: the bound is read in the other builds.
  EXPECT_LT(tepeKiB - basKiB, kBuyumeSiniriKiB) << "tepe " << basKiB << " kB -> " << tepeKiB << " kB";
#endif
  std::cout << "sel: " << kSel + 2 << " komut, "
            << std::chrono::duration_cast<std::chrono::milliseconds>(sure).count() << " ms, tepe büyümesi "
            << tepeKiB - basKiB << " kB\n";
  // One WARN for the whole burst.
  EXPECT_EQ(gunluk.Iceren("msg=\"bekleyen komut sınırı doldu, yeni komutlar reddediliyor\" oturum=" +
                          std::string(kOturum))
                .size(),
            1u);

  diyalog.Kes();
  ASSERT_TRUE(SahteDiyalog::Bekle([&] { return sahne->kapat >= 1; }, kSinir));
  const std::string birakildi =
      "msg=\"oturum bitti, bekleyen komutlar bırakıldı\" oturum=" + std::string(kOturum) + " bekleyen=32\n";
  ASSERT_TRUE(gunluk.Bekle(birakildi, 1, kSinir));
  // The held two end with the session; nothing of it follows the kapat.
  ASSERT_TRUE(SahteDiyalog::Bekle([&] { return baglanti::IstemciTestErisimi::calisanKomut(*istemci) == 0; }, kSinir));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(sahne->kapat, 1);
  EXPECT_EQ(sahne->kapattanSonra, 0);
  EXPECT_EQ(sahne->baskaSonuc, 0);
  EXPECT_EQ(gunluk.Iceren("bekleyen komutlar bırakıldı").size(), 1u);
  EXPECT_EQ(*tutulan, 2);
}

}  // namespace
