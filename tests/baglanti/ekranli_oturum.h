// An accepted screenshot session of the real client and executor against
// the development relay, on an Xvfb screen of a desktop-like 1280x800
// picture, with a dialog stand-in that accepts. Shared by the command-cap
// test and the benchmark of queued screenshots' memory.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ortak/gecici_dizin.h"
#include "baglanti/istemci.h"
#include "baglanti/istemci_yardimci.h"
#include "ortak/sahte_diyalog.h"
#include "baglanti/test_sunucu.h"
#include "gelistirme_relay/relay/relay_sunucu.h"
#include "komut/ekran_yardimci.h"
#include "ortak/gelistirme_relay.h"
#include "protokol/mesaj.h"
#include "ui/ui_yardimci.h"
#include "ui/zenity_arayuz.h"

namespace testyardim {

class EkranliOturum : public testing::Test {
 protected:
  // For what should come within a few seconds, on a loaded machine too.
  static constexpr std::chrono::seconds kSinir{30};

  void SetUp() override {
    ASSERT_TRUE(ekran) << "Xvfb başlatılamadı (scripts/bagimliliklar.sh: xvfb, x11-xserver-utils)";
    ::signal(SIGPIPE, SIG_IGN);
    cocuklar_ = uitest::Cocuklar();
    diyalog.Kur();
    auto r = GelistirmeRelayBaslat({.Sertifika = &sert.Localhost, .Gunlukcu = relayGunlugu.Gunlukcu()});
    ASSERT_TRUE(r) << r.error().Metin();
    relay = std::move(*r);
    kuyruk = relay->Operator().KuyrukAc();
  }

  void TearDown() override {
    if (calisan) calisan->Durdur();
    EXPECT_TRUE(testler::TureGoreSahteDiyalog::Bekle([&] { return diyalog.Acik() == 0; }, kSinir)) << "a dialog outlived the run";
    EXPECT_EQ(uitest::Cocuklar(), cocuklar_) << "a child process outlived the run";
  }

  // Starts the client and opens an accepted session for screenshots; false
  // (with the failure reported) when it could not.
  bool OturumAc() {
    auto y = TestYapilandirmasi(relay->Adres(), dizin.yol(), gunluk);
    y.Yetenekler = {"ekran_goruntusu"};
    y.UI = true;
    y.Arayuz = std::make_shared<ui::ZenityArayuz>(secim);
    istemci = baglanti::Istemci::Yeni(y);
    calisan = std::make_unique<CalisanIstemci>(istemci);
    if (!relay->KayitBekle(1, kSinir)) {
      ADD_FAILURE() << "the client did not register";
      return false;
    }
    ajan = gelistirme::AjanSecimi::BaglantiNo(relay->Kayitlar().back().Baglanti);
    protokol::Istek istek;
    istek.Metin = "Ekranınıza bakacağız.";
    istek.Komutlar = {"ekran_goruntusu"};
    istek.ZamanAsimiSn = 30;
    auto id = relay->Operator().IstekGonder(*ajan, istek);
    if (!id) {
      ADD_FAILURE() << "the request was not sent";
      return false;
    }
    auto karar = kuyruk->Bekle(kSinir, gelistirme::OturumdanOlan(gelistirme::OlayTuru::Karar, *id));
    if (!karar || !karar->KararMi()->Onay) {
      ADD_FAILURE() << "the session was not accepted";
      return false;
    }
    oturum = *id;
    return true;
  }

  // Sends `n` screenshots of the primary display to the session at once; their command ids.
  std::set<std::string> EkranGoruntusuIste(int n) {
    std::set<std::string> gonderilen;
    for (int i = 0; i < n; ++i) {
      protokol::Komut k;
      k.OturumID = oturum;
      k.Komut = "ekran_goruntusu";
      k.Parametreler["ekran"] = std::string("birincil");
      auto kid = relay->Operator().KomutGonder(*ajan, k);
      EXPECT_TRUE(kid);
      if (kid) gonderilen.insert(*kid);
    }
    return gonderilen;
  }

  // Takes the session's results until all of `beklenen` have come or `sinir`
  // has passed, calling `gozle` every 10 ms meanwhile; each result must be
  // a success. The ids that came.
  template <class F>
  std::set<std::string> SonuclariBekle(const std::set<std::string>& beklenen, std::chrono::seconds sinir, F gozle) {
    using namespace std::chrono_literals;
    std::set<std::string> gelen;
    const auto son = std::chrono::steady_clock::now() + sinir;
    while (gelen.size() < beklenen.size() && std::chrono::steady_clock::now() < son) {
      gozle();
      if (auto o = kuyruk->Bekle(10ms, gelistirme::OturumdanOlan(gelistirme::OlayTuru::Sonuc, oturum))) {
        EXPECT_TRUE(o->SonucMu()->Ok) << o->SonucMu()->Hata;
        gelen.insert(o->SonucMu()->KomutID);
      }
    }
    return gelen;
  }

  const TestSertifikalari& sert = TestSertifikalari::Hazirla();
  std::unique_ptr<ekrantest::SanalEkran> ekran = ekrantest::CiziliEkran(1280, 800, 1, false);
  testler::GeciciDizin dizin;
  GunlukKaydi gunluk, relayGunlugu;
  testler::TureGoreSahteDiyalog diyalog;
  uitest::OrtamDegiskeni ekranAdi{"DISPLAY", ekran ? ekran->Ad() : std::string(":0")};
  uitest::OrtamDegiskeni oturumTuru{"XDG_SESSION_TYPE", "x11"};
  ui::ProgramSecimi secim;
  std::unique_ptr<gelistirme::RelaySunucu> relay;
  std::shared_ptr<gelistirme::OlayKuyrugu> kuyruk;
  std::shared_ptr<baglanti::Istemci> istemci;
  std::unique_ptr<CalisanIstemci> calisan;
  std::optional<gelistirme::AjanSecimi> ajan;
  std::string oturum;

 private:
  std::vector<pid_t> cocuklar_;
};

}  // namespace testyardim
