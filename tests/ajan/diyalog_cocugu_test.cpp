// The real agent with its code window open (a fake dialog program that
// stays up): the window goes with an agent killed outright, and a Ctrl-C at
// the agent's terminal reaches the agent alone.
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ajan/test_sureci.h"
#include "gelistirme_relay/relay/relay_sunucu.h"
#include "ortak/gecici_dizin.h"
#include "ortak/gelistirme_relay.h"
#include "temel/gunlukcu.h"
#include "ui/ui_yardimci.h"

namespace {

using namespace std::chrono_literals;
using Saat = std::chrono::steady_clock;

class DiyalogCocugu : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = testyardim::GelistirmeRelayBaslat({.Host = "127.0.0.1", .AlinanSiniri = 64});
    ASSERT_TRUE(r) << r.error().Metin();
    relay = std::move(*r);
    sahte.Asili();  // the code window stays open
    sahte.Yokla();  // and says which process it is
  }

  std::unique_ptr<testler::TestSureci> baslat(bool kendiGrubu) {
    std::filesystem::remove(sahte.Dizin() / "grup");
    testler::SurecAyari ayar;
    ayar.ortam = {"HOME=" + ev.yol(), "XDG_RUNTIME_DIR=" + ev.yol(), "UZAK_GELISTIRME=1",
                  "PATH=" + sahte.Dizin().string(), std::string("DISPLAY=") + uitest::kSahteEkran};
    ayar.ciktiDizini = ciktilar.yol();
    ayar.kendiGrubu = kendiGrubu;
    return std::make_unique<testler::TestSureci>(UZAK_DESTEK_YOLU, std::vector<std::string>{"--relay", relay->Adres()},
                                                 ayar);
  }

  // The pid of the open code window, once it is open; 0 if it never opened.
  pid_t pencereBekle() const {
    const auto son = Saat::now() + testler::kSurecBeklemesi;
    while (Saat::now() < son) {
      std::istringstream g(sahte.Dosya("grup"));
      pid_t pid = 0;
      if (g >> pid && pid > 0) return pid;
      std::this_thread::sleep_for(testler::kSurecYoklamasi);
    }
    return 0;
  }

  // True while the process exists and has not ended (a zombie has ended).
  static bool yasiyor(pid_t pid) {
    auto stat = uitest::DosyaOku("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return false;
    const auto kapa = stat->rfind(')');
    return kapa != std::string::npos && kapa + 2 < stat->size() && (*stat)[kapa + 2] != 'Z';
  }

  std::unique_ptr<gelistirme::RelaySunucu> relay;
  testler::GeciciDizin ev;
  testler::GeciciDizin ciktilar;
  uitest::SahteDiyalog sahte{"zenity"};
};

TEST_F(DiyalogCocugu, SIGKILLIlePencereGider) {
  auto ajan = baslat(false);
  const pid_t pencere = pencereBekle();
  ASSERT_GT(pencere, 0) << ajan->Hata();
  ASSERT_TRUE(yasiyor(pencere));
  ajan->Sinyal(SIGKILL);
  const auto oldu = Saat::now();
  while (yasiyor(pencere) && Saat::now() - oldu < 5s) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(yasiyor(pencere)) << "the code window outlived the agent";
  EXPECT_LT(Saat::now() - oldu, 1s);
  if (yasiyor(pencere)) ::kill(pencere, SIGKILL);
  (void)ajan->Bitir();
}

// A terminal's Ctrl-C goes to its foreground process group: the agent's,
// never its dialog's. The run ends normally, with nothing but its ordinary lines.
TEST_F(DiyalogCocugu, CtrlCYalnizcaAjana) {
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    auto ajan = baslat(true);
    const pid_t pencere = pencereBekle();
    ASSERT_GT(pencere, 0) << ajan->Hata();
    ASSERT_EQ(::kill(-ajan->pid(), SIGINT), 0);
    const auto s = ajan->Bitir();
    EXPECT_EQ(s.durum, 0) << s.hata;
    std::vector<std::string> mesajlar;
    std::istringstream satirlar(s.hata);
    for (std::string satir; std::getline(satirlar, satir);) {
      const auto p = satir.find(" msg=");
      EXPECT_NE(satir.find(" level=INFO "), std::string::npos) << satir;
      if (p == std::string::npos) continue;
      auto msg = satir.substr(p + 5);
      mesajlar.push_back(msg.substr(0, msg.find(msg.starts_with('"') ? "\" " : " ")));
    }
    ASSERT_FALSE(mesajlar.empty());
    EXPECT_EQ(mesajlar.front(), "başlatılıyor") << s.hata;
    EXPECT_EQ(mesajlar.back(), "kapatılıyor") << s.hata;
    EXPECT_EQ(mesajlar.size(), 3u) << "start, registration and shutdown only:\n" << s.hata;
    EXPECT_THAT(s.hata, ::testing::Not(::testing::HasSubstr("kod penceresi gösterilemedi")));
    EXPECT_FALSE(yasiyor(pencere));
  }
}

}  // namespace
