// A pseudo-terminal for tests of what a user sees at a terminal: the master
// end for the test, the slave end kept open to read its settings, a program
// started with the slave as its controlling terminal and all three standard
// streams, and waits (bounded) for output or for terminal settings.
#pragma once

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

namespace testler {

class SahteTerminal {
 public:
  static constexpr auto kBeklemeSiniri = std::chrono::seconds(30);

  SahteTerminal() {
    ana_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ana_ < 0 || ::grantpt(ana_) != 0 || ::unlockpt(ana_) != 0) return;
    char ad[128];
    if (::ptsname_r(ana_, ad, sizeof ad) != 0) return;
    ad_ = ad;
    uc_ = ::open(ad, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~SahteTerminal() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (uc_ >= 0) ::close(uc_);
    if (ana_ >= 0) ::close(ana_);
  }
  SahteTerminal(const SahteTerminal&) = delete;
  SahteTerminal& operator=(const SahteTerminal&) = delete;

  bool Hazir() const { return ana_ >= 0 && uc_ >= 0; }
  int Ana() const { return ana_; }
  int Uc() const { return uc_; }
  const std::string& Ad() const { return ad_; }
  pid_t Pid() const { return pid_; }
  // Everything the terminal has shown so far (as far as read by the waits).
  std::string cikti;

  tcflag_t Yerel() const {
    struct termios t {};
    ::tcgetattr(uc_, &t);
    return t.c_lflag;
  }

  // Starts `argv` in a session of its own on this terminal, with the given
  // environment and the sanitizers' settings of ours; false when it could not.
  bool Baslat(std::vector<std::string> argv, std::vector<std::string> ortam) {
    for (const char* ad : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
      if (const char* d = std::getenv(ad)) ortam.push_back(std::string(ad) + "=" + d);
    }
    std::vector<char*> argp, envp;
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : ortam) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* ucAdi = ad_.c_str();

    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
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
    return true;
  }

  // Reads the output until `metin` has appeared at or after `bas` (or time is up).
  bool Bekle(const std::string& metin, std::size_t bas = 0) {
    return okuyarakBekle([&] { return cikti.find(metin, bas) != std::string::npos; });
  }

  // Reads the output until one of `metinler` has appeared at or after `bas`.
  bool BiriniBekle(const std::vector<std::string>& metinler, std::size_t bas = 0) {
    return okuyarakBekle([&] {
      for (const auto& m : metinler) {
        if (cikti.find(m, bas) != std::string::npos) return true;
      }
      return false;
    });
  }

  // Reads the output until the settings satisfy `kosul` (or time is up).
  bool AyarBekle(const std::function<bool(tcflag_t)>& kosul) {
    return okuyarakBekle([&] { return kosul(Yerel()); });
  }

  bool Yaz(const std::string& metin) {
    return ::write(ana_, metin.data(), metin.size()) == static_cast<ssize_t>(metin.size());
  }

  // Waits for the program's end; its wait status, -1 when none.
  int BitisDurumu() {
    int durum = 0;
    const pid_t p = ::waitpid(pid_, &durum, 0);
    pid_ = -1;
    return p > 0 ? durum : -1;
  }

 private:
  static constexpr int kYoklamaMs = 50;

  bool okuyarakBekle(const std::function<bool()>& tamam) {
    const auto son = std::chrono::steady_clock::now() + kBeklemeSiniri;
    while (!tamam()) {
      if (std::chrono::steady_clock::now() >= son) return false;
      struct pollfd p {ana_, POLLIN, 0};
      if (::poll(&p, 1, kYoklamaMs) <= 0) continue;
      char tampon[4096];
      const ssize_t n = ::read(ana_, tampon, sizeof tampon);
      if (n > 0) cikti.append(tampon, static_cast<std::size_t>(n));
    }
    return true;
  }

  int ana_ = -1;
  int uc_ = -1;
  pid_t pid_ = -1;
  std::string ad_;
};

}  // namespace testler
