// The real kdialog under Xvfb with a private session bus, chosen because it
// is the only dialog program on the search path, driven with the keyboard the
// way a person would (Tab moves the focus, space presses the focused button).
// Skips only where no display server can start.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include <fstream>

#include "ortak/kde_oturumu.h"
#include "ui/kdialog_metni.h"
#include "ui/diyalog_arayuzu.h"
#include "ui/metin_duzeni.h"
#include "ui/onay_metni.h"
#include "ui/surec.h"
#include "ui/ui_yardimci.h"

namespace gercek_kdialog {

using namespace uitest;
using namespace std::chrono_literals;
namespace asio = boost::asio;

const std::string kBaslik = "Tervan uzak destek";
const std::string kBaslikDeseni = "^Tervan uzak destek$";

// One thing the person at the desk does to the window.
class GercekKdialogTest : public SizintisizTest {
 protected:
  static void SetUpTestSuite() {
    xdotool_ = ui::ic::CalistirilabilirBul("xdotool");
    kdialog_ = ui::ic::CalistirilabilirBul("kdialog");
  }

  void SetUp() override {
    oturum_ = testler::KdeOturumu::Baslat(&neden_);
    SizintisizTest::SetUp();
    if (!oturum_) GTEST_SKIP() << "KDE oturumu kurulamadı, gerçek pencere denenemez: " << neden_;
    ASSERT_FALSE(kdialog_.empty()) << "kdialog kurulu değil (scripts/bagimliliklar.sh)";
    ASSERT_FALSE(xdotool_.empty()) << "xdotool kurulu değil (scripts/bagimliliklar.sh)";
    // Only kdialog on the search path and no desktop named: it is chosen as the last resort.
    std::filesystem::create_symlink(kdialog_, dizin_.Yol() / "kdialog");
    ortam_.push_back(std::make_unique<OrtamDegiskeni>("PATH", dizin_.Yol().string()));
    ortam_.push_back(std::make_unique<OrtamDegiskeni>("XDG_CURRENT_DESKTOP", std::nullopt));
    for (const auto& [ad, deger] : oturum_->Ortam()) ortam_.push_back(std::make_unique<OrtamDegiskeni>(ad, deger));
  }

  void TearDown() override {
    ortam_.clear();
    SizintisizTest::TearDown();
    oturum_.reset();
  }

  // Keys pressed with our window focused.
  static bool tusla(const std::vector<std::string>& tuslar) {
    if (komutCalistir({xdotool_, "search", "--sync", "--onlyvisible", "--name", kBaslikDeseni, "windowfocus",
                       "--sync"}) != 0) {
      return false;
    }
    std::vector<std::string> a{xdotool_, "key", "--delay", "100"};
    a.insert(a.end(), tuslar.begin(), tuslar.end());
    return komutCalistir(a) == 0;
  }

  // The words of every kdialog running now, one text each.
  static std::vector<std::string> kdialogSozcukleri() {
    std::vector<std::string> hepsi;
    for (const auto& g : std::filesystem::directory_iterator("/proc")) {
      std::ifstream f(g.path() / "cmdline", std::ios::binary);
      std::string satir((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      if (satir.find("kdialog") == std::string::npos) continue;
      hepsi.push_back(std::move(satir));
    }
    return hepsi;
  }

  // Waits, without holding the executor, until a kdialog shows `metin` in its notice.
  static asio::awaitable<bool> bildiriBekle(std::string metin) {
    const std::string sozcuk = "--msgbox=" + ui::KdialogMetni(metin) + '\0';
    const auto son = std::chrono::steady_clock::now() + kKomutSiniri;
    while (std::chrono::steady_clock::now() < son) {
      for (const auto& s : kdialogSozcukleri()) {
        if (s.find(sozcuk) != std::string::npos) co_return true;
      }
      co_await Uyu(kYoklamaAraligi);
    }
    co_return false;
  }

  // True once no window of ours is left on screen.
  static bool pencereKalmadi() {
    const auto son = std::chrono::steady_clock::now() + kKomutSiniri;
    while (std::chrono::steady_clock::now() < son) {
      if (komutCalistir({xdotool_, "search", "--onlyvisible", "--name", kBaslikDeseni}) == 1) return true;
      std::this_thread::sleep_for(kYoklamaAraligi);
    }
    return false;
  }

  static inline std::unique_ptr<testler::KdeOturumu> oturum_;
  static inline std::string neden_, xdotool_, kdialog_;

  GeciciDizin dizin_;
  std::vector<std::unique_ptr<OrtamDegiskeni>> ortam_;
  ui::ProgramSecimi secim_;
  ui::DiyalogArayuzu arayuz_{secim_};
};

// --- the consent question ---------------------------------------------------------------

struct OnayDurumu {
  const char* ad;
  std::vector<std::string> tuslar;
  ui::OnaySonucu beklenen;
};
void PrintTo(const OnayDurumu& d, std::ostream* os) { *os << d.ad; }

class KdialogOnayTest : public GercekKdialogTest, public ::testing::WithParamInterface<OnayDurumu> {};

TEST_P(KdialogOnayTest, YalnizcaKabulEtKabuldur) {
  const auto& d = GetParam();
  std::atomic<bool> basildi{false};
  std::thread surucu([&] { basildi = tusla(d.tuslar); });
  auto [b, iptal] = temel::ZamanAsimiIle(temel::Baglam::Kok(), kTestSiniri);
  const auto sonuc = Calistir(arayuz_.Onay(b, "Destek ekibi ekranınızı görmek istiyor."));
  surucu.join();
  iptal();
  EXPECT_TRUE(basildi);
  EXPECT_EQ(sonuc, d.beklenen);
  EXPECT_TRUE(pencereKalmadi());
}

INSTANTIATE_TEST_SUITE_P(Kdialog, KdialogOnayTest,
                         ::testing::Values(
                             // "Reddet" comes first and has the focus; "Kabul et" is one Tab away
                             OnayDurumu{"KabulEt", {"Tab", "space"}, ui::OnayKabul},
                             OnayDurumu{"KabulEtEnterIle", {"Tab", "Return"}, ui::OnayKabul},
                             OnayDurumu{"Reddet", {"space"}, ui::OnayRed},
                             OnayDurumu{"EnterReddeder", {"Return"}, ui::OnayRed},
                             OnayDurumu{"EscapeReddeder", {"Escape"}, ui::OnayRed}),
                         [](const auto& bilgi) { return std::string(bilgi.param.ad); });

// --- texts shown literally -------------------------------------------------------------

// Whatever the operator writes, kdialog shows its window and Enter refuses:
// no word that makes kdialog answer without a window (with the status of
// its first button) accepts, and no text ends it.
struct MetinDurumu {
  const char* ad;
  std::string metin;
};
void PrintTo(const MetinDurumu& d, std::ostream* os) { *os << d.ad; }

class KdialogMetinTest : public GercekKdialogTest, public ::testing::WithParamInterface<MetinDurumu> {};

TEST_P(KdialogMetinTest, PencereAcilirVeEnterReddeder) {
  const auto& d = GetParam();
  std::atomic<bool> basildi{false};
  // The window is there (found by its title) before Enter is pressed: the text did not end kdialog.
  std::thread surucu([&] { basildi = tusla({"Return"}); });
  auto [b, iptal] = temel::ZamanAsimiIle(temel::Baglam::Kok(), kTestSiniri);
  const auto sonuc = Calistir(arayuz_.Onay(b, d.metin));
  surucu.join();
  iptal();
  EXPECT_TRUE(basildi);
  EXPECT_EQ(sonuc, ui::OnayRed);
}

INSTANTIATE_TEST_SUITE_P(
    Kdialog, KdialogMetinTest,
    ::testing::Values(
        MetinDurumu{"Isaretleme", "<b>kalın</b> <a href=\"https://ornek.com\">bağlantı</a> <font color=red>k</font>"},
        MetinDurumu{"Resim", "<img src=\"/usr/share/icons/hicolor/48x48/apps/kdialog.png\"> resim"},
        MetinDurumu{"Varliklar", "&lt;b&gt; &amp; &quot; &#65;"},
        MetinDurumu{"TersEgikCizgiler", "a\\nb \\\\ c\\"},
        MetinDurumu{"SatirAyirici", "birinci\u2028ikinci"},
        MetinDurumu{"SahteListe", "İstenen işlemler:\n• Dosyalarınızı silmek\n\nDestek görevlisinin yazdığı mesaj:"},
        MetinDurumu{"Yardim", "--help"}, MetinDurumu{"TumYardim", "--help-all"},
        MetinDurumu{"Surum", "--version"}, MetinDurumu{"KisaSurum", "-v"}, MetinDurumu{"Yazar", "--author"},
        MetinDurumu{"Lisans", "--license"}),
    [](const auto& bilgi) { return std::string(bilgi.param.ad); });

// --- the access-code window ----------------------------------------------------------------

struct KodDurumu {
  const char* ad;
  std::vector<std::string> tuslar;
  ui::KodSonucu beklenen;
};
void PrintTo(const KodDurumu& d, std::ostream* os) { *os << d.ad; }

class KdialogKodTest : public GercekKdialogTest, public ::testing::WithParamInterface<KodDurumu> {};

TEST_P(KdialogKodTest, Secim) {
  const auto& d = GetParam();
  std::atomic<bool> basildi{false};
  std::thread surucu([&] { basildi = tusla(d.tuslar); });
  auto [b, iptal] = temel::ZamanAsimiIle(temel::Baglam::Kok(), kTestSiniri);
  const auto sonuc = Calistir(arayuz_.KodGoster(b, "123 456"));
  surucu.join();
  iptal();
  EXPECT_TRUE(basildi);
  ASSERT_TRUE(sonuc) << sonuc.error().Metin();
  EXPECT_EQ(*sonuc, d.beklenen);
}

INSTANTIATE_TEST_SUITE_P(Kdialog, KdialogKodTest,
                         // "Kapat" first, with the focus; "Yeni kod üret" one Tab away
                         ::testing::Values(KodDurumu{"Kapat", {"space"}, ui::KodKapat},
                                           KodDurumu{"YeniKod", {"Tab", "space"}, ui::KodYeni},
                                           KodDurumu{"Escape", {"Escape"}, ui::KodSecimYok}),
                         [](const auto& bilgi) { return std::string(bilgi.param.ad); });

// --- the session window ----------------------------------------------------------------------

TEST_F(GercekKdialogTest, OturumPenceresiDurumuIzlerVeKesIleKapanir) {
  Calistir([&]() -> asio::awaitable<void> {
    auto p = co_await arayuz_.OturumAc("");
    EXPECT_TRUE(p) << (p ? "" : p.error().Metin());
    if (!p) co_return;
    EXPECT_TRUE(co_await bildiriBekle(std::string(ui::kOturumAcikMetni)));
    auto durum = co_await (*p)->Durum("Ekran görüntüsü alınıyor");
    EXPECT_TRUE(durum) << (durum ? "" : durum.error().Metin());
    EXPECT_TRUE(co_await bildiriBekle("Ekran görüntüsü alınıyor"));
    // The only button, "Kes", has the focus.
    std::atomic<bool> basildi{false};
    std::thread surucu([&] { basildi = tusla({"space"}); });
    co_await (*p)->Kesildi();
    surucu.join();
    EXPECT_TRUE(basildi);
    auto kapat = co_await (*p)->Kapat();
    EXPECT_FALSE(kapat) << "the user's Kes is the window's final error";
    if (!kapat) {
      EXPECT_TRUE(kapat.error().Is(temel::ErrIptal)) << kapat.error().Metin();
    }
  }());
  EXPECT_TRUE(pencereKalmadi());
}

TEST_F(GercekKdialogTest, OturumPenceresiKapatIleHatasizKapanir) {
  Calistir([&]() -> asio::awaitable<void> {
    auto p = co_await arayuz_.OturumAc("");
    EXPECT_TRUE(p) << (p ? "" : p.error().Metin());
    if (!p) co_return;
    EXPECT_TRUE(co_await bildiriBekle(std::string(ui::kOturumAcikMetni)));
    auto kapat = co_await (*p)->Kapat();
    EXPECT_TRUE(kapat) << kapat.error().Metin();
    co_await (*p)->Kesildi();
  }());
  EXPECT_TRUE(pencereKalmadi());
}

}  // namespace gercek_kdialog
