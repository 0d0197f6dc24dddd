// The real client with a real X server (Xvfb) for its screenshots and the
// stand-in dialog program for its windows: the frame of every test that
// runs a whole session against a relay, whichever relay that is. The
// relay is the test's own: it hands its address to `IstemciBaslat`.
// TearDown stops the client and checks that no dialog and no child process
// outlived the run.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "baglanti/istemci.h"
#include "baglanti/istemci_yardimci.h"
#include "baglanti/test_sunucu.h"
#include "komut/ekran_yardimci.h"
#include "ortak/gecici_dizin.h"
#include "ortak/sahte_diyalog.h"
#include "ui/ui_yardimci.h"
#include "ui/zenity_arayuz.h"

namespace testyardim {

class EkranliIstemci : public testing::Test {
 protected:
  // For what should come within a few seconds, on a loaded machine too.
  static constexpr std::chrono::seconds kSinir{30};

  // `ekran` is made by the caller before this fixture's members, so before
  // the stand-in dialog takes the search path over (Xvfb and xrandr are
  // found through it).
  explicit EkranliIstemci(std::unique_ptr<ekrantest::SanalEkran> ekranIle) : ekran(std::move(ekranIle)) {}

  void SetUp() override {
    ASSERT_TRUE(ekran) << "Xvfb başlatılamadı (scripts/bagimliliklar.sh: xvfb, x11-xserver-utils)";
    ::signal(SIGPIPE, SIG_IGN);
    cocuklar_ = uitest::Cocuklar();
    diyalog.Kur();
  }

  void TearDown() override {
    if (calisan) calisan->Durdur();
    EXPECT_TRUE(testler::TureGoreSahteDiyalog::Bekle([&] { return diyalog.Acik() == 0; }, kSinir))
        << "a dialog outlived the run";
    EXPECT_EQ(uitest::Cocuklar(), cocuklar_) << "a child process outlived the run";
  }

  // Starts the client against `relayAdresi`, announcing `yetenekler`, with
  // dialogs through the stand-in.
  void IstemciBaslat(const std::string& relayAdresi, std::vector<std::string> yetenekler) {
    auto y = TestYapilandirmasi(relayAdresi, dizin.yol(), gunluk);
    y.Yetenekler = std::move(yetenekler);
    y.UI = true;
    y.Arayuz = std::make_shared<ui::ZenityArayuz>(secim);
    istemci = baglanti::Istemci::Yeni(y);
    calisan = std::make_unique<CalisanIstemci>(istemci);
  }

  const TestSertifikalari& sert = TestSertifikalari::Hazirla();
  std::unique_ptr<ekrantest::SanalEkran> ekran;
  testler::GeciciDizin dizin;
  GunlukKaydi gunluk;
  testler::TureGoreSahteDiyalog diyalog;
  // The screenshot reads the display named here; the stand-in dialog needs none of its own.
  uitest::OrtamDegiskeni ekranAdi{"DISPLAY", ekran ? ekran->Ad() : std::string(":0")};
  uitest::OrtamDegiskeni oturumTuru{"XDG_SESSION_TYPE", "x11"};
  ui::ProgramSecimi secim;
  std::shared_ptr<baglanti::Istemci> istemci;
  std::unique_ptr<CalisanIstemci> calisan;

 private:
  std::vector<pid_t> cocuklar_;
};

}  // namespace testyardim
