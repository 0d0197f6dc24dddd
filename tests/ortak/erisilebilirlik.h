// What a person at a desktop sees of a dialog's buttons, read through the
// accessibility tree (AT-SPI, python3-pyatspi) on a private session bus:
// each button's name, box on the screen and whether it can be pressed.
// Set up before the dialog starts: the dialog finds the bus through the
// environment, and the accessibility bus is started on demand there.
#pragma once

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ortak/cocuk_surec.h"
#include "ortak/ortam_degiskeni.h"
#include "ortak/ozel_veri_yolu.h"

namespace testler {

// A button, a label or a top-level window as the accessibility tree tells it.
struct ErisilebilirOge {
  enum Tur { Dugme, Etiket, Pencere };
  Tur tur = Dugme;
  std::string ad;  // a label's text
  int x = 0, y = 0, genislik = 0, yukseklik = 0;
  bool etkin = false;    // can be pressed
  bool gorunur = false;  // on the screen

  // Whether the whole box lies on a screen of `g` x `y` pixels.
  bool EkrandaMi(int g, int y2) const {
    return gorunur && x >= 0 && y >= 0 && genislik > 0 && yukseklik > 0 && x + genislik <= g && y + yukseklik <= y2;
  }
};

class Erisilebilirlik {
 public:
  // A private session bus named in DBUS_SESSION_BUS_ADDRESS for this
  // value's life, with GTK's accessibility bridge allowed; null (and
  // `neden`) when dbus-daemon, Debian's python3 or pyatspi is missing.
  static std::unique_ptr<Erisilebilirlik> Baslat(std::string* neden = nullptr) {
    const std::string python = "/usr/bin/python3";
    if (komutCalistir({python, "-c", "import pyatspi"}) != 0) {
      if (neden != nullptr) *neden = "python3-pyatspi yok";
      return nullptr;
    }
    // Debian's own, whatever the test made the search path.
    auto veriYolu = OzelVeriYolu::Baslat({}, "/usr/bin/dbus-daemon");
    if (!veriYolu) {
      if (neden != nullptr) *neden = "dbus-daemon başlatılamadı";
      return nullptr;
    }
    auto e = std::unique_ptr<Erisilebilirlik>(new Erisilebilirlik);
    e->python_ = python;
    e->adres_ = std::make_unique<OrtamDegiskeni>("DBUS_SESSION_BUS_ADDRESS", veriYolu->Adres());
    e->kopru_ = std::make_unique<OrtamDegiskeni>("NO_AT_BRIDGE", std::nullopt);
    e->veriYolu_ = std::move(veriYolu);
    // The accessibility bus and its registry up before any dialog starts: an
    // application that comes while they are starting may never be listed.
    if (komutCalistir({python, "-c", "import pyatspi; pyatspi.Registry.getDesktop(0).childCount"}) != 0) {
      if (neden != nullptr) *neden = "erişilebilirlik veri yolu başlamadı";
      return nullptr;
    }
    return e;
  }

  // The buttons, labels and windows of the first application that shows a
  // window (titled `baslik` when given) with a button (named `dugme` when
  // given), within `sinir`; nothing when none did.
  std::optional<std::vector<ErisilebilirOge>> Oku(std::chrono::seconds sinir, const std::string& baslik = {},
                                                  const std::string& dugme = {}) const {
    std::string satir;
    std::vector<std::string> argv{python_, betik(), "{fd}", std::to_string(sinir.count()), baslik};
    if (!dugme.empty()) argv.push_back(dugme);
    auto c = Cocuk::Baslat(argv, &satir);
    if (!c) return std::nullopt;
    (void)c->Bekle(kCocukSiniri);
    std::vector<ErisilebilirOge> ogeler;
    std::istringstream girdi(satir);
    for (std::string parca; std::getline(girdi, parca, ';');) {
      std::vector<std::string> alan;
      std::istringstream p(parca);
      for (std::string a; std::getline(p, a, '\t');) alan.push_back(a);
      if (alan.size() != 8) continue;
      ogeler.push_back({.tur = alan[0] == "pencere"  ? ErisilebilirOge::Pencere
                               : alan[0] == "etiket" ? ErisilebilirOge::Etiket
                                                     : ErisilebilirOge::Dugme,
                        .ad = coz(alan[1]),
                        .x = std::atoi(alan[2].c_str()),
                        .y = std::atoi(alan[3].c_str()),
                        .genislik = std::atoi(alan[4].c_str()),
                        .yukseklik = std::atoi(alan[5].c_str()),
                        .etkin = alan[6] == "1",
                        .gorunur = alan[7] == "1"});
    }
    return ogeler;
  }

 private:
  Erisilebilirlik() = default;
  static std::string coz(const std::string& s) {
    std::string d;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] != '\\' || i + 1 == s.size()) {
        d += s[i];
        continue;
      }
      const char c = s[++i];
      d += c == 'n' ? '\n' : c == 't' ? '\t' : c == 's' ? ';' : c;
    }
    return d;
  }
  static std::string betik() {
    const char* kaynak = std::getenv("UZAK_KAYNAK");
    return std::string(kaynak != nullptr ? kaynak : ".") + "/tests/ortak/erisilebilirlik.py";
  }

  std::string python_;
  std::unique_ptr<OzelVeriYolu> veriYolu_;
  std::unique_ptr<OrtamDegiskeni> adres_;
  std::unique_ptr<OrtamDegiskeni> kopru_;
};

}  // namespace testler
