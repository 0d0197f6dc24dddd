#include "anahtar/dizin.h"

#include <cstdlib>
#include <string_view>

#include "anahtar/dosya.h"

namespace anahtar {

namespace {
constexpr std::string_view kUygulamaDizini = "tervan-uzak";

std::string_view Ortam(const char* ad) {
  const char* deger = std::getenv(ad);
  return deger == nullptr ? std::string_view{} : std::string_view{deger};
}
}  // namespace

temel::Belki<std::string> EvDizini() {
  const std::string_view ev = Ortam("HOME");
  if (ev.empty()) return temel::Hatali("$HOME is not defined");
  return std::string(ev);
}

temel::Belki<std::string> varsayilanDizin() {
  const std::string_view yapilandirma = Ortam("XDG_CONFIG_HOME");
  if (!yapilandirma.empty()) return YolBirlestir(yapilandirma, kUygulamaDizini);
  const std::string ev = DENE(EvDizini());
  return YolBirlestir(YolBirlestir(ev, ".config"), kUygulamaDizini);
}

temel::Belki<std::string> VarsayilanDizin() { return varsayilanDizin(); }

}  // namespace anahtar
