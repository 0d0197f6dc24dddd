// A private D-Bus session bus (dbus-daemon --session), ended with the
// value; its address in `Adres()` for DBUS_SESSION_BUS_ADDRESS.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ortak/cocuk_surec.h"

namespace testler {

class OzelVeriYolu {
 public:
  // `ortam` (NAME=value) is added to the daemon's environment, which the
  // services it starts on demand inherit; `program` is dbus-daemon's path,
  // by default the one on the search path.
  static std::unique_ptr<OzelVeriYolu> Baslat(const std::vector<std::string>& ortam = {}, std::string program = {}) {
    const std::string d = program.empty() ? programBul("dbus-daemon") : std::move(program);
    if (d.empty()) return nullptr;
    std::string satir;
    auto c = Cocuk::Baslat({d, "--session", "--nofork", "--nosyslog", "--print-address={fd}"}, &satir, ortam);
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

}  // namespace testler
