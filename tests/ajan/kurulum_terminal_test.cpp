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

namespace {

constexpr auto kBeklemeSiniri = std::chrono::seconds(30);
constexpr int kYoklamaMs = 50;
const std::string kIstem = "Kurulum anahtarı (yoksa boş bırakın): ";

// A pseudo-terminal: the master end for the test, the slave end kept open to
// read its settings.
class SahteTerminal {
 public:
  SahteTerminal() {
    ana_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ana_ < 0 || ::grantpt(ana_) != 0 || ::unlockpt(ana_) != 0) return;
    char ad[128];
    if (::ptsname_r(ana_, ad, sizeof ad) != 0) return;
    ad_ = ad;
    uc_ = ::open(ad, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~SahteTerminal() {
    if (uc_ >= 0) ::close(uc_);
    if (ana_ >= 0) ::close(ana_);
  }
  SahteTerminal(const SahteTerminal&) = delete;
  SahteTerminal& operator=(const SahteTerminal&) = delete;

  bool Hazir() const { return ana_ >= 0 && uc_ >= 0; }
  int Ana() const { return ana_; }
  int Uc() const { return uc_; }
  const std::string& Ad() const { return ad_; }

  tcflag_t Yerel() const {
    struct termios t {};
    ::tcgetattr(uc_, &t);
    return t.c_lflag;
  }

 private:
  int ana_ = -1;
  int uc_ = -1;
  std::string ad_;
};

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
  void TearDown() override {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // The agent's installation, or another program (a shell) with more variables.
  void baslat(std::vector<std::string> argv = {UZAK_DESTEK_YOLU, "--kur"}, std::vector<std::string> ekOrtam = {}) {
    std::vector<std::string> ortam = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "HOME=" + ev};
    ortam.insert(ortam.end(), ekOrtam.begin(), ekOrtam.end());
    for (const char* ad : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
      if (const char* d = std::getenv(ad)) ortam.push_back(std::string(ad) + "=" + d);
    }
    std::vector<char*> argp, envp;
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : ortam) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* ucAdi = terminal.Ad().c_str();

    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Only async-signal-safe calls here.
      ::setsid();
      const int fd = ::open(ucAdi, O_RDWR);  // becomes the controlling terminal
      if (fd < 0) ::_exit(126);
      ::dup2(fd, 0);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      const struct rlimit cekirdekYok {0, 0};
      ::setrlimit(RLIMIT_CORE, &cekirdekYok);  // SIGQUIT must not leave a core file
      ::execve(argp[0], argp.data(), envp.data());
      ::_exit(127);
    }
  }

  // Reads the terminal's output until `metin` has appeared at or after
  // `bas` (or time is up).
  bool bekle(const std::string& metin, std::size_t bas = 0) {
    const auto son = std::chrono::steady_clock::now() + kBeklemeSiniri;
    while (cikti.find(metin, bas) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= son) return false;
      struct pollfd p {terminal.Ana(), POLLIN, 0};
      if (::poll(&p, 1, kYoklamaMs) <= 0) continue;
      char tampon[4096];
      const ssize_t n = ::read(terminal.Ana(), tampon, sizeof tampon);
      if (n > 0) cikti.append(tampon, static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads the terminal's output until its settings satisfy `kosul` (or time is up).
  bool ayarBekle(const std::function<bool(tcflag_t)>& kosul) {
    const auto son = std::chrono::steady_clock::now() + kBeklemeSiniri;
    while (!kosul(terminal.Yerel())) {
      if (std::chrono::steady_clock::now() >= son) return false;
      struct pollfd p {terminal.Ana(), POLLIN, 0};
      if (::poll(&p, 1, kYoklamaMs) <= 0) continue;
      char tampon[4096];
      const ssize_t n = ::read(terminal.Ana(), tampon, sizeof tampon);
      if (n > 0) cikti.append(tampon, static_cast<std::size_t>(n));
    }
    return true;
  }

  void yaz(const std::string& metin) {
    ASSERT_EQ(::write(terminal.Ana(), metin.data(), metin.size()), static_cast<ssize_t>(metin.size()));
  }

  int bitisDurumu() {
    int durum = 0;
    const pid_t p = ::waitpid(pid, &durum, 0);
    pid = -1;
    return p > 0 ? durum : -1;
  }

  SahteTerminal terminal;
  testler::GeciciDizin kok;
  std::string ev = kok / "ev";
  tcflag_t once = 0;
  pid_t pid = -1;
  std::string cikti;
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
