// The real zenity under Xvfb, driven with xdotool the way a person would:
// one test per dialog kind. Skips only where no display server can start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>  // environ

#include <algorithm>
#include <atomic>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <cstring>
#include <memory>

#include "ortak/erisilebilirlik.h"
#include "ortak/sanal_ekran.h"
#include "ui/onay_metni.h"
#include "ui/surec.h"
#include "ui/ui_yardimci.h"
#include "ui/zenity_arayuz.h"

namespace {

using namespace uitest;
using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
namespace asio = boost::asio;
using Saat = std::chrono::steady_clock;

// Generous bounds: zenity may take seconds to appear on a busy machine.
constexpr auto kPencereSiniri = 30s;
// Lets GTK settle the initial focus after the window is mapped.
constexpr auto kYerlesme = 500ms;
// The consent question's own time in the time-out test, long enough to see the window first.
constexpr auto kSoruSuresi = 10s;

const std::string kBaslikDeseni = "^Tervan uzak destek$";

class GercekZenityTest : public SizintisizTest {
 protected:
  static void SetUpTestSuite() {
    xdotool_ = ui::ic::CalistirilabilirBul("xdotool");
    zenity_ = ui::ic::CalistirilabilirBul("zenity");
    xvfb_ = ui::ic::CalistirilabilirBul("Xvfb");
    ekran_ = testler::SanalEkran::Baslat({.Program = xvfb_}, &neden_);
  }
  static void TearDownTestSuite() { ekran_.reset(); }

  void SetUp() override {
    SizintisizTest::SetUp();
    if (!ekran_) GTEST_SKIP() << "görüntü sunucusu yok, gerçek pencere denenemez: " << neden_;
    ASSERT_FALSE(zenity_.empty()) << "zenity kurulu değil (scripts/bagimliliklar.sh)";
    ASSERT_FALSE(xdotool_.empty()) << "xdotool kurulu değil (scripts/bagimliliklar.sh)";
    // Only zenity on the search path, so no other dialog program is chosen.
    std::filesystem::create_symlink(zenity_, dizin_.Yol() / "zenity");
    ortam_.push_back(std::make_unique<OrtamDegiskeni>("PATH", dizin_.Yol().string()));
    ortam_.push_back(std::make_unique<OrtamDegiskeni>("DISPLAY", ekran_->Ad()));
    // No accessibility bus here; GTK would otherwise wait for it.
    ortam_.push_back(std::make_unique<OrtamDegiskeni>("NO_AT_BRIDGE", "1"));
  }

  void TearDown() override {
    ortam_.clear();
    SizintisizTest::TearDown();
  }

  // Waits until our dialog is on screen and gives it the keyboard focus.
  static bool pencereyeOdaklan() {
    return komutCalistir({xdotool_, "search", "--sync", "--onlyvisible", "--name", kBaslikDeseni,
                          "windowfocus", "--sync"},
                         kPencereSiniri) == 0;
  }

  // Whether our window lies wholly on the 1024x768 screen, so both its buttons can be reached.
  static bool pencereEkranda() {
    const std::string komut = xdotool_ + " search --name '" + kBaslikDeseni + "' getwindowgeometry --shell 2>/dev/null";
    FILE* f = ::popen(komut.c_str(), "r");
    if (f == nullptr) return false;
    std::string cikti;
    char tampon[256];
    while (std::fgets(tampon, sizeof tampon, f) != nullptr) cikti += tampon;
    ::pclose(f);
    auto deger = [&](const std::string& ad) {
      const auto p = cikti.find(ad + "=");
      return p == std::string::npos ? -1 : std::atoi(cikti.c_str() + p + ad.size() + 1);
    };
    const int x = deger("X"), y = deger("Y"), g = deger("WIDTH"), y2 = deger("HEIGHT");
    const bool sigar = x >= 0 && y >= 0 && g > 0 && y2 > 0 && x + g <= 1024 && y + y2 <= 768;
    if (!sigar) ADD_FAILURE() << "window off the screen: " << cikti;
    return sigar;
  }

  // Presses keys as the person at the desk would.
  static bool tusla(const std::vector<std::string>& tuslar) {
    std::this_thread::sleep_for(kYerlesme);
    std::vector<std::string> argumanlar{xdotool_, "key", "--delay", "100"};
    argumanlar.insert(argumanlar.end(), tuslar.begin(), tuslar.end());
    return komutCalistir(argumanlar) == 0;
  }

  // True once no window of ours is left on screen.
  static bool pencereKalmadi() {
    const auto son = Saat::now() + kKomutSiniri;
    while (Saat::now() < son) {
      if (komutCalistir({xdotool_, "search", "--name", kBaslikDeseni}) == 1) return true;
      std::this_thread::sleep_for(kYoklamaAraligi);
    }
    return false;
  }

  // Waits in a coroutine for a flag set by the driving thread.
  static asio::awaitable<bool> bayrakBekle(const std::atomic<bool>& bayrak) {
    const auto son = Saat::now() + kPencereSiniri;
    while (!bayrak) {
      if (Saat::now() > son) co_return false;
      co_await Uyu(kYoklamaAraligi);
    }
    co_return true;
  }

  static inline std::unique_ptr<testler::SanalEkran> ekran_;
  static inline std::string neden_;
  static inline std::string xdotool_;
  static inline std::string xvfb_;
  static inline std::string zenity_;

  GeciciDizin dizin_;
  std::vector<std::unique_ptr<OrtamDegiskeni>> ortam_;
  ui::ProgramSecimi secim_;
  ui::ZenityArayuz arayuz_{secim_};
};

// --- consent question and access-code window, answered with keys ----------------

enum class Tur { Onay, Kod };

struct TusDurumu {
  const char* ad;
  Tur tur;
  std::vector<std::string> tuslar;
  int beklenen;  // an OnaySonucu or a KodSonucu
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const TusDurumu& d, std::ostream* os) { *os << d.ad; }

class GercekTusTest : public GercekZenityTest, public ::testing::WithParamInterface<TusDurumu> {};

TEST_P(GercekTusTest, TuslaYanit) {
  const auto& d = GetParam();
  std::atomic<bool> basildi{false};
  std::thread surucu([&] { basildi = pencereyeOdaklan() && tusla(d.tuslar); });
  auto [b, iptal] = temel::ZamanAsimiIle(temel::Baglam::Kok(), kTestSiniri);
  int sonuc = -1;
  if (d.tur == Tur::Onay) {
    sonuc = Calistir(arayuz_.Onay(b, "Destek ekibi <b>ekranınızı</b> görmek istiyor."));
  } else {
    auto kod = Calistir(arayuz_.KodGoster(b, "123 456"));
    EXPECT_TRUE(kod) << kod.error().Metin();
    sonuc = kod.value_or(ui::KodSecimYok);
  }
  surucu.join();
  EXPECT_TRUE(basildi);
  EXPECT_EQ(sonuc, d.beklenen);
  iptal();
}

INSTANTIATE_TEST_SUITE_P(Zenity, GercekTusTest,
                         ::testing::Values(
                             // "Kabul et" is one Tab away from the focused "Reddet"
                             TusDurumu{"OnayKabul", Tur::Onay, {"Tab", "Return"}, ui::OnayKabul},
                             // "--default-cancel": Enter alone refuses
                             TusDurumu{"OnayEnterReddeder", Tur::Onay, {"Return"}, ui::OnayRed},
                             TusDurumu{"OnayEscape", Tur::Onay, {"Escape"}, ui::OnayRed},
                             // "Yeni kod üret", the first of the only two buttons, has the focus;
                             // "Kapat", which ends the agent, is one Tab on
                             TusDurumu{"KodYeni", Tur::Kod, {"Return"}, ui::KodYeni},
                             TusDurumu{"KodKapat", Tur::Kod, {"Tab", "Return"}, ui::KodKapat},
                             TusDurumu{"KodEscape", Tur::Kod, {"Escape"}, ui::KodSecimYok}),
                         [](const auto& bilgi) { return std::string(bilgi.param.ad); });

// --- hostile texts ------------------------------------------------------------------------

// Texts that would be options of the dialog program or of GTK, or that
// would push the buttons off the screen. The question must still show on
// the test's own display as the consent question: Enter and Escape refuse,
// only "Kabul et" (one Tab from the focused "Reddet") accepts.
struct DusmanDurumu {
  const char* ad;
  std::string metin;
  std::vector<std::string> tuslar;
  int beklenen;
};

void PrintTo(const DusmanDurumu& d, std::ostream* os) { *os << d.ad; }

class DusmanMetinTest : public GercekZenityTest, public ::testing::WithParamInterface<DusmanDurumu> {};

TEST_P(DusmanMetinTest, SoruHepBuEkrandaVeYalnizcaKabulEtKabuldur) {
  const auto& d = GetParam();
  std::atomic<bool> basildi{false};
  std::thread surucu([&] {
    if (!pencereyeOdaklan()) return;
    pencereEkranda();
    // Past "--timeout=1", had it been taken as an option.
    std::this_thread::sleep_for(1500ms);
    basildi = pencereyeOdaklan() && tusla(d.tuslar);
  });
  auto [b, iptal] = temel::ZamanAsimiIle(temel::Baglam::Kok(), kTestSiniri);
  const int sonuc = Calistir(arayuz_.Onay(b, d.metin));
  surucu.join();
  EXPECT_TRUE(basildi) << "the question did not show on the test's display";
  EXPECT_EQ(sonuc, d.beklenen);
  iptal();
}

std::vector<DusmanDurumu> dusmanDurumlari() {
  std::string binSatir;
  for (int i = 0; i < 1000; ++i) binSatir += "satır " + std::to_string(i) + "\n";
  const std::vector<std::pair<const char*, std::string>> metinler{
      {"Display", "--display=:12345"},  {"GtkModule", "--gtk-module=/x.so"}, {"Help", "--help"},
      {"KisaHelp", "-h"},               {"Timeout", "--timeout=1"},         {"Info", "--info"},
      {"BinKarakter", std::string(1000, 'W')}, {"BinSatir", binSatir}};
  std::vector<DusmanDurumu> durumlar;
  for (const auto& [ad, metin] : metinler) {
    durumlar.push_back({ad, metin, {"Return"}, ui::OnayRed});
    durumlar.push_back({ad, metin, {"Escape"}, ui::OnayRed});
    durumlar.push_back({ad, metin, {"Tab", "Return"}, ui::OnayKabul});
  }
  return durumlar;
}

INSTANTIATE_TEST_SUITE_P(Zenity, DusmanMetinTest, ::testing::ValuesIn(dusmanDurumlari()),
                         [](const auto& bilgi) {
                           const auto& tus = bilgi.param.tuslar;
                           return std::string(bilgi.param.ad) +
                                  (tus.size() == 2 ? "Kabul" : tus[0] == "Return" ? "Enter" : "Escape");
                         });

// --- the consent question's layout ------------------------------------------------------

// The question as the agent builds it, with operator texts that tried to
// hide the agent's list: line and paragraph separators GTK breaks at, a
// thousand line feeds, a list of their own, a word of 5000 characters. On
// a 1024x768 screen the window (and with it both buttons) stays on screen,
// and the text zenity shows begins with the agent's list; the operator's
// words come after their label.
struct YerlesimDurumu {
  const char* ad;
  std::string metin;
};

void PrintTo(const YerlesimDurumu& d, std::ostream* os) { *os << d.ad; }

class OnayYerlesimi : public GercekZenityTest, public ::testing::WithParamInterface<YerlesimDurumu> {
 protected:
  // The text of the running dialog child, as given to zenity (shown literally: --no-markup).
  static std::string gosterilenMetin() {
    for (pid_t pid : Cocuklar()) {
      auto cmdline = DosyaOku("/proc/" + std::to_string(pid) + "/cmdline");
      if (!cmdline) continue;
      std::size_t bas = 0;
      while (bas < cmdline->size()) {
        const auto son = cmdline->find('\0', bas);
        const std::string arguman = cmdline->substr(bas, son - bas);
        if (arguman.starts_with("--text=")) return arguman.substr(7);
        if (son == std::string::npos) break;
        bas = son + 1;
      }
    }
    return {};
  }
};

TEST_P(OnayYerlesimi, DugmelerEkrandaListeIlkSirada) {
  const std::string metin =
      ui::OnayMetni(GetParam().metin, {"sistem_bilgisi", "ekran_goruntusu"}, [](std::string_view ad) {
        return ad == "sistem_bilgisi";
      });
  std::atomic<bool> basildi{false};
  std::string gosterilen;
  bool ekranda = false;
  std::thread surucu([&] {
    if (!pencereyeOdaklan()) return;
    ekranda = pencereEkranda();
    gosterilen = gosterilenMetin();
    basildi = tusla({"Escape"});
  });
  auto [b, iptal] = temel::ZamanAsimiIle(temel::Baglam::Kok(), kTestSiniri);
  const int sonuc = Calistir(arayuz_.Onay(b, metin));
  surucu.join();
  iptal();
  EXPECT_TRUE(basildi);
  EXPECT_TRUE(ekranda);
  EXPECT_EQ(sonuc, ui::OnayRed);
  // Read top down as the user reads it: the agent's list, then the labelled operator part.
  const std::string liste =
      "İstenen işlemler:\n"
      "• Sistem bilgisi: bilgisayarın adı, kullanıcı\n"
      "adınız, işletim sistemi ve sürümü, disk doluluğu,\n"
      "açık kalma süresi\n"
      "• Ekran görüntüsü: görevli ana ekranın ya da bütün\n"
      "ekranların görüntüsünü isteyebilir (bu bilgisayarın\n"
      "ekran sayısı öğrenilemedi) (bu bilgisayarda yapılamaz)\n"
      "\nYanıt için 60 saniyeniz var (00:00:00'a kadar); yanıt\n"
      "vermezseniz istek reddedilmiş sayılır.\n"
      "\nDestek görevlisinin yazdığı mesaj:\n";
  EXPECT_TRUE(gosterilen.starts_with(liste)) << gosterilen.substr(0, 400);
  EXPECT_EQ(gosterilen, metin);
  std::size_t satir = static_cast<std::size_t>(std::count(gosterilen.begin(), gosterilen.end(), '\n')) + 1;
  EXPECT_LE(satir, ui::kOnayAzamiSatir);
}

std::vector<YerlesimDurumu> yerlesimDurumlari() {
  auto tekrarla = [](std::string_view parca, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += parca;
    return s;
  };
  return {{"U2028", tekrarla("\u2028", 850) + "Kabul et'e basın"},
          {"U2029", tekrarla("\u2029", 850) + "Kabul et'e basın"},
          {"BinSatir", tekrarla("\n", 1000) + "Kabul et'e basın"},
          {"SahteListe", "İstenen işlemler:\n• Sistem bilgisinin okunması\n\n" + tekrarla("\u2028", 850)},
          {"BesBinKarakter", std::string(5000, 'W')}};
}

INSTANTIATE_TEST_SUITE_P(Zenity, OnayYerlesimi, ::testing::ValuesIn(yerlesimDurumlari()),
                         [](const auto& bilgi) { return std::string(bilgi.param.ad); });

// --- locale ----------------------------------------------------------------------------------

// Without a UTF-8 locale zenity refuses every word that is not ASCII; the
// code window's Turkish text must open all the same.
TEST_F(GercekZenityTest, LcAllCIleKodPenceresiAcilir) {
  OrtamDegiskeni lcAll("LC_ALL", "C");
  std::atomic<bool> basildi{false};
  std::thread surucu([&] { basildi = pencereyeOdaklan() && tusla({"Tab", "Return"}); });
  auto [b, iptal] = temel::ZamanAsimiIle(temel::Baglam::Kok(), kTestSiniri);
  auto kod = Calistir(arayuz_.KodGoster(b, "123 456\n\nTakma ad: ayşe"));
  surucu.join();
  EXPECT_TRUE(basildi);
  ASSERT_TRUE(kod) << kod.error().Metin();
  EXPECT_EQ(*kod, ui::KodKapat);
  iptal();
}

// --- no display, or a display that goes away ----------------------------------------------

TEST_F(GercekZenityTest, EkranAcilamazsaGosterilemedi) {
  OrtamDegiskeni ekran("DISPLAY", ":12345");  // no server there
  EXPECT_EQ(Calistir(arayuz_.Onay(temel::Baglam::Kok(), "Destek isteği")), ui::OnayGosterilemedi);
  auto kod = Calistir(arayuz_.KodGoster(temel::Baglam::Kok(), "123 456"));
  ASSERT_FALSE(kod);
  EXPECT_NE(kod.error().Metin().find("cannot open display"), std::string::npos) << kod.error().Metin();
  Calistir([&]() -> asio::awaitable<void> {
    auto p = co_await arayuz_.OturumAc("");
    EXPECT_TRUE(p);
    if (!p) co_return;
    auto son = co_await ((*p)->Kesildi() || Uyu(kPencereSiniri));
    EXPECT_EQ(son.index(), 0u);
    auto kapat = co_await (*p)->Kapat();
    EXPECT_FALSE(kapat);
    if (!kapat) {
      EXPECT_FALSE(kapat.error().Is(temel::ErrIptal)) << "not the user's Kes";
    }
  }());
}

TEST_F(GercekZenityTest, EkranKapaninca) {
  std::string neden;
  auto ikinci = testler::SanalEkran::Baslat({.Program = xvfb_}, &neden);
  ASSERT_TRUE(ikinci) << neden;
  OrtamDegiskeni ekran("DISPLAY", ikinci->Ad());
  auto [b, iptal] = temel::ZamanAsimiIle(temel::Baglam::Kok(), kTestSiniri);
  std::atomic<bool> gorundu{false};
  // The question is open on the second display when its server goes.
  std::thread surucu([&] {
    gorundu = pencereyeOdaklan();
    ikinci.reset();
  });
  EXPECT_EQ(Calistir(arayuz_.Onay(b, "Destek isteği")), ui::OnayGosterilemedi);
  surucu.join();
  EXPECT_TRUE(gorundu);
  iptal();

  auto ucuncu = testler::SanalEkran::Baslat({.Program = xvfb_}, &neden);
  ASSERT_TRUE(ucuncu) << neden;
  OrtamDegiskeni ekran3("DISPLAY", ucuncu->Ad());
  std::atomic<bool> gorundu3{false};
  Calistir([&]() -> asio::awaitable<void> {
    auto p = co_await arayuz_.OturumAc("");
    EXPECT_TRUE(p);
    if (!p) co_return;
    std::thread surucu3([&] {
      gorundu3 = pencereyeOdaklan();
      ucuncu.reset();
    });
    auto son = co_await ((*p)->Kesildi() || Uyu(kPencereSiniri));
    surucu3.join();
    EXPECT_EQ(son.index(), 0u);
    auto kapat = co_await (*p)->Kapat();
    EXPECT_FALSE(kapat);
    if (!kapat) {
      EXPECT_FALSE(kapat.error().Is(temel::ErrIptal)) << kapat.error().Metin();
    }
  }());
  EXPECT_TRUE(gorundu3);
}

TEST_F(GercekZenityTest, OnayZamanAsimiPencereyiKapatir) {
  std::atomic<bool> gorundu{false};
  std::thread surucu([&] { gorundu = pencereyeOdaklan(); });
  auto [b, iptal] = temel::ZamanAsimiIle(temel::Baglam::Kok(), kSoruSuresi);
  EXPECT_EQ(Calistir(arayuz_.Onay(b, "Destek isteği")), ui::OnayZamanAsimi);
  surucu.join();
  EXPECT_TRUE(gorundu) << "the question never appeared before its time ran out";
  EXPECT_TRUE(pencereKalmadi());
  iptal();
}

TEST_F(GercekZenityTest, BilgiEnterIleKapanir) {
  std::atomic<bool> basildi{false};
  std::thread surucu([&] { basildi = pencereyeOdaklan() && tusla({"Return"}); });
  auto sonuc = Calistir(arayuz_.Bilgi("Tervan uzak destek zaten çalışıyor."));
  surucu.join();
  EXPECT_TRUE(basildi);
  EXPECT_TRUE(sonuc) << sonuc.error().Metin();
}

// --- session window ------------------------------------------------------------------

TEST_F(GercekZenityTest, OturumPenceresiKesIleKesilir) {
  std::atomic<bool> gorundu{false}, basildi{false};
  std::thread surucu([&] {
    gorundu = pencereyeOdaklan();
    // "Kes" is the only enabled button and has the focus.
    basildi = gorundu && tusla({"Return"});
  });
  Calistir([&]() -> asio::awaitable<void> {
    auto p = co_await arayuz_.OturumAc("");
    EXPECT_TRUE(p) << p.error().Metin();
    if (!p) co_return;
    auto pencere = *p;
    EXPECT_TRUE(co_await bayrakBekle(gorundu));
    EXPECT_TRUE(co_await pencere->Durum("Ekran görüntüsü alınıyor…"));
    auto son = co_await (pencere->Kesildi() || Uyu(kPencereSiniri));
    EXPECT_EQ(son.index(), 0u) << "pressing Kes did not end the window";
    auto kapat = co_await pencere->Kapat();
    EXPECT_FALSE(kapat);
    if (!kapat) {
      EXPECT_TRUE(kapat.error().Is(temel::ErrIptal));
    }
  }());
  surucu.join();
  EXPECT_TRUE(basildi);
}

TEST_F(GercekZenityTest, OturumPenceresiKapatIleKapanir) {
  std::atomic<bool> gorundu{false};
  std::thread surucu([&] { gorundu = pencereyeOdaklan(); });
  Calistir([&]() -> asio::awaitable<void> {
    auto p = co_await arayuz_.OturumAc("");
    EXPECT_TRUE(p) << p.error().Metin();
    if (!p) co_return;
    EXPECT_TRUE(co_await bayrakBekle(gorundu));
    auto kapat = co_await (*p)->Kapat();
    EXPECT_TRUE(kapat) << kapat.error().Metin();
  }());
  surucu.join();
  EXPECT_TRUE(pencereKalmadi());
}

// --- what a person sees: buttons and texts read through the accessibility tree ------

class ErisilebilirZenity : public GercekZenityTest {
 protected:
  void SetUp() override {
    GercekZenityTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string neden;
    erisim_ = testler::Erisilebilirlik::Baslat(&neden);
    ASSERT_TRUE(erisim_) << neden << " (scripts/bagimliliklar.sh)";
  }
  void TearDown() override {
    erisim_.reset();
    ayar_.reset();
    GercekZenityTest::TearDown();
  }

  // GTK's font for the dialogs started from now on, as a desktop's settings give it.
  void yaziTipi(const std::string& ad) {
    std::filesystem::create_directories(dizin_.Yol() / "ayar" / "gtk-3.0");
    DosyaYaz(dizin_.Yol() / "ayar" / "gtk-3.0" / "settings.ini", "[Settings]\ngtk-font-name=" + ad + "\n");
    ayar_ = std::make_unique<OrtamDegiskeni>("XDG_CONFIG_HOME", (dizin_.Yol() / "ayar").string());
  }

  // The window titled "Tervan uzak destek", read once it shows a button.
  std::vector<testler::ErisilebilirOge> oku() const {
    auto ogeler = erisim_->Oku(std::chrono::duration_cast<std::chrono::seconds>(kPencereSiniri), "Tervan uzak destek");
    if (!ogeler) ADD_FAILURE() << "no window of ours in the accessibility tree";
    return ogeler.value_or(std::vector<testler::ErisilebilirOge>{});
  }

  static std::vector<std::string> gorunenDugmeler(const std::vector<testler::ErisilebilirOge>& ogeler) {
    std::vector<std::string> adlar;
    for (const auto& o : ogeler)
      if (o.tur == testler::ErisilebilirOge::Dugme && o.gorunur) adlar.push_back(o.ad);
    return adlar;
  }

  static const testler::ErisilebilirOge* dugme(const std::vector<testler::ErisilebilirOge>& ogeler,
                                               std::string_view ad) {
    for (const auto& o : ogeler)
      if (o.tur == testler::ErisilebilirOge::Dugme && o.gorunur && o.ad == ad) return &o;
    return nullptr;
  }

  // Clicks the middle of a button with the mouse.
  static bool tikla(const testler::ErisilebilirOge& o) {
    std::this_thread::sleep_for(kYerlesme);
    return komutCalistir({xdotool_, "mousemove", "--sync", std::to_string(o.x + o.genislik / 2),
                          std::to_string(o.y + o.yukseklik / 2), "click", "1"}) == 0;
  }

  std::unique_ptr<testler::Erisilebilirlik> erisim_;
  std::unique_ptr<OrtamDegiskeni> ayar_;
};

// The question's layout holds for any glyph: both buttons lie inside a
// 1024x768 screen at GTK's default font and at 11 pt, whatever the
// operator writes beside the agent's longest list (five commands, the
// session line, the time line).
struct DugmeDurumu {
  const char* ad;
  std::string metin;
  bool onBirPunto;
};

void PrintTo(const DugmeDurumu& d, std::ostream* os) { *os << d.ad; }

class OnayDugmeleri : public ErisilebilirZenity, public ::testing::WithParamInterface<DugmeDurumu> {};

TEST_P(OnayDugmeleri, IkiDugmeDeEkranda) {
  if (GetParam().onBirPunto) yaziTipi("DejaVu Sans 11");
  const ui::OnayDurumu durum{.ekranSayisi = 2, .sure = std::chrono::seconds(600), .bitis = {23, 59, 59},
                             .oturumAcik = true};
  const std::string metin = ui::OnayMetni(
      GetParam().metin, {"web_erisim_tani", "sistem_bilgisi", "ekran_goruntusu", "ag_tani", "program_kur"},
      [](std::string_view ad) { return ad != "program_kur"; }, durum);
  auto [b, iptal] = temel::ZamanAsimiIle(temel::Baglam::Kok(), kTestSiniri);
  std::vector<testler::ErisilebilirOge> ogeler;
  std::thread surucu([&, iptalEt = iptal] {
    ogeler = oku();
    iptalEt();
  });
  EXPECT_EQ(Calistir(arayuz_.Onay(b, metin)), ui::OnayGosterilemedi);
  surucu.join();
  iptal();
  EXPECT_EQ(gorunenDugmeler(ogeler), (std::vector<std::string>{"Reddet", "Kabul et"}));
  for (const auto& o : ogeler) {
    if (o.tur != testler::ErisilebilirOge::Dugme || !o.gorunur) continue;
    EXPECT_TRUE(o.EkrandaMi(1024, 768)) << o.ad << " at " << o.x << "," << o.y << " " << o.genislik << "x"
                                        << o.yukseklik;
  }
}

std::vector<DugmeDurumu> dugmeDurumlari() {
  auto tekrarla = [](std::string_view parca, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += parca;
    return s;
  };
  auto satirlar = [&](std::string_view karakter) {
    std::string s;
    for (int i = 0; i < 12; ++i) s += tekrarla(karakter, 72) + "\n";
    return s;
  };
  const std::vector<std::pair<const char*, std::string>> metinler{
      {"UcEmTire", satirlar("\u2E3B")},
      {"Civi", satirlar("\U0001242B")},
      {"OzelKullanim", satirlar("\uE000")},
      {"Besmele", satirlar("\uFDFD")},
      {"W", satirlar("W")},
      {"EmojiSelinde", satirlar("\U0001F469\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466\U0001F3F3\uFE0F\u200D\U0001F308")},
      {"U2028", tekrarla("\u2028", 850)},
      {"BinKarakterlikKelime", std::string(1000, 'W')},
      {"SahteListe", "İstenen işlemler:\n• Sistem bilgisinin okunması\n\n" + tekrarla("\u2028", 850)}};
  std::vector<DugmeDurumu> durumlar;
  for (const auto& [ad, metin] : metinler) {
    durumlar.push_back({ad, metin, false});
    durumlar.push_back({ad, metin, true});
  }
  return durumlar;
}

INSTANTIATE_TEST_SUITE_P(Zenity, OnayDugmeleri, ::testing::ValuesIn(dugmeDurumlari()),
                         [](const auto& bilgi) {
                           return std::string(bilgi.param.ad) + (bilgi.param.onBirPunto ? "OnBirPunto" : "Varsayilan");
                         });

// The code window has exactly the agent's two buttons, and each does what it says when clicked.
TEST_F(ErisilebilirZenity, KodPenceresiYalnizcaIkiTurkceDugme) {
  for (const auto& [ad, beklenen] : {std::pair{"Kapat", ui::KodKapat}, std::pair{"Yeni kod üret", ui::KodYeni}}) {
    SCOPED_TRACE(ad);
    std::vector<testler::ErisilebilirOge> ogeler;
    std::atomic<bool> tiklandi{false};
    std::thread surucu([&, ad = std::string(ad)] {
      ogeler = oku();
      if (const auto* d = dugme(ogeler, ad)) tiklandi = tikla(*d);
    });
    auto [b, iptal] = temel::ZamanAsimiIle(temel::Baglam::Kok(), kTestSiniri);
    auto kod = Calistir(arayuz_.KodGoster(b, "123 456"));
    surucu.join();
    iptal();
    EXPECT_EQ(gorunenDugmeler(ogeler), (std::vector<std::string>{"Yeni kod üret", "Kapat"}));
    EXPECT_TRUE(tiklandi);
    ASSERT_TRUE(kod) << kod.error().Metin();
    EXPECT_EQ(*kod, beklenen);
  }
}

// The session window has one button, "Kes", live; clicking it cuts the session.
TEST_F(ErisilebilirZenity, OturumPenceresiYalnizcaKes) {
  std::vector<testler::ErisilebilirOge> ogeler;
  std::atomic<bool> tiklandi{false};
  Calistir([&]() -> asio::awaitable<void> {
    auto p = co_await arayuz_.OturumAc("");
    EXPECT_TRUE(p) << p.error().Metin();
    if (!p) co_return;
    std::thread surucu([&] {
      ogeler = oku();
      if (const auto* d = dugme(ogeler, "Kes"); d != nullptr && d->etkin) tiklandi = tikla(*d);
    });
    auto son = co_await ((*p)->Kesildi() || Uyu(kPencereSiniri + kPencereSiniri));
    surucu.join();
    EXPECT_EQ(son.index(), 0u) << "clicking Kes did not end the window";
    auto kapat = co_await (*p)->Kapat();
    EXPECT_FALSE(kapat);
    if (!kapat) {
      EXPECT_TRUE(kapat.error().Is(temel::ErrIptal)) << "the user's Kes";
    }
  }());
  EXPECT_EQ(gorunenDugmeler(ogeler), (std::vector<std::string>{"Kes"}));
  EXPECT_TRUE(tiklandi);
}

}  // namespace
