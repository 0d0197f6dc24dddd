// The real zenity under Xvfb, driven with xdotool the way a person would:
// one test per dialog kind. Skips only where no display server can start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <cstring>
#include <memory>

#include "ui/sanal_ekran.h"
#include "ui/surec.h"
#include "ui/ui_yardimci.h"
#include "ui/zenity_arayuz.h"

extern char** environ;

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
    ekran_ = SanalEkran::Baslat(ui::ic::CalistirilabilirBul("Xvfb"), neden_);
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
    ortam_.push_back(std::make_unique<OrtamDegiskeni>("DISPLAY", ekran_->Ekran()));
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

  static inline std::unique_ptr<SanalEkran> ekran_;
  static inline std::string neden_;
  static inline std::string xdotool_;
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
                             // "Kapat" has the focus; "Yeni kod üret" is two buttons back
                             TusDurumu{
                                 "KodYeni", Tur::Kod, {"shift+Tab", "shift+Tab", "Return"}, ui::KodYeni},
                             TusDurumu{"KodKapat", Tur::Kod, {"Return"}, ui::KodKapat},
                             TusDurumu{"KodEscape", Tur::Kod, {"Escape"}, ui::KodSecimYok}),
                         [](const auto& bilgi) { return std::string(bilgi.param.ad); });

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

}  // namespace
