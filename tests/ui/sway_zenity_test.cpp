// The consent question on a real Wayland desktop: zenity drawn natively by
// sway (GDK_BACKEND=wayland, no X server), its window read from sway's tree
// and closed by sway as the person would, which is a refusal.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "ortak/sway_oturumu.h"
#include "ui/surec.h"
#include "ui/ui_yardimci.h"
#include "ui/zenity_arayuz.h"

namespace {

using namespace uitest;
using Saat = std::chrono::steady_clock;

// Half of kTestSiniri, so the driver thread stops looking for the window before the question
// itself times out.
constexpr auto kPencereSiniri = std::chrono::seconds(30);

class SwayZenityTest : public SizintisizTest {
 protected:
  // One sway session serves the whole suite. It starts before the first SetUp, so the leak check
  // already counts it among the children that were there. A failed start leaves its reason in
  // neden_ for SetUp to report.
  static void SetUpTestSuite() { oturum_ = testler::SwayOturumu::Baslat({}, &neden_); }
  static void TearDownTestSuite() { oturum_.reset(); }

  void SetUp() override {
    // The base records the children and descriptors first, so whatever a test adds later is
    // measured against that state.
    SizintisizTest::SetUp();
    ASSERT_TRUE(oturum_) << neden_;
    const std::string zenity = ui::ic::CalistirilabilirBul("zenity");
    ASSERT_FALSE(zenity.empty()) << "zenity kurulu değil (scripts/bagimliliklar.sh)";
    // PATH is narrowed to a directory holding only this link, so no other dialog program can be
    // chosen. The lookup of zenity has to come before that.
    std::filesystem::create_symlink(zenity, dizin_.Yol() / "zenity");
    ortam_.push_back(std::make_unique<OrtamDegiskeni>("PATH", dizin_.Yol().string()));
    ortam_.push_back(std::make_unique<OrtamDegiskeni>("XDG_RUNTIME_DIR", oturum_->Dizin()));
    ortam_.push_back(std::make_unique<OrtamDegiskeni>("WAYLAND_DISPLAY", oturum_->Wayland()));
    ortam_.push_back(std::make_unique<OrtamDegiskeni>("GDK_BACKEND", "wayland"));
    ortam_.push_back(std::make_unique<OrtamDegiskeni>("NO_AT_BRIDGE", "1"));
    ::unsetenv("DISPLAY");
  }
  void TearDown() override {
    // The settings are dropped before the base class compares children and descriptors.
    ortam_.clear();
    SizintisizTest::TearDown();
  }

  // Waits until sway's tree holds our window.
  static bool pencereGorundu() {
    const auto son = Saat::now() + kPencereSiniri;
    while (Saat::now() < son) {
      // A plain text search in the JSON tree, so it depends on the exact spacing after "name": as
      // well as on the window title.
      if (oturum_->Swaymsg({"-t", "get_tree"}).find("\"name\": \"Tervan uzak destek\"") != std::string::npos) {
        return true;
      }
      std::this_thread::sleep_for(kYoklamaAraligi);
    }
    return false;
  }

  static inline std::unique_ptr<testler::SwayOturumu> oturum_;
  static inline std::string neden_;
  GeciciDizin dizin_;
  std::vector<std::unique_ptr<OrtamDegiskeni>> ortam_;
  // Declared before arayuz_, which is built from it: members are constructed in declaration order.
  ui::ProgramSecimi secim_;
  ui::ZenityArayuz arayuz_{secim_};
};

TEST_F(SwayZenityTest, OnaySorusuWaylandPenceresindeKapatmakReddeder) {
  std::atomic<bool> goruldu{false}, kapatildi{false};
  // The driver needs its own thread because Calistir blocks this one until the dialog has ended.
  // The flags are read only after the join.
  std::thread surucu([&] {
    goruldu = pencereGorundu();
    if (goruldu) kapatildi = !oturum_->Swaymsg({"[title=\"^Tervan uzak destek$\"]", "kill"}).empty();
  });
  auto [b, iptal] = temel::ZamanAsimiIle(temel::Baglam::Kok(), kTestSiniri);
  const int sonuc = Calistir(arayuz_.Onay(b, "Destek ekibi ekranınızı görmek istiyor."));
  surucu.join();
  EXPECT_TRUE(goruldu) << "pencere sway'in ağacında görünmedi";
  EXPECT_TRUE(kapatildi);
  EXPECT_EQ(sonuc, ui::OnayRed);
  iptal();
}

}  // namespace
