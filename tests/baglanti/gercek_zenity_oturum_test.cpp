// One support session with the real zenity under Xvfb, answered with keys
// the way a person would: the consent question accepted, a command answered
// while the session window is open, and "Kes" pressed in that window.
// Skips only where no display server can start.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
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
#include "ortak/erisilebilirlik.h"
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

// The question as the user reads it on screen (its label in the
// accessibility tree): a request for all four commands during an open
// session names everything each one sends, this computer's one screen, the
// time left and that accepting ends the open session.
TEST_F(GercekZenityOturum, SoruGidenHerBilgiyiAdlandirir) {
  std::string neden;
  auto erisim = testler::Erisilebilirlik::Baslat(&neden);
  ASSERT_TRUE(erisim) << neden << " (scripts/bagimliliklar.sh)";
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
  y.Yetenekler = {"sistem_bilgisi", "ag_tani", "web_erisim_tani", "ekran_goruntusu"};
  y.UI = true;
  y.Arayuz = std::make_shared<ui::ZenityArayuz>(secim);
  testyardim::CalisanIstemci calisan(baglanti::Istemci::Yeni(y));
  ASSERT_TRUE((*relay)->KayitBekle(1, kSinir));
  const auto ajan = gelistirme::AjanSecimi::BaglantiNo((*relay)->Kayitlar().back().Baglanti);

  // A first session, accepted: "Kabul et" is one Tab away from the focused "Reddet".
  std::atomic<bool> kabulEdildi{false};
  std::thread surucu([&] { kabulEdildi = pencereyeOdaklan() && tusla({"Tab", "Return"}); });
  protokol::Istek istek;
  istek.Metin = "İlk istek.";
  istek.Komutlar = std::vector<std::string>{"sistem_bilgisi"};
  istek.ZamanAsimiSn = 60;
  auto ilk = masa.IstekGonder(ajan, istek);
  ASSERT_TRUE(ilk);
  auto karar = kuyruk->Bekle(kSinir + kSinir, gelistirme::OturumdanOlan(OlayTuru::Karar, *ilk));
  surucu.join();
  ASSERT_TRUE(kabulEdildi);
  ASSERT_TRUE(karar && karar->KararMi()->Onay);

  // The second request, while the first session is open.
  std::vector<testler::ErisilebilirOge> ogeler;
  std::thread okuyucu([&] {
    // The session window is up too: the question is the one with "Reddet".
    ogeler = erisim->Oku(kSinir, "Tervan uzak destek", "Reddet").value_or(std::vector<testler::ErisilebilirOge>{});
    // Refused with a click on "Reddet", as the user would.
    for (const auto& o : ogeler) {
      if (o.tur != testler::ErisilebilirOge::Dugme || o.ad != "Reddet") continue;
      std::this_thread::sleep_for(kYerlesme);
      uitest::komutCalistir({xdotool_, "mousemove", "--sync", std::to_string(o.x + o.genislik / 2),
                             std::to_string(o.y + o.yukseklik / 2), "click", "1"});
    }
  });
  istek.Metin = "İkinci istek.";
  istek.Komutlar = std::vector<std::string>{"sistem_bilgisi", "web_erisim_tani", "ekran_goruntusu", "ag_tani"};
  auto ikinci = masa.IstekGonder(ajan, istek);
  ASSERT_TRUE(ikinci);
  auto ret = kuyruk->Bekle(kSinir + kSinir, gelistirme::OturumdanOlan(OlayTuru::Karar, *ikinci));
  okuyucu.join();
  ASSERT_TRUE(ret);
  std::string metin;
  for (const auto& o : ogeler)
    if (o.tur == testler::ErisilebilirOge::Etiket && o.ad.starts_with("İstenen işlemler:")) metin = o.ad;
  ASSERT_FALSE(metin.empty()) << "the question's text was not on screen";
  std::ranges::replace(metin, '\n', ' ');
  for (const char* parca :
       {"bilgisayarın adı", "kullanıcı adınız", "işletim sistemi ve sürümü", "disk doluluğu", "açık kalma süresi",
        "görevlinin seçtiği site", "bu bilgisayarın yerel ağ adresi", "varsayılan tarayıcınızın adı",
        "ana ekranın ya da bütün ekranların", "(bu bilgisayarda 1 ekran var)", "tek bir adres ve port",
        "Kabul ederseniz açık olan destek oturumu sona erer.", "Yanıt için 60 saniyeniz var (",
        "kadar); yanıt vermezseniz istek reddedilmiş sayılır.", "İkinci istek."})
    EXPECT_NE(metin.find(parca), std::string::npos) << parca << "\n" << metin;
  calisan.Durdur();
}

}  // namespace
