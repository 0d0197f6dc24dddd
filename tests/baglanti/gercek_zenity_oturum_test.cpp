// One support session with the real zenity under Xvfb, answered with keys
// the way a person would: the consent question accepted, a command answered
// while the session window is open, and "Kes" pressed in that window.
// Skips only where no display server can start.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "baglanti/istemci.h"
#include "baglanti/istemci_yardimci.h"
#include "baglanti/test_sunucu.h"
#include "gelistirme_relay/relay/relay_sunucu.h"
#include "ortak/gecici_dizin.h"
#include "ortak/gelistirme_relay.h"
#include "ortak/sahte_diyalog.h"
#include "ortak/sanal_ekran.h"
#include "protokol/mesaj.h"
#include "ui/surec.h"
#include "ui/ui_yardimci.h"
#include "ui/zenity_arayuz.h"

namespace {

using namespace std::chrono_literals;
using gelistirme::OlayTuru;

constexpr auto kSinir = 30s;  // zenity may take seconds to appear on a busy machine
// Lets GTK settle the initial focus after the window is mapped.
constexpr auto kYerlesme = 500ms;
const std::string kBaslikDeseni = "^Tervan uzak destek$";

class GercekZenityOturum : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    xdotool_ = ui::ic::CalistirilabilirBul("xdotool");
    zenity_ = ui::ic::CalistirilabilirBul("zenity");
    ekran_ = testler::SanalEkran::Baslat({.Program = ui::ic::CalistirilabilirBul("Xvfb")}, &neden_);
  }
  static void TearDownTestSuite() { ekran_.reset(); }

  void SetUp() override {
    if (!ekran_) GTEST_SKIP() << "görüntü sunucusu yok, gerçek pencere denenemez: " << neden_;
    ASSERT_FALSE(zenity_.empty()) << "zenity kurulu değil (scripts/bagimliliklar.sh)";
    ASSERT_FALSE(xdotool_.empty()) << "xdotool kurulu değil (scripts/bagimliliklar.sh)";
    ::signal(SIGPIPE, SIG_IGN);
    std::filesystem::create_symlink(zenity_, yolDizini_.Yol() / "zenity");
    ortam_.push_back(std::make_unique<uitest::OrtamDegiskeni>("PATH", yolDizini_.Yol().string()));
    ortam_.push_back(std::make_unique<uitest::OrtamDegiskeni>("DISPLAY", ekran_->Ad()));
    ortam_.push_back(std::make_unique<uitest::OrtamDegiskeni>("NO_AT_BRIDGE", "1"));
  }
  void TearDown() override { ortam_.clear(); }

  // Waits until a window of ours is on screen and gives it the keyboard focus.
  static bool pencereyeOdaklan() {
    return uitest::komutCalistir({xdotool_, "search", "--sync", "--onlyvisible", "--name", kBaslikDeseni,
                                  "windowfocus", "--sync"},
                                 kSinir) == 0;
  }
  static bool tusla(const std::vector<std::string>& tuslar) {
    std::this_thread::sleep_for(kYerlesme);
    std::vector<std::string> argumanlar{xdotool_, "key", "--delay", "100"};
    argumanlar.insert(argumanlar.end(), tuslar.begin(), tuslar.end());
    return uitest::komutCalistir(argumanlar) == 0;
  }
  static bool pencereKalmadi() {
    return testler::TureGoreSahteDiyalog::Bekle(
        [] { return uitest::komutCalistir({xdotool_, "search", "--name", kBaslikDeseni}) == 1; }, kSinir);
  }

  static inline std::unique_ptr<testler::SanalEkran> ekran_;
  static inline std::string neden_, xdotool_, zenity_;

  uitest::GeciciDizin yolDizini_;
  std::vector<std::unique_ptr<uitest::OrtamDegiskeni>> ortam_;
};

TEST_F(GercekZenityOturum, KabulKomutVeKes) {
  const auto& sert = testyardim::TestSertifikalari::Hazirla();
  testyardim::GunlukKaydi gunluk, relayGunlugu;
  auto relay =
      testyardim::GelistirmeRelayBaslat({.Sertifika = &sert.Localhost, .Gunlukcu = relayGunlugu.Gunlukcu()});
  ASSERT_TRUE(relay) << relay.error().Metin();
  auto& masa = (*relay)->Operator();
  auto kuyruk = masa.KuyrukAc();

  testler::GeciciDizin dizin;
  ui::ProgramSecimi secim;
  auto y = testyardim::TestYapilandirmasi((*relay)->Adres(), dizin.yol(), gunluk);
  y.Yetenekler = {"sistem_bilgisi"};
  y.UI = true;
  y.Arayuz = std::make_shared<ui::ZenityArayuz>(secim);
  testyardim::CalisanIstemci calisan(baglanti::Istemci::Yeni(y));
  ASSERT_TRUE((*relay)->KayitBekle(1, kSinir));
  const auto ajan = gelistirme::AjanSecimi::BaglantiNo((*relay)->Kayitlar().back().Baglanti);

  // "Kabul et" is one Tab away from the focused "Reddet".
  std::atomic<bool> kabulEdildi{false};
  std::thread surucu([&] { kabulEdildi = pencereyeOdaklan() && tusla({"Tab", "Return"}); });
  protokol::Istek istek;
  istek.Metin = "Destek ekibi <b>sistem bilgisini</b> görmek istiyor.";
  istek.Komutlar = std::vector<std::string>{"sistem_bilgisi"};
  istek.ZamanAsimiSn = 60;
  auto id = masa.IstekGonder(ajan, istek);
  ASSERT_TRUE(id);
  auto karar = kuyruk->Bekle(kSinir + kSinir, gelistirme::OturumdanOlan(OlayTuru::Karar, *id));
  surucu.join();
  EXPECT_TRUE(kabulEdildi);
  ASSERT_TRUE(karar);
  ASSERT_TRUE(karar->KararMi()->Onay) << karar->Ham;

  protokol::Komut komut;
  komut.OturumID = *id;
  komut.Komut = "sistem_bilgisi";
  ASSERT_TRUE(masa.KomutGonder(ajan, komut));
  auto sonuc = kuyruk->Bekle(kSinir, gelistirme::OturumdanOlan(OlayTuru::Sonuc, *id));
  ASSERT_TRUE(sonuc);
  EXPECT_TRUE(sonuc->SonucMu()->Ok) << sonuc->Ham;

  // The session window: "Kes" is its only enabled button and has the focus.
  std::atomic<bool> kesildi{false};
  std::thread kesen([&] { kesildi = pencereyeOdaklan() && tusla({"Return"}); });
  auto kapat = kuyruk->Bekle(kSinir + kSinir, gelistirme::OturumdanOlan(OlayTuru::Kapat, *id));
  kesen.join();
  EXPECT_TRUE(kesildi);
  ASSERT_TRUE(kapat);
  EXPECT_EQ(kapat->KapatMi()->Neden, "kullanici");
  EXPECT_TRUE(pencereKalmadi());
  calisan.Durdur();
  EXPECT_EQ(gunluk.Iceren("msg=\"kullanıcı oturumu kesti\" oturum=" + *id + "\n").size(), 1u);
}

}  // namespace
