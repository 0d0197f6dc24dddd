// A real Wayland desktop for a test: sway headless (pixman, one output of a
// fixed size, a solid background colour), PipeWire and a private session bus
// whose services (xdg-desktop-portal, xdg-desktop-portal-wlr) start on demand,
// with or without Xwayland. sway refuses to run as root, and the portal
// refuses callers of another user, so under root everything runs as a
// throw-away user made here (a name unique to this process) and removed at
// the end; `KullaniciOlarak` runs a piece of the test as that user.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ortak/cocuk_surec.h"
#include "ortak/gecici_dizin.h"

namespace testler {

class SwayOturumu {
 public:
  struct Ayar {
    int genislik = 640;
    int yukseklik = 480;
    std::string renk = "#3366cc";  // the background, solid
    std::vector<std::uint8_t> resim;  // or this PNG, stretched by swaybg
    bool xwayland = false;
  };

  // Null when something cannot start, with the reason in `neden`.
  static std::unique_ptr<SwayOturumu> Baslat(const Ayar& ayar, std::string* neden) {
    auto o = std::unique_ptr<SwayOturumu>(new SwayOturumu);
    auto hata = [&](std::string m) {
      if (neden != nullptr) *neden = std::move(m);
      return nullptr;
    };
    for (const char* p : {"sway", "pipewire", "dbus-daemon", "grim", "setpriv"}) {
      if (programBul(p).empty()) return hata(std::string(p) + " yok (scripts/bagimliliklar.sh)");
    }
    // xdg-desktop-portal-wlr writes every shot to the one file /tmp/out.png,
    // whoever asks: desktops of this machine (parallel tests, another run)
    // take turns, and one's file is gone before the next begins.
    o->sira_ = ::open(kSiraKilidi, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (o->sira_ < 0 || ::flock(o->sira_, LOCK_EX) != 0) return hata(std::string(kSiraKilidi) + " kilitlenemedi");
    std::error_code silinemedi;
    std::filesystem::remove(kPortalDosyasi, silinemedi);
    // Found now: a test may narrow the search path later.
    o->setpriv_ = programBul("setpriv");
    o->swaymsg_ = programBul("swaymsg");
    if (::geteuid() == 0) {
      o->kullanici_ = "uzsw" + std::to_string(::getpid());
      if (komutCalistir({programBul("useradd"), "-M", "-d", "/nonexistent", "-s", "/usr/sbin/nologin",
                         o->kullanici_}) != 0) {
        return hata("useradd " + o->kullanici_ + " olmadı");
      }
      o->olusturuldu_ = true;
      const passwd* p = ::getpwnam(o->kullanici_.c_str());
      if (p == nullptr) return hata("yeni kullanıcı bulunamadı");
      o->uid_ = p->pw_uid;
      o->gid_ = p->pw_gid;
    } else {
      o->uid_ = ::getuid();
      o->gid_ = ::getgid();
    }
    o->calisma_ = std::make_unique<GeciciDizin>();
    const std::string d = o->calisma_->yol();
    if (::chown(d.c_str(), o->uid_, o->gid_) != 0) return hata("çalışma dizini verilemedi");
    std::filesystem::permissions(d, std::filesystem::perms::owner_all);
    {
      if (!ayar.resim.empty()) {
        std::ofstream(d + "/arka.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(ayar.resim.data()), static_cast<std::streamsize>(ayar.resim.size()));
        if (::chown((d + "/arka.png").c_str(), o->uid_, o->gid_) != 0) return hata("arka plan verilemedi");
      }
      std::ofstream c(d + "/config");
      c << "output * bg " << (ayar.resim.empty() ? ayar.renk + " solid_color" : d + "/arka.png stretch") << "\n"
        << "output HEADLESS-1 mode " << ayar.genislik << "x" << ayar.yukseklik << "\n"
        << "xwayland " << (ayar.xwayland ? "enable" : "disable") << "\n"
        << "default_border none\n"
        // Told once the IPC socket and the displays exist.
        << "exec printf '%s %s %s\\n' \"$WAYLAND_DISPLAY\" \"$SWAYSOCK\" \"${DISPLAY:--}\" >&$UZAK_DUYURU\n";
    }
    std::string duyuru;
    o->sway_ = Cocuk::Baslat(o->onek({"UZAK_DUYURU={fd}", "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                                      "WLR_RENDERER=pixman", programBul("sway"), "-c", d + "/config"}),
                             &duyuru);
    if (!o->sway_) return hata("sway başlamadı");
    std::istringstream s(duyuru);
    s >> o->wayland_ >> o->swaySoketi_ >> o->x_;
    if (o->x_ == "-") o->x_.clear();
    if (o->wayland_.empty() || o->swaySoketi_.empty()) return hata("sway duyurusu eksik: " + duyuru);
    // The wlr portal needs PipeWire at its start, and it starts on demand.
    o->pipewire_ = Cocuk::Baslat(o->onek({programBul("pipewire")}));
    const auto son = std::chrono::steady_clock::now() + kCocukAcilisSiniri;
    while (!std::filesystem::exists(d + "/pipewire-0")) {
      if (!o->pipewire_ || std::chrono::steady_clock::now() > son) return hata("pipewire soketi açılmadı");
      std::this_thread::sleep_for(kCocukYoklamasi);
    }
    std::string adres;
    o->veriYolu_ = Cocuk::Baslat(
        o->onek({programBul("dbus-daemon"), "--session", "--nofork", "--nosyslog", "--print-address={fd}"}),
        &adres);
    if (!o->veriYolu_ || adres.empty()) return hata("dbus-daemon başlamadı");
    o->adres_ = adres;
    return o;
  }

  ~SwayOturumu() {
    veriYolu_.reset();
    pipewire_.reset();
    sway_.reset();
    if (olusturuldu_) {
      // The services the bus started end when it goes; those that linger
      // (all ours, of a user made here) are killed, so that userdel may go.
      const auto son = std::chrono::steady_clock::now() + kCocukSiniri;
      while (!kullaniciSurecleri().empty() && std::chrono::steady_clock::now() < son) {
        std::this_thread::sleep_for(kCocukYoklamasi);
      }
      for (const pid_t p : kullaniciSurecleri()) ::kill(p, SIGKILL);
      const auto son2 = std::chrono::steady_clock::now() + kCocukSiniri;
      while (!kullaniciSurecleri().empty() && std::chrono::steady_clock::now() < son2) {
        std::this_thread::sleep_for(kCocukYoklamasi);
      }
    }
    calisma_.reset();
    if (olusturuldu_) komutCalistir({programBul("userdel"), kullanici_});
    std::error_code yoksay;
    std::filesystem::remove(kPortalDosyasi, yoksay);
    if (sira_ >= 0) ::close(sira_);
  }

  const std::string& VeriYolu() const { return adres_; }
  const std::string& Wayland() const { return wayland_; }
  const std::string& XEkrani() const { return x_; }  // empty without Xwayland
  std::string Dizin() const { return calisma_->yol(); }
  uid_t Uid() const { return uid_; }

  // The variables (NAME=value) a program of this desktop gets.
  std::vector<std::string> Ortam() const {
    std::vector<std::string> v{"PATH=/usr/bin:/bin",
                               "HOME=" + calisma_->yol(),
                               "XDG_RUNTIME_DIR=" + calisma_->yol(),
                               "XDG_CURRENT_DESKTOP=sway",
                               "XDG_SESSION_TYPE=wayland"};
    if (!wayland_.empty()) v.push_back("WAYLAND_DISPLAY=" + wayland_);
    if (!swaySoketi_.empty()) v.push_back("SWAYSOCK=" + swaySoketi_);
    if (!x_.empty()) v.push_back("DISPLAY=" + x_);
    if (!adres_.empty()) v.push_back("DBUS_SESSION_BUS_ADDRESS=" + adres_);
    return v;
  }

  // `argv` run as the desktop's user with only its environment.
  std::vector<std::string> onek(std::vector<std::string> argv) const {
    std::vector<std::string> v{setpriv_, "--reuid=" + std::to_string(uid_),
                               "--regid=" + std::to_string(gid_), "--clear-groups", "/usr/bin/env", "-i"};
    for (auto& e : Ortam()) v.push_back(std::move(e));
    for (auto& a : argv) v.push_back(std::move(a));
    return v;
  }

  // What `swaymsg ARGS` prints, run as the desktop's user (get_tree, a kill).
  std::string Swaymsg(const std::vector<std::string>& argumanlar) const {
    std::string komut;
    for (const auto& a : onek([&] {
           std::vector<std::string> v{swaymsg_};
           v.insert(v.end(), argumanlar.begin(), argumanlar.end());
           return v;
         }())) {
      std::string tirnakli = "'";
      for (const char c : a) tirnakli += c == '\'' ? std::string("'\\''") : std::string(1, c);
      komut += tirnakli + "' ";
    }
    FILE* f = ::popen((komut + "2>/dev/null").c_str(), "r");
    if (f == nullptr) return {};
    std::string cikti;
    char t[4096];
    for (std::size_t n; (n = std::fread(t, 1, sizeof t, f)) > 0;) cikti.append(t, n);
    ::pclose(f);
    return cikti;
  }

  // Runs `is` in a child process that is the desktop's user with only its
  // environment; what `is` returns, or nothing when the child fails or
  // outlives `sinir`.
  std::optional<std::string> KullaniciOlarak(const std::function<std::string()>& is,
                                             std::chrono::steady_clock::duration sinir) const {
    int boru[2];
    if (::pipe(boru) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
      ::close(boru[0]);
      if (::getuid() != uid_ && (::setgroups(0, nullptr) != 0 || ::setresgid(gid_, gid_, gid_) != 0 ||
                                 ::setresuid(uid_, uid_, uid_) != 0)) {
        ::_exit(3);
      }
      // A changed uid leaves the process undumpable, its /proc entry root's:
      // the portal, which reads it to know its caller, would refuse.
      ::prctl(PR_SET_DUMPABLE, 1);
      ::clearenv();
      for (const auto& e : Ortam()) ::putenv(::strdup(e.c_str()));
      const std::string s = is();
      std::size_t yazilan = 0;
      while (yazilan < s.size()) {
        const ssize_t n = ::write(boru[1], s.data() + yazilan, s.size() - yazilan);
        if (n <= 0) ::_exit(4);
        yazilan += static_cast<std::size_t>(n);
      }
      ::_exit(0);
    }
    ::close(boru[1]);
    std::string cikti;
    const auto son = std::chrono::steady_clock::now() + sinir;
    bool bitti = false;
    while (!bitti && std::chrono::steady_clock::now() < son) {
      pollfd p{boru[0], POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(kCocukYoklamasi.count())) <= 0) continue;
      char t[65536];
      const ssize_t n = ::read(boru[0], t, sizeof t);
      if (n <= 0) bitti = true;
      else cikti.append(t, static_cast<std::size_t>(n));
    }
    ::close(boru[0]);
    if (!bitti) ::kill(pid, SIGKILL);
    int durum = 0;
    ::waitpid(pid, &durum, 0);
    if (!bitti || !WIFEXITED(durum) || WEXITSTATUS(durum) != 0) return std::nullopt;
    return cikti;
  }

 private:
  static constexpr const char* kSiraKilidi = "/tmp/uzak-destek-masaustu.kilit";
  static constexpr const char* kPortalDosyasi = "/tmp/out.png";
  SwayOturumu() = default;

  // The processes (not yet reaped zombies aside) whose real uid is the desktop's.
  std::vector<pid_t> kullaniciSurecleri() const {
    std::vector<pid_t> v;
    std::error_code e;
    for (const auto& g : std::filesystem::directory_iterator("/proc", e)) {
      const std::string ad = g.path().filename().string();
      if (ad.empty() || ad.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream f(g.path() / "status");
      std::string satir;
      bool zombi = false, bizim = false;
      while (std::getline(f, satir)) {
        if (satir.rfind("State:", 0) == 0) zombi = satir.find('Z') != std::string::npos;
        if (satir.rfind("Uid:", 0) == 0) {
          std::istringstream s(satir.substr(4));
          uid_t u = 0;
          s >> u;
          bizim = u == uid_;
        }
      }
      if (bizim && !zombi) v.push_back(static_cast<pid_t>(std::stol(ad)));
    }
    return v;
  }
  std::string kullanici_;
  bool olusturuldu_ = false;
  int sira_ = -1;  // the machine's desktops' turn, held for this one's life
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::unique_ptr<GeciciDizin> calisma_;
  std::unique_ptr<Cocuk> sway_, pipewire_, veriYolu_;
  std::string wayland_, swaySoketi_, x_, adres_;
  std::string setpriv_, swaymsg_;
};

}  // namespace testler
