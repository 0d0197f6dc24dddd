#include "ui/cocuk_ortami.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>  // environ

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace ui::ic {

bool YerelUtf8() {
  // newlocale reads LC_ALL, LC_CTYPE and LANG as setlocale would, without touching ours.
  locale_t yerel = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (yerel == static_cast<locale_t>(nullptr)) return false;  // names a locale that is not installed
  const bool utf8 = std::strcmp(::nl_langinfo_l(CODESET, yerel), "UTF-8") == 0;
  ::freelocale(yerel);
  return utf8;
}

std::vector<std::string> CocukOrtami() {
  const bool degistir = !YerelUtf8();
  std::vector<std::string> ortam;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (degistir && std::string_view(*e).starts_with("LC_ALL=")) continue;
    ortam.emplace_back(*e);
  }
  if (degistir) ortam.push_back(std::string("LC_ALL=") + kYedekYerel);
  return ortam;
}

bool EkranVar() {
  for (const char* ad : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* deger = std::getenv(ad);
    if (deger != nullptr && *deger != '\0') return true;
  }
  return false;
}

}  // namespace ui::ic
