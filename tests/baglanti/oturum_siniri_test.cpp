// The user's "Kes" and the session's bounds, end to end with the real client
// and executor and screenshots of a real X server (Xvfb):
// - "Kes" takes effect at once, even while the relay stops reading in the
//   middle of a result: later commands do not run, one kapat goes out once
//   the relay reads again, and nothing of the session follows it;
// - forty screenshots of one session all come back, never more than two
//   of them running at once (their memory: bench/oturum_bellek.cpp).
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "baglanti/ekranli_oturum.h"
#include "baglanti/istemci.h"
#include "baglanti/istemci_yardimci.h"
#include "gelistirme_relay/relay/relay_sunucu.h"
#include "komut/ekran_yardimci.h"
#include "ortak/betikli_relay.h"
#include "ortak/dar_tampon.h"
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
constexpr const char* kOturum = "oturum-kes";

protokol::Komut komutu(const std::string& id, const std::string& ad) {
  protokol::Komut k;
  k.OturumID = kOturum;
  k.KomutID = id;
  k.Komut = ad;
  if (ad == "ekran_goruntusu") k.Parametreler["ekran"] = std::string("tum");
  return k;
}

// The relay's side of the "Kes" test, steered by the test's thread.
struct KesSahnesi {
  std::mutex kilit;
  bool kabul = false;
  std::atomic<bool> gonder{false};     // the test: send the two late commands
  std::atomic<bool> gonderildi{false};
  std::atomic<bool> oku{false};        // the test: read again
  std::vector<std::string> gelen;      // what the agent sent after the karar, in order
};

// Over narrow buffers: accepts a session, asks for every display and then
// stops reading, with the first result half written; sends two more commands when told and
// reads everything when told.
// GCC 12 at -O1 and above inlines Asio's recycling frame allocator into this
// coroutine and then reports its operator delete as mismatched with the
// operator new it cannot see through (GCC bug 109224, a false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
boost::asio::awaitable<void> kesOyna(std::shared_ptr<KesSahnesi> s, gelistirme::BaglantiPtr b) {
  protokol::Istek istek;
  istek.OturumID = kOturum;
  istek.Metin = "Destek ekibi ekranınızı görmek istiyor.";
  istek.Komutlar = {"ekran_goruntusu", "sistem_bilgisi"};
  istek.ZamanAsimiSn = 30;
  if (!co_await b->Yaz(testyardim::Paket(istek))) co_return;
  const auto karar = co_await testyardim::MesajBekle<protokol::Karar>(b);
  if (!karar) co_return;
  {
    std::lock_guard k(s->kilit);
    s->kabul = karar->Onay;
  }
  if (!co_await b->Yaz(testyardim::Paket(komutu("ilk", "ekran_goruntusu")))) co_return;

  co_await testyardim::BayrakBekle(b, s->gonder);
  if (!co_await b->Yaz(testyardim::Paket(komutu("gec_bilgi", "sistem_bilgisi")))) co_return;
  if (!co_await b->Yaz(testyardim::Paket(komutu("gec_ekran", "ekran_goruntusu")))) co_return;
  s->gonderildi = true;

  co_await testyardim::BayrakBekle(b, s->oku);
  for (;;) {
    auto gelen = co_await b->Oku();
    if (!gelen) co_return;
    std::lock_guard k(s->kilit);
    s->gelen.push_back(gelen->Veri);
  }
}
#pragma GCC diagnostic pop

class KesTest : public testyardim::EkranliIstemci {
 protected:
  KesTest() : EkranliIstemci(ekrantest::CiziliEkran(800, 600, 3, true)) {}

  void SetUp() override {
    EkranliIstemci::SetUp();
    if (HasFatalFailure()) return;
    testyardim::Betik oturumlu;
    oturumlu.darTampon = true;
    oturumlu.oturum = [s = sahne](gelistirme::BaglantiPtr b) { return kesOyna(s, std::move(b)); };
    relay = std::make_unique<testyardim::BetikliRelay>(&sert.Localhost, std::vector<testyardim::Betik>{oturumlu});
    ASSERT_TRUE(relay->Hazir());
  }

  void TearDown() override {
    sahne->gonder = sahne->oku = true;
    EkranliIstemci::TearDown();
  }

  std::shared_ptr<KesSahnesi> sahne = std::make_shared<KesSahnesi>();
  std::unique_ptr<testyardim::BetikliRelay> relay;
};

TEST_F(KesTest, KesYazmayiBeklemeden) {
  IstemciBaslat(relay->Adres(), {"ekran_goruntusu", "sistem_bilgisi"});

  // The first result is being written: far more than the narrow buffers sit
  // in the agent's send queue, and the relay does not read.
  const std::uint16_t port = relay->Sunucu().Port();
  ASSERT_TRUE(SahteDiyalog::Bekle(
      [&] { return testyardim::AjaninGonderilmemisi(port) >= testyardim::kDarTampon; }, kSinir + kSinir));
  {
    std::lock_guard k(sahne->kilit);
    ASSERT_TRUE(sahne->kabul);
  }
  ASSERT_EQ(relay->Baglantilar().front().tamponlar.soket, 2);
  diyalog.Kes();
  ASSERT_TRUE(gunluk.Bekle("msg=\"kullanıcı oturumu kesti\" oturum=" + std::string(kOturum) + "\n", 1, kSinir));
  std::this_thread::sleep_for(500ms);
  sahne->gonder = true;
  // Neither late command runs: the session had ended before they came.
  ASSERT_TRUE(gunluk.Bekle("msg=\"aktif olmayan oturuma komut yok sayıldı\" oturum=" + std::string(kOturum), 2, kSinir));
  ASSERT_TRUE(sahne->gonderildi);
  // Still not reading: the kapat waits for the result in the middle of its write.
  EXPECT_GE(testyardim::AjaninGonderilmemisi(port), testyardim::kDarTampon);
  sahne->oku = true;

  auto kapatSirasi = [&]() -> std::optional<std::size_t> {
    std::lock_guard k(sahne->kilit);
    for (std::size_t i = 0; i < sahne->gelen.size(); ++i)
      if (auto m = protokol::Coz(sahne->gelen[i]); m && dynamic_cast<protokol::Kapat*>(m->get())) return i;
    return std::nullopt;
  };
  ASSERT_TRUE(SahteDiyalog::Bekle([&] { return kapatSirasi().has_value(); }, kSinir));
  std::this_thread::sleep_for(kSessizlik);
  std::vector<std::string> gelen;
  {
    std::lock_guard k(sahne->kilit);
    gelen = sahne->gelen;
  }
  const std::size_t kapatYeri = *kapatSirasi();
  std::size_t kapatlar = 0;
  std::vector<std::string> sonuclar;
  for (std::size_t i = 0; i < gelen.size(); ++i) {
    auto m = protokol::Coz(gelen[i]);
    ASSERT_TRUE(m) << gelen[i].substr(0, 200);
    if (auto* kapat = dynamic_cast<protokol::Kapat*>(m->get())) {
      ++kapatlar;
      EXPECT_EQ(kapat->OturumID, kOturum);
      EXPECT_EQ(kapat->Neden, "kullanici");
    }
    if (auto* sonuc = dynamic_cast<protokol::Sonuc*>(m->get())) {
      EXPECT_LT(i, kapatYeri) << "a result after the kapat: " << sonuc->KomutID;
      sonuclar.push_back(sonuc->KomutID);
    }
  }
  EXPECT_EQ(kapatlar, 1u);
  // At most the result that was on the wire at the cut: the other displays' were dropped.
  EXPECT_LE(sonuclar.size(), 1u);
  for (const auto& id : sonuclar) EXPECT_EQ(id, "ilk");
  EXPECT_EQ(gunluk.Iceren("msg=\"oturum kapandı, geç sonuç gönderilmedi\" oturum=" + std::string(kOturum) +
                          " komut=ekran_goruntusu\n")
                .size(),
            1u);
  EXPECT_TRUE(gunluk.Iceren("sonuç gönderilemedi").empty());
}

// Forty screenshots in one session, against the development relay: each
// answered, never more than two commands running at once; with two running
// at most 32 wait, so those that came when the line was full (six at most)
// are refused at once.
using KomutSiniriTest = testyardim::EkranliOturum;

TEST_F(KomutSiniriTest, KirkEkranGoruntusuIkiserIkiser) {
  ASSERT_TRUE(OturumAc());
  constexpr int kKomut = 40;
  const auto gonderilen = EkranGoruntusuIste(kKomut);
  ASSERT_EQ(gonderilen.size(), std::size_t{kKomut});
  std::size_t enCok = 0;
  std::set<std::string> gelen;
  std::size_t reddedilen = 0;
  const auto son = std::chrono::steady_clock::now() + kSinir * 4;
  while (gelen.size() < gonderilen.size() && std::chrono::steady_clock::now() < son) {
    enCok = std::max(enCok, baglanti::IstemciTestErisimi::calisanKomut(*istemci));
    if (auto o = kuyruk->Bekle(10ms, gelistirme::OturumdanOlan(gelistirme::OlayTuru::Sonuc, oturum))) {
      const auto* s = o->SonucMu();
      if (!s->Ok) {
        EXPECT_EQ(s->Hata, baglanti::kSiraDoluKodu);
        ++reddedilen;
      }
      gelen.insert(s->KomutID);
    }
  }
  EXPECT_EQ(gelen, gonderilen);
  EXPECT_LE(reddedilen, std::size_t{kKomut - 2 - 32});
  // Two, written out: a comparison with the constant would move with it.
  constexpr std::size_t kIki = 2;
  EXPECT_LE(enCok, kIki);
  EXPECT_EQ(baglanti::IstemciTestErisimi::enCokCalisanKomut(*istemci), kIki);
  std::cout << "kırk ekran görüntüsü: aynı anda en çok " << baglanti::IstemciTestErisimi::enCokCalisanKomut(*istemci)
            << " komut\n";
}

}  // namespace
