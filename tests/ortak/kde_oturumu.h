// What a KDE program needs to show its windows in a test: an Xvfb display,
// a private session bus with a runtime directory of its own (the services it
// starts on demand keep their sockets there), and Qt on X11. Ended with the
// value.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ortak/gecici_dizin.h"
#include "ortak/ozel_veri_yolu.h"
#include "ortak/sanal_ekran.h"

namespace testler {

class KdeOturumu {
 public:
  // Null when the display or the bus cannot start, with the reason in `neden`.
  static std::unique_ptr<KdeOturumu> Baslat(std::string* neden = nullptr) {
    auto o = std::unique_ptr<KdeOturumu>(new KdeOturumu);
    o->ekran_ = SanalEkran::Baslat({}, neden);
    if (!o->ekran_) return nullptr;
    // Without a runtime directory of our own, services take the user's fixed paths.
    std::filesystem::permissions(o->calisma_.Yol(), std::filesystem::perms::owner_all);
    o->veriYolu_ = OzelVeriYolu::Baslat({"XDG_RUNTIME_DIR=" + o->calisma_.yol()});
    if (!o->veriYolu_) {
      if (neden != nullptr) *neden = "dbus-daemon başlamadı";
      return nullptr;
    }
    return o;
  }

  const SanalEkran& Ekran() const { return *ekran_; }

  // The variables (NAME=value) a KDE program of this session gets.
  std::vector<std::pair<std::string, std::string>> Ortam() const {
    return {{"DISPLAY", ekran_->Ad()},
            {"DBUS_SESSION_BUS_ADDRESS", veriYolu_->Adres()},
            {"XDG_RUNTIME_DIR", calisma_.yol()},
            {"QT_QPA_PLATFORM", "xcb"}};
  }

 private:
  KdeOturumu() = default;
  GeciciDizin calisma_;
  std::unique_ptr<SanalEkran> ekran_;
  std::unique_ptr<OzelVeriYolu> veriYolu_;
};

}  // namespace testler
