// The session is recorded before its karar goes out: a command that comes
// right behind the karar always runs, never ignored as a command of no
// session. With the real client and executor against the scripted relay
// over narrow buffers: the relay stops reading while a screenshot's result
// is being written, so the karar of the next acceptance waits behind it;
// the relay sends that session's command the moment the user has decided,
// then reads everything.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "baglanti/ekranli_istemci.h"
#include "baglanti/istemci_yardimci.h"
#include "baglanti/oturum_gozlemcisi.h"
#include "komut/ekran_yardimci.h"
#include "ortak/betikli_relay.h"
#include "ortak/dar_tampon.h"
#include "ortak/sahte_diyalog.h"
#include "protokol/mesaj.h"

namespace {

using namespace std::chrono_literals;
using SahteDiyalog = testler::TureGoreSahteDiyalog;

struct KabulSahnesi {
  std::atomic<bool> kabul{false};   // the first session was accepted
  std::atomic<bool> ikinci{false};  // the test: send the second request
  std::atomic<bool> komut{false};   // the test: the user accepted it, send its command
  std::atomic<bool> calisti{false};  // the command's own result came, a success
  std::atomic<bool> baska{false};    // another answer to it came
};

// Sees the agent's decisions as they are made (on its io thread).
class KararGozlemcisi final : public baglanti::OturumGozlemcisi {
 public:
  void IstekGeldi(const protokol::Istek&) override {}
  void KararVerildi(const protokol::Karar& karar) override {
    if (karar.OturumID == "ikinci" && karar.Onay) verildi = true;
  }
  void KomutGeldi(const protokol::Komut&) override {}
  void Gonderildi(const protokol::Mesaj&, std::size_t) override {}
  void OturumBitti(const std::string&, baglanti::OturumSonu, std::string_view) override {}
  std::atomic<bool> verildi{false};
};

protokol::Istek istegi(const std::string& id, std::vector<std::string> komutlar) {
  protokol::Istek istek;
  istek.OturumID = id;
  istek.Metin = "Destek ekibi yardım etmek istiyor.";
  istek.Komutlar = std::move(komutlar);
  istek.ZamanAsimiSn = 30;
  return istek;
}

// GCC 12 at -O1 and above inlines Asio's recycling frame allocator into this
// coroutine and then reports its operator delete as mismatched with the
// operator new it cannot see through (GCC bug 109224, a false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
boost::asio::awaitable<void> kabulOyna(std::shared_ptr<KabulSahnesi> s, gelistirme::BaglantiPtr b) {
  // Built outside the co_await: GCC 12 cannot keep a braced list's temporaries in a coroutine frame.
  const std::string ilk = testyardim::Paket(istegi("ilk", {"ekran_goruntusu"}));
  const std::string ikinci = testyardim::Paket(istegi("ikinci", {"sistem_bilgisi"}));
  if (!co_await b->Yaz(ilk)) co_return;
  const auto karar = co_await testyardim::MesajBekle<protokol::Karar>(b);
  if (!karar || !karar->Onay) co_return;
  s->kabul = true;
  protokol::Komut ekran;
  ekran.OturumID = "ilk";
  ekran.KomutID = "ekran";
  ekran.Komut = "ekran_goruntusu";
  ekran.Parametreler["ekran"] = std::string("tum");
  if (!co_await b->Yaz(testyardim::Paket(ekran))) co_return;

  // Not reading: the screenshot's result fills both buffers and holds the write lock.
  co_await testyardim::BayrakBekle(b, s->ikinci);
  if (!co_await b->Yaz(ikinci)) co_return;
  co_await testyardim::BayrakBekle(b, s->komut);
  protokol::Komut bilgi;
  bilgi.OturumID = "ikinci";
  bilgi.KomutID = "bilgi";
  bilgi.Komut = "sistem_bilgisi";
  if (!co_await b->Yaz(testyardim::Paket(bilgi))) co_return;

  for (;;) {
    auto gelen = co_await b->Oku();
    if (!gelen) co_return;
    auto m = protokol::Coz(gelen->Veri);
    if (!m) continue;
    if (auto* sonuc = dynamic_cast<protokol::Sonuc*>(m->get()); sonuc && sonuc->KomutID == "bilgi") {
      if (sonuc->Ok && sonuc->OturumID == "ikinci")
        s->calisti = true;
      else
        s->baska = true;
    }
  }
}
#pragma GCC diagnostic pop

class KabulSonrasiKomutTest : public testyardim::EkranliIstemci {
 protected:
  KabulSonrasiKomutTest() : EkranliIstemci(ekrantest::CiziliEkran(800, 600, 3, true)) {}

  void SetUp() override {
    EkranliIstemci::SetUp();
    if (HasFatalFailure()) return;
    testyardim::Betik oturumlu;
    oturumlu.darTampon = true;
    oturumlu.oturum = [s = sahne](gelistirme::BaglantiPtr b) { return kabulOyna(s, std::move(b)); };
    relay = std::make_unique<testyardim::BetikliRelay>(&sert.Localhost, std::vector<testyardim::Betik>{oturumlu});
    ASSERT_TRUE(relay->Hazir());
  }

  void TearDown() override {
    sahne->ikinci = sahne->komut = true;
    EkranliIstemci::TearDown();
  }

  std::shared_ptr<KabulSahnesi> sahne = std::make_shared<KabulSahnesi>();
  std::shared_ptr<KararGozlemcisi> gozlemci = std::make_shared<KararGozlemcisi>();
  std::unique_ptr<testyardim::BetikliRelay> relay;
};

TEST_F(KabulSonrasiKomutTest, KarardanHemenSonrakiKomutCalisir) {
  auto y = testyardim::TestYapilandirmasi(relay->Adres(), dizin.yol(), gunluk);
  y.Yetenekler = {"ekran_goruntusu", "sistem_bilgisi"};
  y.UI = true;
  y.Arayuz = std::make_shared<ui::ZenityArayuz>(secim);
  y.Gozlemci = gozlemci;
  istemci = baglanti::Istemci::Yeni(y);
  calisan = std::make_unique<testyardim::CalisanIstemci>(istemci);

  const std::uint16_t port = relay->Sunucu().Port();
  ASSERT_TRUE(SahteDiyalog::Bekle(
      [&] { return testyardim::AjaninGonderilmemisi(port) >= testyardim::kDarTampon; }, kSinir * 2));
  ASSERT_TRUE(sahne->kabul);
  sahne->ikinci = true;
  // The user has accepted; its karar waits behind the screenshot's write.
  ASSERT_TRUE(SahteDiyalog::Bekle([&] { return gozlemci->verildi.load(); }, kSinir));
  sahne->komut = true;
  ASSERT_TRUE(SahteDiyalog::Bekle([&] { return sahne->calisti || sahne->baska; }, kSinir * 2))
      << "the command right behind the karar got no answer";
  EXPECT_TRUE(sahne->calisti);
  EXPECT_TRUE(gunluk.Iceren("msg=\"aktif olmayan oturuma komut yok sayıldı\" oturum=ikinci").empty());
}

}  // namespace
