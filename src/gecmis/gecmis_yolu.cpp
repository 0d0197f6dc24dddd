#include "gecmis/gecmis_yolu.h"

#include <cstdlib>

#include "anahtar/dizin.h"
#include "anahtar/dosya.h"

namespace gecmis {

temel::Belki<std::string> GecmisDizini() {
  constexpr std::string_view kUygulamaDizini = "tervan-uzak";
  // A relative value is used unchanged, as the key directory does.
  if (const char* durum = std::getenv("XDG_STATE_HOME"); durum != nullptr && *durum != '\0') {
    return anahtar::YolBirlestir(durum, kUygulamaDizini);
  }
  const std::string ev = DENE(anahtar::EvDizini());
  return anahtar::YolBirlestir(anahtar::YolBirlestir(ev, ".local/state"), kUygulamaDizini);
}

}  // namespace gecmis
