// The desktop autostart entry that starts the installed agent at log-in.
//
// The path in Exec= is quoted by the Desktop Entry rules, since a home
// directory may hold a space, a quote or a percent sign (user names with
// spaces are ordinary on directory-joined machines). Launchers read the value
// in three layers, so it is written in three: the path in double quotes with
// `"`, `` ` ``, `$` and `\` escaped by a backslash (the command line), `%`
// doubled (the field codes), and every backslash doubled again (the key file's
// string escapes). A control character (a line feed would start a new key)
// and a relative path, which means nothing to a launcher, are refused rather
// than written into an entry that would never start. (GLib 2.74 looks the
// program up before it expands %%, so its launchers refuse an entry whose
// path holds a %; that is the only form the rules allow.)
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "ajan/kurulum.h"
#include "anahtar/dizin.h"
#include "anahtar/dosya.h"
#include "temel/tirnak.h"
#include "temel/utf8.h"

namespace ajan {

namespace {
constexpr mode_t kBaslatmaDizinModu = 0755;
constexpr mode_t kKayitModu = 0644;
constexpr std::string_view kBaslatmaGeciciUzanti = ".tmp";

// Always below the home directory; XDG_CONFIG_HOME plays no part here.
temel::Belki<std::string> otomatikBaslatDizini() {
  const std::string ev = DENE(anahtar::EvDizini());
  return anahtar::YolBirlestir(ev, ".config/autostart");
}
}  // namespace

temel::Belki<std::string> execDegeri(std::string_view yol) {
  if (!yol.starts_with('/')) return temel::Hataf("yol mutlak değil: {}", temel::Tirnakla(yol));
  for (const char c : yol) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return temel::Hataf("yol denetim karakteri içeriyor: {}", temel::Tirnakla(yol));
    }
  }
  // Key files are UTF-8; a launcher drops an entry that is not.
  if (!temel::utf8::Gecerli(yol)) return temel::Hataf("yol UTF-8 değil: {}", temel::Tirnakla(yol));

  std::string deger = "\"";
  for (const char c : yol) {
    switch (c) {
      case '"': case '`': case '$':
        deger += R"(\\)";  // the command line's backslash, itself escaped for the key file
        deger += c;
        break;
      case '\\':
        deger += R"(\\\\)";  // an escaped backslash, both escaped for the key file
        break;
      case '%':
        deger += "%%";
        break;
      default:
        deger += c;
    }
  }
  deger += '"';
  return deger;
}

temel::Belki<std::string> otomatikBaslatKaydi(std::string_view calistirilacak) {
  const std::string exec = DENE(execDegeri(calistirilacak));
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Tervan uzak destek\n"
      "Comment=Onaylı uzak destek istemcisi\n"
      "Exec={}\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n",
      exec);
}

temel::Belki<void> otomatikBaslatYaz(const std::string& calistirilacak) {
  const std::string dizin = DENE(otomatikBaslatDizini());
  const std::string kayit = DENE(otomatikBaslatKaydi(calistirilacak));
  if (auto r = anahtar::DizinOlustur(dizin, kBaslatmaDizinModu); !r) {
    return temel::Sarf(std::move(r).error(), "autostart dizini");
  }
  auto r = anahtar::GeciciUzerindenYaz(anahtar::YolBirlestir(dizin, "tervan-uzak.desktop"), kayit, kKayitModu,
                                       kBaslatmaGeciciUzanti);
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
