// The catalog of sixteen commands, their parameter rules and the package catalog.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protokol/json.h"
#include "protokol/mesaj.h"
#include "temel/hata.h"

namespace protokol {

// In catalog order.
extern const std::array<std::string_view, 16> tumKomutlar;

struct Paket {
  std::string_view Ad;
  std::string_view WingetID;
  std::string_view DogrulamaYol;
};

// The most commands one request may list.
inline constexpr std::size_t kIstekKomutEnCok = 5;

// True for a command of the catalog (exact, case-sensitive).
bool KomutGecerli(std::string_view ad);
// The command's position in `tumKomutlar`, or -1.
int KomutSirasi(std::string_view ad);
// The command list of a request: 1 to 5 known names, none twice.
temel::Belki<> KomutListesiDogrula(const Liste& komutlar);
// A command name with its parameters (an empty map stands for an absent one).
temel::Belki<> KomutParametreDogrula(std::string_view ad, const json::Nesne& parametreler);
// Nothing, or "beklenmeyen parametre: %q" naming the first key (in map order) not in `izinli`.
temel::Belki<> fazlaAnahtar(const json::Nesne& parametreler, std::initializer_list<std::string_view> izinli);
// The whole-number value and whether it is one.
std::pair<std::int64_t, bool> tamSayi(const json::Deger* deger);
// The command's description for people.
std::optional<std::string_view> KomutAciklamasi(std::string_view ad);
// The progress text shown while a command runs.
std::optional<std::string_view> KomutDurumMetni(std::string_view ad);
// "tum" or "birincil".
std::string_view EkranSecimi(const json::Nesne& parametreler);
// `port` as a whole number, 0 when absent or not whole.
std::int64_t AgTaniPort(const json::Nesne& parametreler);
// The package of a catalog key, if any.
const Paket* PaketBul(std::string_view anahtar);

// Whole-text matchers of the four parameter patterns, each exactly the
// pattern named (the rule against two dots in a row is applied separately).
// "^[a-z0-9.-]{1,253}$"
bool hostDeseni(std::string_view s);
// "^/[A-Za-z0-9/_.~-]{0,120}$"
bool yolDeseni(std::string_view s);
// "^[D-Z]$"
bool harfDeseni(std::string_view s);
// "^\\\\[A-Za-z0-9.-]{1,63}\\[A-Za-z0-9_$.-]{1,80}$" (two backslashes, server, backslash, share)
bool paylasimDeseni(std::string_view s);

}  // namespace protokol
