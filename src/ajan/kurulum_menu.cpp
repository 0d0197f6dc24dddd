// The application-menu entry and its icon, written by the installation so
// that the agent can be found and started like any desktop application.
// Both come from data/ and are carried in the program (the one file is all
// a user receives); the entry's Exec= is quoted as the autostart entry's.
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "ajan/kurulum.h"
#include "anahtar/dizin.h"
#include "anahtar/dosya.h"

namespace ajan {

namespace gomulu {
extern const std::string_view kMenuKaydiKalibi;
extern const std::string_view kSimgeSvg;
extern const std::string_view kSimgePng;
}  // namespace gomulu

namespace {
constexpr std::string_view kExecYeri = "@EXEC@";
constexpr mode_t kMasaustuDizinModu = 0755;
constexpr mode_t kMasaustuDosyaModu = 0644;
constexpr std::string_view kMasaustuGeciciUzanti = ".tmp";
}  // namespace

std::string_view simgeSvg() { return gomulu::kSimgeSvg; }
std::string_view simgePng() { return gomulu::kSimgePng; }

temel::Belki<KurulumYollari> kurulumYollari() {
  const std::string ev = DENE(anahtar::EvDizini());
  auto yol = [&](std::string_view goreli) { return anahtar::YolBirlestir(ev, goreli); };
  return KurulumYollari{
      .kopya = yol(".local/bin/uzak-destek"),
      .otomatikBaslat = yol(".config/autostart/tervan-uzak.desktop"),
      .menuKaydi = yol(".local/share/applications/tervan-uzak.desktop"),
      .simgeSvg = yol(".local/share/icons/hicolor/scalable/apps/tervan-uzak.svg"),
      .simgePng = yol(".local/share/icons/hicolor/48x48/apps/tervan-uzak.png"),
  };
}

temel::Belki<std::string> menuKaydi(std::string_view calistirilacak) {
  const std::string exec = DENE(execDegeri(calistirilacak));
  std::string kayit(gomulu::kMenuKaydiKalibi);
  kayit.replace(kayit.find(kExecYeri), kExecYeri.size(), exec);
  return kayit;
}

temel::Belki<void> masaustuDosyasiYaz(const std::string& yol, std::string_view icerik) {
  const auto kesme = yol.find_last_of('/');
  if (auto r = anahtar::DizinOlustur(yol.substr(0, kesme), kMasaustuDizinModu); !r) {
    return temel::Sarf(std::move(r).error(), "dizin");
  }
  auto r = anahtar::GeciciUzerindenYaz(yol, icerik, kMasaustuDosyaModu, kMasaustuGeciciUzanti);
  if (!r) return temel::Sarf(std::move(r.error().hata), "dosya");
  return {};
}

temel::Belki<void> menuYaz(const std::string& calistirilacak) {
  const KurulumYollari yollar = DENE(kurulumYollari());
  const std::string kayit = DENE(menuKaydi(calistirilacak));
  if (auto r = masaustuDosyasiYaz(yollar.menuKaydi, kayit); !r) return temel::Sarf(std::move(r).error(), "menü kaydı");
  if (auto r = masaustuDosyasiYaz(yollar.simgeSvg, gomulu::kSimgeSvg); !r) {
    return temel::Sarf(std::move(r).error(), "simge");
  }
  if (auto r = masaustuDosyasiYaz(yollar.simgePng, gomulu::kSimgePng); !r) {
    return temel::Sarf(std::move(r).error(), "simge");
  }
  return {};
}

}  // namespace ajan
