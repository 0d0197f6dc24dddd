// Test helpers for the screenshot: an Xvfb server split into RandR monitors
// that the test draws on, a private D-Bus daemon, and images to draw.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "komut/ekran/goruntu.h"

extern char** environ;

namespace ekrantest {

using Saat = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Generous: a loaded machine may take seconds to start a server.
inline constexpr auto kAcilisSiniri = 30s;
inline constexpr auto kKomutSiniri = 20s;
inline constexpr auto kYoklama = 20ms;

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

// A child process, with an optional pipe on which it announces itself
// (Xvfb -displayfd, dbus-daemon --print-address); killed and reaped at the end.
class Cocuk {
 public:
  // Starts `argv`; `duyuruFd` >= 0 names the descriptor number the child writes its line to,
  // and `{fd}` in the arguments is replaced by it. Extra environment entries in `ortam`.
  static std::unique_ptr<Cocuk> Baslat(std::vector<std::string> argv, bool duyuru, std::string& satir,
                                       const std::vector<std::string>& ortam = {}) {
    int boru[2] = {-1, -1};
    if (duyuru && ::pipe2(boru, O_CLOEXEC) != 0) return nullptr;
    const int hedef = duyuru ? std::max(boru[0], boru[1]) + 1 : -1;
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
    if (duyuru) posix_spawn_file_actions_adddup2(&eylem, boru[1], hedef);
    pid_t pid = -1;
    const int hata = posix_spawn(&pid, av[0], &eylem, nullptr, av.data(), ev.data());
    posix_spawn_file_actions_destroy(&eylem);
    if (duyuru) ::close(boru[1]);
    if (hata != 0) {
      if (duyuru) ::close(boru[0]);
      return nullptr;
    }
    auto c = std::unique_ptr<Cocuk>(new Cocuk(pid));
    if (!duyuru) return c;
    const auto son = Saat::now() + kAcilisSiniri;
    while (satir.find('\n') == std::string::npos && Saat::now() < son) {
      pollfd p{boru[0], POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char tampon[256];
      const ssize_t n = ::read(boru[0], tampon, sizeof tampon);
      if (n <= 0) break;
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

  // Ends the child (SIGTERM, SIGKILL past the bound) and reaps it; a stopped child is woken for it.
  void Bitir() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::kill(pid_, SIGCONT);
    const auto son = Saat::now() + kKomutSiniri;
    int durum = 0;
    while (::waitpid(pid_, &durum, WNOHANG) == 0) {
      if (Saat::now() > son) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &durum, 0);
        break;
      }
      std::this_thread::sleep_for(kYoklama);
    }
    pid_ = -1;
  }

  // Runs a program to its end; its exit status, or -1.
  static int Calistir(const std::vector<std::string>& argv, const std::vector<std::string>& ortam = {}) {
    std::string bos;
    auto c = Baslat(argv, false, bos, ortam);
    if (!c) return -1;
    const auto son = Saat::now() + kKomutSiniri;
    int durum = 0;
    while (::waitpid(c->pid_, &durum, WNOHANG) == 0) {
      if (Saat::now() > son) return -1;  // the destructor kills it
      std::this_thread::sleep_for(kYoklama);
    }
    c->pid_ = -1;
    return WIFEXITED(durum) ? WEXITSTATUS(durum) : -1;
  }

 private:
  explicit Cocuk(pid_t pid) : pid_(pid) {}
  pid_t pid_;
};

// An Xvfb server of one screen, kept alive between clients (-noreset keeps the
// monitors made with xrandr when the last client leaves).
class SanalEkran {
 public:
  static std::unique_ptr<SanalEkran> Baslat(int w, int h, const std::vector<std::string>& ek = {}) {
    const std::string xvfb = programBul("Xvfb");
    if (xvfb.empty()) return nullptr;
    std::vector<std::string> argv{xvfb,     "-displayfd", "{fd}", "-noreset", "-nolisten", "tcp",
                                  "-screen", "0",          std::to_string(w) + "x" + std::to_string(h) + "x24"};
    argv.insert(argv.end(), ek.begin(), ek.end());
    std::string satir;
    auto c = Cocuk::Baslat(argv, true, satir);
    if (!c || satir.empty() || satir.find_first_not_of("0123456789") != std::string::npos) return nullptr;
    auto e = std::unique_ptr<SanalEkran>(new SanalEkran);
    e->cocuk_ = std::move(c);
    e->ad_ = ":" + satir;
    return e;
  }

  const std::string& Ad() const { return ad_; }
  void Durdur() { cocuk_->Bitir(); }
  // Stops the server in place (SIGSTOP), or lets it go on (SIGCONT): it keeps its sockets but answers nothing.
  void Dondur() { cocuk_->Sinyal(SIGSTOP); }
  void Coz() { cocuk_->Sinyal(SIGCONT); }

  // A RandR monitor on the screen: `cikti` "none", or "screen" to take over the automatic one.
  bool Monitor(const std::string& ad, const komut::Dikdortgen& r, const std::string& cikti) {
    const std::string geo = std::to_string(r.Genislik()) + "/300x" + std::to_string(r.Yukseklik()) + "/200+" +
                            std::to_string(r.Sol) + "+" + std::to_string(r.Ust);
    return Cocuk::Calistir({programBul("xrandr"), "--setmonitor", ad, geo, cikti}, {"DISPLAY=" + ad_}) == 0;
  }

  // Draws `g` on the root window at its rectangle.
  bool Ciz(const komut::Goruntu& g) {
    xcb_connection_t* c = xcb_connect(ad_.c_str(), nullptr);
    bool tamam = !xcb_connection_has_error(c);
    if (tamam) {
      xcb_screen_t* kok = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
      const xcb_gcontext_t gc = xcb_generate_id(c);
      xcb_create_gc(c, gc, kok->root, 0, nullptr);
      const int w = g.Genislik();
      const int satirSayisi = std::max(1, 65536 / (w * 4));
      std::vector<std::uint8_t> bgrx;
      for (int y = 0; y < g.Yukseklik() && tamam; y += satirSayisi) {
        const int n = std::min(satirSayisi, g.Yukseklik() - y);
        bgrx.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(n) * 4);
        for (std::size_t i = 0; i < bgrx.size(); i += 4) {
          const std::uint8_t* p = g.Nokta(0, y) + i;
          bgrx[i] = p[2];
          bgrx[i + 1] = p[1];
          bgrx[i + 2] = p[0];
          bgrx[i + 3] = 0;
        }
        auto* hata = xcb_request_check(
            c, xcb_put_image_checked(c, XCB_IMAGE_FORMAT_Z_PIXMAP, kok->root, gc, static_cast<std::uint16_t>(w),
                                     static_cast<std::uint16_t>(n), static_cast<std::int16_t>(g.Alan.Sol),
                                     static_cast<std::int16_t>(g.Alan.Ust + y), 0, 24,
                                     static_cast<std::uint32_t>(bgrx.size()), bgrx.data()));
        if (hata != nullptr) tamam = false;
        std::free(hata);
      }
      xcb_free_gc(c, gc);
      xcb_flush(c);
    }
    xcb_disconnect(c);
    return tamam;
  }

 private:
  SanalEkran() = default;
  std::unique_ptr<Cocuk> cocuk_;
  std::string ad_;
};

// A private session bus; its address in `Adres()`.
class OzelVeriYolu {
 public:
  static std::unique_ptr<OzelVeriYolu> Baslat() {
    const std::string d = programBul("dbus-daemon");
    if (d.empty()) return nullptr;
    std::string satir;
    auto c = Cocuk::Baslat({d, "--session", "--nofork", "--nosyslog", "--print-address={fd}"}, true, satir);
    if (!c || satir.empty()) return nullptr;
    auto v = std::unique_ptr<OzelVeriYolu>(new OzelVeriYolu);
    v->cocuk_ = std::move(c);
    v->adres_ = satir;
    return v;
  }
  const std::string& Adres() const { return adres_; }

 private:
  OzelVeriYolu() = default;
  std::unique_ptr<Cocuk> cocuk_;
  std::string adres_;
};

// An environment variable set for one scope.
class OrtamDegiskeni {
 public:
  OrtamDegiskeni(const char* ad, const std::optional<std::string>& deger) : ad_(ad) {
    if (const char* eski = std::getenv(ad)) eski_ = eski;
    if (deger) {
      ::setenv(ad, deger->c_str(), 1);
    } else {
      ::unsetenv(ad);
    }
  }
  OrtamDegiskeni(const OrtamDegiskeni&) = delete;
  OrtamDegiskeni& operator=(const OrtamDegiskeni&) = delete;
  ~OrtamDegiskeni() {
    if (eski_) {
      ::setenv(ad_, eski_->c_str(), 1);
    } else {
      ::unsetenv(ad_);
    }
  }

 private:
  const char* ad_;
  std::optional<std::string> eski_;
};

// Threads of this process now.
inline int isParcacigiSayisi() {
  int n = 0;
  for ([[maybe_unused]] const auto& g : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Waits up to `sinir` for the process to have at most `hedef` threads; how long it took, or nothing.
inline std::optional<Saat::duration> isParcaciklariAzalir(int hedef, Saat::duration sinir) {
  const auto bas = Saat::now();
  while (isParcacigiSayisi() > hedef) {
    if (Saat::now() - bas > sinir) return std::nullopt;
    std::this_thread::sleep_for(kYoklama);
  }
  return Saat::now() - bas;
}

// A desktop-like image: a gradient, flat panels, thin lines and a noisy patch,
// so that the scaler's every tap and the encoder's every filter matter.
inline komut::Goruntu masaustu(const komut::Dikdortgen& alan, unsigned tohum) {
  komut::Goruntu g;
  g.Alan = alan;
  const int w = alan.Genislik(), h = alan.Yukseklik();
  g.Piksel.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  std::mt19937 rng(tohum);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      auto* p = const_cast<std::uint8_t*>(g.Nokta(x, y));
      p[0] = static_cast<std::uint8_t>((x * 255) / std::max(1, w - 1));
      p[1] = static_cast<std::uint8_t>((y * 255) / std::max(1, h - 1));
      p[2] = static_cast<std::uint8_t>(tohum * 37);
      p[3] = 255;
      if ((x / 40 + y / 30) % 7 == 0) p[0] = p[1] = p[2] = 230;
      if (x % 97 == 3 || y % 61 == 5) p[0] = p[1] = p[2] = 0;
      if (x > w / 2 && x < w / 2 + 120 && y > h / 3 && y < h / 3 + 80) {
        p[0] = static_cast<std::uint8_t>(rng());
        p[1] = static_cast<std::uint8_t>(rng());
        p[2] = static_cast<std::uint8_t>(rng());
      }
    }
  }
  return g;
}

// Every byte random: incompressible, with alpha 255 or random as asked.
inline komut::Goruntu gurultu(int w, int h, unsigned tohum, bool opak = true) {
  komut::Goruntu g;
  g.Alan = {0, 0, w, h};
  g.Piksel.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  std::mt19937 rng(tohum);
  for (std::size_t i = 0; i < g.Piksel.size(); i += 4) {
    const std::uint32_t r = rng();
    std::memcpy(&g.Piksel[i], &r, 4);
    if (opak) g.Piksel[i + 3] = 255;
  }
  return g;
}

// One colour everywhere.
inline komut::Goruntu duz(const komut::Dikdortgen& alan, std::uint32_t rgba) {
  komut::Goruntu g;
  g.Alan = alan;
  g.Piksel.resize(static_cast<std::size_t>(alan.Genislik()) * static_cast<std::size_t>(alan.Yukseklik()) * 4);
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(rgba >> 24), static_cast<std::uint8_t>(rgba >> 16),
                             static_cast<std::uint8_t>(rgba >> 8), static_cast<std::uint8_t>(rgba)};
  for (std::size_t i = 0; i < g.Piksel.size(); i += 4) std::memcpy(&g.Piksel[i], b, 4);
  return g;
}

// Xvfb split into `sayi` monitors side by side, of noise (about a megabyte
// of base64 each at 800x600) or of a desktop-like picture that compresses
// well; null when it cannot start. Made while the search path still finds
// Xvfb and xrandr.
inline std::unique_ptr<SanalEkran> CiziliEkran(int w, int h, int sayi, bool gurultulu) {
  auto ekran = SanalEkran::Baslat(w * sayi, h);
  if (!ekran) return nullptr;
  for (int i = 0; i < sayi; ++i) {
    const komut::Dikdortgen alan{i * w, 0, (i + 1) * w, h};
    if (sayi > 1 && !ekran->Monitor("m" + std::to_string(i), alan, i == 0 ? "screen" : "none")) return nullptr;
    auto g = gurultulu ? gurultu(w, h, 70 + static_cast<unsigned>(i))
                       : masaustu(alan, 70 + static_cast<unsigned>(i));
    g.Alan = alan;
    if (!ekran->Ciz(g)) return nullptr;
  }
  return ekran;
}


}  // namespace ekrantest
