// A private D-Bus session bus (dbus-daemon), ended with the value.
#pragma once

#include <memory>
#include <string>

#include "ortak/cocuk_surec.h"

namespace testler {

// A private session bus; its address in `Adres()`.
class OzelVeriYolu {
 public:
  // `program` is dbus-daemon's path; by default the one on the search path.
  static std::unique_ptr<OzelVeriYolu> Baslat(std::string program = {}) {
    const std::string d = program.empty() ? programBul("dbus-daemon") : std::move(program);
    if (d.empty()) return nullptr;
    std::string satir;
    auto c = Cocuk::Baslat({d, "--session", "--nofork", "--nosyslog", "--print-address={fd}"}, &satir);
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
