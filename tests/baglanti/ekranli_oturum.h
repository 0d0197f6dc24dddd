// An accepted screenshot session of the real client and executor against
// the development relay, on an Xvfb screen of a desktop-like 1280x800
// picture (or a screen of the caller's), with a dialog stand-in that
// accepts. Shared by the command-cap test and the screenshot benchmarks.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "baglanti/ekranli_istemci.h"
#include "gelistirme_relay/relay/relay_sunucu.h"
#include "ortak/gelistirme_relay.h"
#include "protokol/mesaj.h"

namespace testyardim {

class EkranliOturum : public EkranliIstemci {
 protected:
  EkranliOturum() : EkranliOturum(ekrantest::CiziliEkran(1280, 800, 1, false)) {}
  // On a screen the caller has made and drawn.
  explicit EkranliOturum(std::unique_ptr<ekrantest::SanalEkran> ekranIle) : EkranliIstemci(std::move(ekranIle)) {}

  void SetUp() override {
    EkranliIstemci::SetUp();
    if (HasFatalFailure()) return;
    auto r = GelistirmeRelayBaslat({.Sertifika = &sert.Localhost, .Gunlukcu = relayGunlugu.Gunlukcu()});
    ASSERT_TRUE(r) << r.error().Metin();
    relay = std::move(*r);
    kuyruk = relay->Operator().KuyrukAc();
  }

  // Starts the client and opens an accepted session for `komutlar`
  // (screenshots unless told); false (with the failure reported) when it could not.
  bool OturumAc(const std::vector<std::string>& komutlar = {"ekran_goruntusu"}) {
    IstemciBaslat(relay->Adres(), komutlar);
    if (!relay->KayitBekle(1, kSinir)) {
      ADD_FAILURE() << "the client did not register";
      return false;
    }
    ajan = gelistirme::AjanSecimi::BaglantiNo(relay->Kayitlar().back().Baglanti);
    protokol::Istek istek;
    istek.Metin = "Ekranınıza bakacağız.";
    istek.Komutlar = komutlar;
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

  GunlukKaydi relayGunlugu;
  std::unique_ptr<gelistirme::RelaySunucu> relay;
  std::shared_ptr<gelistirme::OlayKuyrugu> kuyruk;
  std::optional<gelistirme::AjanSecimi> ajan;
  std::string oturum;
};

}  // namespace testyardim
