// Programs the tests start beside themselves: helpers run to their end
// (xrandr, xdotool, xauth), and servers that announce themselves on a
// descriptor (Xvfb -displayfd, dbus-daemon --print-address), ended and
// reaped when the value goes. Every child has /dev/null for its standard
// streams and this process's environment, plus what the test adds.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testler {

// Generous: a loaded machine may take seconds to start a server.
inline constexpr auto kCocukAcilisSiniri = std::chrono::seconds(30);
// How long a child may take to end after SIGTERM, and a helper to run.
inline constexpr auto kCocukSiniri = std::chrono::seconds(20);
inline constexpr auto kCocukYoklamasi = std::chrono::milliseconds(20);

// The full path of a program on the search path, or empty.
inline std::string programBul(const std::string& ad) {
  const char* yol = std::getenv("PATH");
  std::string p = yol != nullptr ? yol : "/usr/bin:/bin";
  std::size_t bas = 0;
  while (bas <= p.size()) {
    const std::size_t son = std::min(p.find(':', bas), p.size());
    const std::string aday = p.substr(bas, son - bas) + "/" + ad;
    if (::access(aday.c_str(), X_OK) == 0) return aday;
    bas = son + 1;
  }
  return {};
}

class Cocuk {
 public:
  // Starts `argv` (its first element a full path) with `ortam` ("AD=deger")
  // added to the environment. With `duyuru`, the child gets a pipe whose
  // descriptor number replaces `{fd}` in the arguments, and the start waits
  // (kCocukAcilisSiniri) for the first line written there, which lands in
  // `*duyuru`. Null when it cannot start or says nothing; `neden` then
  // tells why the start failed, if it did.
  static std::unique_ptr<Cocuk> Baslat(std::vector<std::string> argv, std::string* duyuru = nullptr,
                                       const std::vector<std::string>& ortam = {},
                                       std::string* neden = nullptr) {
    int boru[2] = {-1, -1};
    if (duyuru != nullptr && ::pipe2(boru, O_CLOEXEC) != 0) {
      if (neden != nullptr) *neden = "pipe2 başarısız";
      return nullptr;
    }
    const int hedef = duyuru != nullptr ? std::max(boru[0], boru[1]) + 1 : -1;
    for (auto& a : argv) {
      if (const auto i = a.find("{fd}"); i != std::string::npos) a.replace(i, 4, std::to_string(hedef));
    }
    std::vector<char*> av;
    for (auto& a : argv) av.push_back(a.data());
    av.push_back(nullptr);
    std::vector<std::string> ortamMetni;
    for (char** e = environ; *e != nullptr; ++e) ortamMetni.emplace_back(*e);
    for (const auto& e : ortam) ortamMetni.push_back(e);
    std::vector<char*> ev;
    for (auto& e : ortamMetni) ev.push_back(e.data());
    ev.push_back(nullptr);
    posix_spawn_file_actions_t eylem;
    posix_spawn_file_actions_init(&eylem);
    posix_spawn_file_actions_addopen(&eylem, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&eylem, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&eylem, 2, "/dev/null", O_WRONLY, 0);
    if (duyuru != nullptr) posix_spawn_file_actions_adddup2(&eylem, boru[1], hedef);
    pid_t pid = -1;
    const int hata = argv.empty() ? ENOENT : posix_spawn(&pid, av[0], &eylem, nullptr, av.data(), ev.data());
    posix_spawn_file_actions_destroy(&eylem);
    if (duyuru != nullptr) ::close(boru[1]);
    if (hata != 0) {
      if (duyuru != nullptr) ::close(boru[0]);
      if (neden != nullptr) {
        *neden =
            (argv.empty() ? std::string("program") : std::filesystem::path(argv[0]).filename().string()) +
            " başlatılamadı: " + std::strerror(hata);
      }
      return nullptr;
    }
    auto c = std::unique_ptr<Cocuk>(new Cocuk(pid));
    if (duyuru == nullptr) return c;
    std::string& satir = *duyuru;
    const auto son = std::chrono::steady_clock::now() + kCocukAcilisSiniri;
    while (satir.find('\n') == std::string::npos && std::chrono::steady_clock::now() < son) {
      pollfd p{boru[0], POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(kCocukYoklamasi.count())) <= 0) continue;
      char tampon[256];
      const ssize_t n = ::read(boru[0], tampon, sizeof tampon);
      if (n <= 0) break;  // it ended without a word
      satir.append(tampon, static_cast<std::size_t>(n));
    }
    ::close(boru[0]);
    if (satir.find('\n') == std::string::npos) return nullptr;
    satir.resize(satir.find('\n'));
    return c;
  }

  Cocuk(const Cocuk&) = delete;
  Cocuk& operator=(const Cocuk&) = delete;
  ~Cocuk() { Bitir(); }

  // Sends `sinyal` to the child (SIGSTOP, SIGCONT in the tests).
  void Sinyal(int sinyal) {
    if (pid_ > 0) ::kill(pid_, sinyal);
  }

  // Waits up to `sinir` for the child's end and reaps it: its exit status,
  // -1 when a signal ended it, nothing while it still runs.
  std::optional<int> Bekle(std::chrono::steady_clock::duration sinir) {
    if (pid_ <= 0) return -1;
    const auto son = std::chrono::steady_clock::now() + sinir;
    int durum = 0;
    while (::waitpid(pid_, &durum, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > son) return std::nullopt;
      std::this_thread::sleep_for(kCocukYoklamasi);
    }
    pid_ = -1;
    return WIFEXITED(durum) ? WEXITSTATUS(durum) : -1;
  }

  // Kills the child at once and reaps it.
  void Oldur() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // Ends the child (SIGTERM, SIGKILL past kCocukSiniri) and reaps it; a
  // stopped child is woken for it.
  void Bitir() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::kill(pid_, SIGCONT);
    if (!Bekle(kCocukSiniri)) Oldur();
  }

 private:
  explicit Cocuk(pid_t pid) : pid_(pid) {}
  pid_t pid_;
};

// Runs a program to its end, killing it at `sinir`; its exit status, or -1
// when it could not start or had to be killed.
inline int komutCalistir(const std::vector<std::string>& argv,
                         std::chrono::steady_clock::duration sinir = kCocukSiniri,
                         const std::vector<std::string>& ortam = {}) {
  auto c = Cocuk::Baslat(argv, nullptr, ortam);
  if (!c) return -1;
  const auto durum = c->Bekle(sinir);
  if (!durum) {
    c->Oldur();
    return -1;
  }
  return *durum;
}

}  // namespace testler
