// An Xvfb display server for tests with real windows, and running a helper
// program (xdotool) to its end.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ui/ui_yardimci.h"

extern char** environ;

namespace uitest {

// Generous bounds: a display server and its windows may take seconds on a busy machine.
inline constexpr auto kEkranAcilisSiniri = std::chrono::seconds(30);
inline constexpr auto kKomutSiniri = std::chrono::seconds(10);

// Runs a program to its end with no input or output, killing it at `sinir`;
// its exit status, or -1 when it could not run or had to be killed.
inline int komutCalistir(const std::vector<std::string>& argumanlar, std::chrono::steady_clock::duration sinir = kKomutSiniri) {
  std::vector<char*> argv;
  for (const auto& a : argumanlar) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t eylemler;
  posix_spawn_file_actions_init(&eylemler);
  posix_spawn_file_actions_addopen(&eylemler, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&eylemler, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&eylemler, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int hata = posix_spawn(&pid, argv[0], &eylemler, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&eylemler);
  if (hata != 0) return -1;
  const auto son = std::chrono::steady_clock::now() + sinir;
  int durum = 0;
  while (::waitpid(pid, &durum, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > son) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &durum, 0);
      return -1;
    }
    std::this_thread::sleep_for(kYoklamaAraligi);
  }
  return WIFEXITED(durum) ? WEXITSTATUS(durum) : -1;
}

// An Xvfb server on a display number it picks itself, ended with the value.
class SanalEkran {
 public:
  // Starts the server; nothing, with the reason in `neden`, when it cannot.
  static std::unique_ptr<SanalEkran> Baslat(const std::string& xvfb, std::string& neden) {
    if (xvfb.empty()) {
      neden = "Xvfb kurulu değil";
      return nullptr;
    }
    int boru[2];
    if (::pipe2(boru, O_CLOEXEC) != 0) {
      neden = "pipe2 başarısız";
      return nullptr;
    }
    // The server writes its display number to this descriptor once it accepts clients.
    const int hedef = std::max(boru[0], boru[1]) + 1;
    const std::string hedefMetni = std::to_string(hedef);
    std::vector<std::string> argumanlar{xvfb,  "-displayfd", hedefMetni, "-nolisten",
                                        "tcp", "-screen",    "0",        "1024x768x24"};
    std::vector<char*> argv;
    for (auto& a : argumanlar) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t eylemler;
    posix_spawn_file_actions_init(&eylemler);
    posix_spawn_file_actions_addopen(&eylemler, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&eylemler, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&eylemler, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&eylemler, boru[1], hedef);
    pid_t pid = -1;
    const int hata = posix_spawn(&pid, argv[0], &eylemler, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&eylemler);
    ::close(boru[1]);
    if (hata != 0) {
      ::close(boru[0]);
      neden = std::string("Xvfb başlatılamadı: ") + std::strerror(hata);
      return nullptr;
    }
    auto ekran = std::unique_ptr<SanalEkran>(new SanalEkran(pid));
    std::string okunan;
    const auto son = std::chrono::steady_clock::now() + kEkranAcilisSiniri;
    while (okunan.find('\n') == std::string::npos && std::chrono::steady_clock::now() < son) {
      pollfd p{boru[0], POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kYoklamaAraligi).count())) <= 0) continue;
      char tampon[32];
      const ssize_t n = ::read(boru[0], tampon, sizeof tampon);
      if (n <= 0) break;  // the server ended without a display
      okunan.append(tampon, static_cast<std::size_t>(n));
    }
    ::close(boru[0]);
    if (okunan.empty() || okunan.find_first_not_of("0123456789\n") != std::string::npos) {
      neden = "Xvfb ekran numarası vermedi";
      return nullptr;
    }
    ekran->ekran_ = ":" + okunan.substr(0, okunan.find('\n'));
    return ekran;
  }

  SanalEkran(const SanalEkran&) = delete;
  SanalEkran& operator=(const SanalEkran&) = delete;
  ~SanalEkran() {
    ::kill(pid_, SIGTERM);
    const auto son = std::chrono::steady_clock::now() + kKomutSiniri;
    int durum = 0;
    while (::waitpid(pid_, &durum, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > son) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &durum, 0);
        return;
      }
      std::this_thread::sleep_for(kYoklamaAraligi);
    }
  }

  const std::string& Ekran() const { return ekran_; }

 private:
  explicit SanalEkran(pid_t pid) : pid_(pid) {}
  pid_t pid_;
  std::string ekran_;
};

}  // namespace uitest
