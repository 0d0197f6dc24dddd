// A listener on an X display's socket that is not an X server of its own:
// one that refuses the first connection and then accepts but never answers,
// or one that passes everything on to a real server (Xvfb) and holds each of
// the server's replies back for a while. It claims a free display number by
// its lock file and listens on the abstract socket name, which clients try
// first.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testler {

class XDinleyici {
 public:
  using Saat = std::chrono::steady_clock;

  // Refuses the first client's setup, then accepts and stays silent.
  static constexpr struct ReddetSonraSus {
  } kReddetSonraSus{};

  explicit XDinleyici(ReddetSonraSus) { baslat(); }
  // Passes on to the display `hedef` (":N"), each reply of the server held back by `gecikme`.
  XDinleyici(const std::string& hedef, Saat::duration gecikme) : hedef_(hedef.substr(1)), gecikme_(gecikme) {
    baslat();
  }
  ~XDinleyici() {
    dur_ = true;
    if (is_.joinable()) is_.join();
    if (dinleyen_ >= 0) ::close(dinleyen_);
    if (!kilitDosyasi_.empty()) ::unlink(kilitDosyasi_.c_str());
    for (auto& b : baglantilar_) {
      ::close(b.istemci);
      if (b.sunucu >= 0) ::close(b.sunucu);
    }
  }
  XDinleyici(const XDinleyici&) = delete;
  XDinleyici& operator=(const XDinleyici&) = delete;

  bool Hazir() const { return dinleyen_ >= 0; }
  // The display name clients use (":N").
  std::string Ad() const {
    // Appended: `":" + …` GCC 12 at -O3 reports as an overlapping copy (a false positive).
    std::string ad = ":";
    ad += std::to_string(no_);
    return ad;
  }

  // Waits until `n` connections were accepted in all; false when `sinir` passed first.
  bool KabulBekle(int n, Saat::duration sinir) {
    std::unique_lock k(kilit_);
    return kabulDegisti_.wait_for(k, sinir, [&] { return kabul_ >= n; });
  }

 private:
  struct Bekleyen {
    Saat::time_point zaman;
    std::vector<char> veri;
  };
  struct Baglanti {
    int istemci = -1;
    int sunucu = -1;  // the real server, when passing on
    std::deque<Bekleyen> geriden;
  };

  static sockaddr_un soyutAd(const std::string& no, socklen_t& boy) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string yol = "/tmp/.X11-unix/X" + no;
    std::memcpy(a.sun_path + 1, yol.data(), yol.size());
    boy = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + yol.size());
    return a;
  }

  // The number is claimed as an X server claims it, by its lock file (with
  // our pid, so a server never takes it for stale): an Xvfb of another test
  // then never picks it, and none holds its abstract name either.
  void baslat() {
    const int ilk = 6000 + static_cast<int>(::getpid() % 3000);
    for (int i = 0; i < 3000 && dinleyen_ < 0; ++i) {
      const int no = 6000 + (ilk - 6000 + i) % 3000;
      std::string kilit = "/tmp/.X";
      kilit += std::to_string(no);
      kilit += "-lock";
      const int k = ::open(kilit.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
      if (k < 0) continue;
      char pid[16];
      const int n = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
      [[maybe_unused]] auto yazilan = ::write(k, pid, static_cast<std::size_t>(n));
      ::close(k);
      const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      socklen_t boy = 0;
      const sockaddr_un a = soyutAd(std::to_string(no), boy);
      if (::bind(s, reinterpret_cast<const sockaddr*>(&a), boy) == 0 && ::listen(s, 16) == 0) {
        dinleyen_ = s;
        no_ = no;
        kilitDosyasi_ = kilit;
      } else {
        ::close(s);
        ::unlink(kilit.c_str());
      }
    }
    if (dinleyen_ >= 0) is_ = std::thread([this] { dongu(); });
  }

  int hedefeBaglan() const {
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t boy = 0;
    const sockaddr_un a = soyutAd(hedef_, boy);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&a), boy) != 0) {
      ::close(s);
      return -1;
    }
    return s;
  }

  // The server's refusal of a setup: status 0, the reason, protocol 11.0.
  static void reddet(int s) {
    pollfd p{s, POLLIN, 0};
    char istek[512];
    if (::poll(&p, 1, 2000) > 0) [[maybe_unused]] auto n = ::read(s, istek, sizeof istek);
    static constexpr char kNeden[] = "no";  // padded to 4 bytes below
    const char yanit[] = {0, 2, 11, 0, 0, 0, 1, 0, kNeden[0], kNeden[1], 0, 0};
    [[maybe_unused]] auto n = ::write(s, yanit, sizeof yanit);
  }

  void dongu() {
    while (!dur_) {
      std::vector<pollfd> izle{{dinleyen_, POLLIN, 0}};
      int bekleme = 50;
      const auto simdi = Saat::now();
      for (auto& b : baglantilar_) {
        if (b.sunucu < 0) continue;
        izle.push_back({b.istemci, POLLIN, 0});
        izle.push_back({b.sunucu, POLLIN, 0});
        if (!b.geriden.empty()) {
          const auto kalan =
              std::chrono::duration_cast<std::chrono::milliseconds>(b.geriden.front().zaman - simdi).count();
          bekleme = std::max(0, std::min<int>(bekleme, static_cast<int>(kalan)));
        }
      }
      ::poll(izle.data(), izle.size(), bekleme);
      std::size_t i = 1;
      for (auto& b : baglantilar_) {
        if (b.sunucu < 0) continue;
        const bool acik =
            aktar(izle[i].revents, b.istemci, [&](std::vector<char> v) { yaz(b.sunucu, v); }) &&
            aktar(izle[i + 1].revents, b.sunucu,
                  [&](std::vector<char> v) { b.geriden.push_back({Saat::now() + gecikme_, std::move(v)}); });
        i += 2;
        if (!acik) {
          // Either side gone: the other follows, as through a real socket.
          ::close(b.sunucu);
          b.sunucu = -1;
          ::shutdown(b.istemci, SHUT_RDWR);
          continue;
        }
        while (!b.geriden.empty() && b.geriden.front().zaman <= Saat::now()) {
          yaz(b.istemci, b.geriden.front().veri);
          b.geriden.pop_front();
        }
      }
      // Last: the loop above walks the connections the poll was given.
      if (izle[0].revents & POLLIN) kabulEt();
    }
  }

  // Reads what `s` has for `f`; false once it is closed.
  template <class F>
  static bool aktar(short olay, int s, F f) {
    if ((olay & (POLLIN | POLLHUP | POLLERR)) == 0) return true;
    std::vector<char> v(1 << 16);
    const auto n = ::read(s, v.data(), v.size());
    if (n <= 0) return false;
    v.resize(static_cast<std::size_t>(n));
    f(std::move(v));
    return true;
  }

  static void yaz(int s, const std::vector<char>& v) {
    std::size_t yazilan = 0;
    while (yazilan < v.size()) {
      const auto n = ::send(s, v.data() + yazilan, v.size() - yazilan, MSG_NOSIGNAL);
      if (n <= 0) return;
      yazilan += static_cast<std::size_t>(n);
    }
  }

  void kabulEt() {
    const int s = ::accept4(dinleyen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) return;
    int sira = 0;
    {
      std::lock_guard k(kilit_);
      sira = ++kabul_;
    }
    if (!hedef_.empty()) {
      baglantilar_.push_back({s, hedefeBaglan(), {}});
    } else if (sira == 1) {
      reddet(s);
      ::close(s);
    } else {
      baglantilar_.push_back({s, -1, {}});  // held open, never answered
    }
    kabulDegisti_.notify_all();
  }

  std::string hedef_;
  Saat::duration gecikme_{};
  int dinleyen_ = -1;
  int no_ = 0;
  std::string kilitDosyasi_;
  std::atomic<bool> dur_{false};
  std::vector<Baglanti> baglantilar_;  // the loop's own
  std::mutex kilit_;
  std::condition_variable kabulDegisti_;
  int kabul_ = 0;
  std::thread is_;
};

}  // namespace testler
