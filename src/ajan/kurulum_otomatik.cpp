// The desktop autostart entry that starts the installed agent at log-in.
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "ajan/kurulum.h"
#include "anahtar/dizin.h"
#include "anahtar/dosya.h"

namespace ajan {

namespace {
constexpr mode_t kDizinModu = 0755;
constexpr mode_t kKayitModu = 0644;
constexpr std::string_view kGeciciUzanti = ".tmp";

// Always below the home directory; XDG_CONFIG_HOME plays no part here.
temel::Belki<std::string> otomatikBaslatDizini() {
  const std::string ev = DENE(anahtar::EvDizini());
  return anahtar::YolBirlestir(ev, ".config/autostart");
}
}  // namespace

std::string otomatikBaslatKaydi(std::string_view calistirilacak) {
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Tervan uzak destek\n"
      "Comment=Onaylı uzak destek istemcisi\n"
      "Exec={}\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n",
      calistirilacak);
}

temel::Belki<void> otomatikBaslatYaz(const std::string& calistirilacak) {
  const std::string dizin = DENE(otomatikBaslatDizini());
  if (auto r = anahtar::DizinOlustur(dizin, kDizinModu); !r) {
    return temel::Sarf(std::move(r).error(), "autostart dizini");
  }
  auto r = anahtar::GeciciUzerindenYaz(anahtar::YolBirlestir(dizin, "tervan-uzak.desktop"),
                                       otomatikBaslatKaydi(calistirilacak), kKayitModu, kGeciciUzanti);
  if (!r) return temel::Sarf(std::move(r.error().hata), "autostart dosyası");
  return {};
}

temel::Belki<void> otomatikBaslatSil() {
  const std::string dizin = DENE(otomatikBaslatDizini());
  const std::string yol = anahtar::YolBirlestir(dizin, "tervan-uzak.desktop");
  if (::unlink(yol.c_str()) != 0 && errno != ENOENT) {
    return temel::Hatali(anahtar::SistemHatasi("remove", yol, errno));
  }
  return {};
}

}  // namespace ajan
