// An Xvfb display server for the tests with real windows and screenshots:
// one screen of the size and depth asked for, on a display number the
// server picks itself (-displayfd, so tests running at once never meet),
// split into RandR monitors when asked; ended with the value.
#pragma once

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "ortak/cocuk_surec.h"

namespace testler {

// A RandR monitor on the screen (xrandr --setmonitor): `Cikti` "none", or
// "screen" to take over the screen's automatic one.
struct SanalMonitor {
  std::string Ad{};
  int Sol = 0, Ust = 0, Genislik = 0, Yukseklik = 0;
  std::string Cikti = "none";
};

struct SanalEkranAyari {
  // The server's path; empty: looked up on the search path at the start.
  std::string Program{};
  int Genislik = 1024, Yukseklik = 768, Derinlik = 24;
  // -noreset: a server resets when its last client leaves, and the monitors
  // made with xrandr go with the reset.
  bool Sifirlanmaz = false;
  // Made in this order once the server answers; Xinerama lists them so.
  std::vector<SanalMonitor> Monitorler{};
  // More of the server's arguments ("-extension", "MIT-SHM"; "-auth", a file).
  std::vector<std::string> Ek{};
};

class SanalEkran {
 public:
  // Starts the server and makes its monitors; null when it cannot, with the
  // reason in `neden` when given.
  static std::unique_ptr<SanalEkran> Baslat(const SanalEkranAyari& ayar = {}, std::string* neden = nullptr) {
    const auto reddet = [&](const std::string& ne) {
      if (neden != nullptr) *neden = ne;
      return nullptr;
    };
    const std::string xvfb = ayar.Program.empty() ? programBul("Xvfb") : ayar.Program;
    if (xvfb.empty()) return reddet("Xvfb kurulu değil");
    std::vector<std::string> argv{xvfb, "-displayfd", "{fd}"};
    if (ayar.Sifirlanmaz) argv.push_back("-noreset");
    for (std::string a : {"-nolisten", "tcp", "-screen", "0"}) argv.push_back(a);
    argv.push_back(std::to_string(ayar.Genislik) + "x" + std::to_string(ayar.Yukseklik) + "x" +
                   std::to_string(ayar.Derinlik));
    argv.insert(argv.end(), ayar.Ek.begin(), ayar.Ek.end());
    // The server writes its display number to the descriptor once it accepts clients.
    std::string satir, cocukNedeni;
    auto c = Cocuk::Baslat(argv, &satir, {}, &cocukNedeni);
    if (!c && !cocukNedeni.empty()) return reddet(cocukNedeni);
    if (!c || satir.empty() || satir.find_first_not_of("0123456789") != std::string::npos) {
      return reddet("Xvfb ekran numarası vermedi");
    }
    auto e = std::unique_ptr<SanalEkran>(new SanalEkran);
    e->cocuk_ = std::move(c);
    e->ad_ = ":" + satir;
    for (const auto& m : ayar.Monitorler) {
      if (!e->Monitor(m)) return reddet("xrandr --setmonitor " + m.Ad + " başarısız");
    }
    return e;
  }

  SanalEkran(const SanalEkran&) = delete;
  SanalEkran& operator=(const SanalEkran&) = delete;

  // The display's name (":N"), for DISPLAY.
  const std::string& Ad() const { return ad_; }

  // One more monitor; false when xrandr could not make it.
  bool Monitor(const SanalMonitor& m) const {
    const std::string geo = std::to_string(m.Genislik) + "/300x" + std::to_string(m.Yukseklik) + "/200+" +
                            std::to_string(m.Sol) + "+" + std::to_string(m.Ust);
    return komutCalistir({programBul("xrandr"), "--setmonitor", m.Ad, geo, m.Cikti}, kCocukSiniri,
                         {"DISPLAY=" + ad_}) == 0;
  }

  // Ends the server before the value goes (a display that vanishes).
  void Durdur() { cocuk_->Bitir(); }
  // Stops the server in place (SIGSTOP), or lets it go on (SIGCONT): it
  // keeps its sockets but answers nothing.
  void Dondur() { cocuk_->Sinyal(SIGSTOP); }
  void Coz() { cocuk_->Sinyal(SIGCONT); }

 private:
  SanalEkran() = default;
  std::unique_ptr<Cocuk> cocuk_;
  std::string ad_;
};

}  // namespace testler
