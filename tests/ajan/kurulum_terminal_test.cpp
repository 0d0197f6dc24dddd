// The installation key typed at a terminal is not shown, and the terminal's
// settings come back however the prompt ends. Runs on a pseudo-terminal.
#include "ajan/kurulum_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ortak/gecici_dizin.h"
#include "ortak/sahte_terminal.h"

namespace {

const std::string kIstem = "Kurulum anahtarı (yoksa boş bırakın): ";

using testler::SahteTerminal;

TEST(GizliGiris, YankiKapanirVeGeriGelir) {
  SahteTerminal t;
  ASSERT_TRUE(t.Hazir());
  const tcflag_t once = t.Yerel();
  ASSERT_TRUE(once & ECHO) << "a new terminal echoes";
  struct sigaction oncekiEylem {};
  ::sigaction(SIGTERM, nullptr, &oncekiEylem);
  {
    ajan::GizliGiris gizli(t.Uc());
    EXPECT_TRUE(gizli.Etkin());
    EXPECT_FALSE(t.Yerel() & ECHO);
    EXPECT_TRUE(t.Yerel() & ECHONL) << "Enter still moves to the next line";
    EXPECT_TRUE(t.Yerel() & ICANON);
  }
  EXPECT_EQ(t.Yerel(), once);
  struct sigaction sonrakiEylem {};
  ::sigaction(SIGTERM, nullptr, &sonrakiEylem);
  EXPECT_EQ(sonrakiEylem.sa_handler, oncekiEylem.sa_handler) << "the signal handler is put back";
}

TEST(GizliGiris, TerminalDegilseDokunmaz) {
  int boru[2];
  ASSERT_EQ(::pipe(boru), 0);
  {
    ajan::GizliGiris gizli(boru[0]);
    EXPECT_FALSE(gizli.Etkin());
  }
  ::close(boru[0]);
  ::close(boru[1]);
}

// uzak-destek --kur with the pseudo-terminal as its controlling terminal and
// all three standard streams.
class TerminaldeKurulum : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(terminal.Hazir());
    ASSERT_EQ(::mkdir(ev.c_str(), 0755), 0);
    once = terminal.Yerel();
  }
  // The agent's installation, or another program (a shell) with more variables.
  void baslat(std::vector<std::string> argv = {UZAK_DESTEK_YOLU, "--kur"}, std::vector<std::string> ekOrtam = {}) {
    std::vector<std::string> ortam = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "HOME=" + ev};
    ortam.insert(ortam.end(), ekOrtam.begin(), ekOrtam.end());
    ASSERT_TRUE(terminal.Baslat(std::move(argv), std::move(ortam)));
    pid = terminal.Pid();
  }

  bool bekle(const std::string& metin, std::size_t bas = 0) { return terminal.Bekle(metin, bas); }
  bool ayarBekle(const std::function<bool(tcflag_t)>& kosul) { return terminal.AyarBekle(kosul); }
  void yaz(const std::string& metin) { ASSERT_TRUE(terminal.Yaz(metin)); }
  int bitisDurumu() {
    pid = -1;
    return terminal.BitisDurumu();
  }

  SahteTerminal terminal;
  testler::GeciciDizin kok;
  std::string ev = kok / "ev";
  tcflag_t once = 0;
  pid_t pid = -1;
  std::string& cikti = terminal.cikti;
};

TEST_F(TerminaldeKurulum, YazilanAnahtarGorunmez) {
  baslat();
  ASSERT_TRUE(bekle(kIstem)) << cikti;
  EXPECT_FALSE(terminal.Yerel() & ECHO) << "echo is off while the key is typed";

  ASSERT_EQ(::write(terminal.Ana(), "gizli-kurum-anahtari\n", 21), 21);
  ASSERT_TRUE(bekle("Şimdi başlatmak için uygulamayı yeniden çalıştırın.")) << cikti;
  const int durum = bitisDurumu();
  ASSERT_TRUE(WIFEXITED(durum));
  EXPECT_EQ(WEXITSTATUS(durum), 0) << cikti;

  EXPECT_EQ(cikti.find("gizli-kurum-anahtari"), std::string::npos) << cikti;
  EXPECT_NE(cikti.find(kIstem + "\r\nKurulum tamamlandı.\r\n"), std::string::npos) << cikti;
  EXPECT_NE(cikti.find("kurumsal (kurulum anahtarı kaydedildi)"), std::string::npos) << cikti;
  EXPECT_EQ(testler::DosyaIcerigi(ev + "/.config/tervan-uzak/kurulum"), "gizli-kurum-anahtari");
  EXPECT_EQ(terminal.Yerel(), once) << "the terminal's settings are back";
}

TEST_F(TerminaldeKurulum, GirdiBitinceTerminalGeriGelir) {
  baslat();
  ASSERT_TRUE(bekle(kIstem)) << cikti;
  ASSERT_EQ(::write(terminal.Ana(), "\x04", 1), 1);  // Ctrl-D on an empty line
  const int durum = bitisDurumu();
  ASSERT_TRUE(WIFEXITED(durum));
  EXPECT_EQ(WEXITSTATUS(durum), 1);
  EXPECT_EQ(terminal.Yerel(), once);
}

TEST_F(TerminaldeKurulum, SinyaldeTerminalGeriGelir) {
  for (int sinyal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(::strsignal(sinyal));
    cikti.clear();
    baslat();
    ASSERT_TRUE(bekle(kIstem)) << cikti;
    ASSERT_FALSE(terminal.Yerel() & ECHO);
    ASSERT_EQ(::kill(pid, sinyal), 0);
    const int durum = bitisDurumu();
    ASSERT_TRUE(WIFSIGNALED(durum)) << "the signal still ends the process";
    EXPECT_EQ(WTERMSIG(durum), sinyal);
    EXPECT_EQ(terminal.Yerel(), once);
  }
}

// The prompt's own settings: lines as usual, nothing echoed. A shell's line
// editor turns canonical mode off instead, and a shell hands a job the
// terminal with echo on.
bool Gizli(tcflag_t yerel) { return (yerel & ICANON) != 0 && (yerel & ECHO) == 0; }
bool SatirDuzenleyici(tcflag_t yerel) { return (yerel & ICANON) == 0; }

// Ctrl-Z at the prompt and fg in a real interactive shell with job control:
// the shell gives the terminal back with echo on, and the rest of the key
// must still not be shown.
TEST_F(TerminaldeKurulum, DurdurupSurdurunceYankiKapaliKalir) {
  const std::string istem = "kabuk-istemi$ ";
  baslat({"/bin/bash", "--norc", "--noprofile", "-i"}, {"PS1=" + istem, "TERM=dumb", "HISTFILE="});
  ASSERT_TRUE(bekle(istem)) << cikti;
  yaz(std::string(UZAK_DESTEK_YOLU) + " --kur\n");
  ASSERT_TRUE(bekle(kIstem)) << cikti;
  ASSERT_TRUE(ayarBekle(Gizli)) << cikti;

  // Typed and then stopped: the terminal drops the unfinished line.
  yaz("birinci-parca");
  yaz("\x1a");
  ASSERT_TRUE(bekle("Stopped")) << cikti;
  const std::size_t durdu = cikti.find("Stopped");
  ASSERT_TRUE(bekle(istem, durdu)) << cikti;
  ASSERT_TRUE(ayarBekle(SatirDuzenleyici)) << "the shell's line editor has the terminal";

  yaz("fg\n");
  EXPECT_TRUE(ayarBekle(Gizli)) << "echo is off again once the prompt goes on";
  yaz("ikinci-parca\n");
  ASSERT_TRUE(bekle("Şimdi başlatmak için uygulamayı yeniden çalıştırın.")) << cikti;

  EXPECT_EQ(cikti.find("ikinci-parca"), std::string::npos) << cikti;
  EXPECT_EQ(cikti.find("birinci-parca"), std::string::npos) << cikti;
  EXPECT_TRUE(testler::DosyaIcerigi(ev + "/.config/tervan-uzak/kurulum").ends_with("ikinci-parca"));
}

}  // namespace
