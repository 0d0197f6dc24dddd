// The catalog of sixteen commands, their parameter rules and the package catalog.
#pragma once

#include <array>
#include <cstdint>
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

bool KomutGecerli(std::string_view ad);
temel::Belki<> KomutListesiDogrula(const Liste& komutlar);
temel::Belki<> KomutParametreDogrula(std::string_view ad, const json::Nesne& parametreler);
temel::Belki<> fazlaAnahtar(const json::Nesne& parametreler, std::initializer_list<std::string_view> izinli);
// The whole-number value and whether it is one.
std::pair<std::int64_t, bool> tamSayi(const json::Deger* deger);
// The progress text shown while a command runs.
std::optional<std::string_view> KomutDurumMetni(std::string_view ad);
// "tum" or "birincil".
std::string_view EkranSecimi(const json::Nesne& parametreler);
// `port` as a whole number, 0 when absent or not whole.
std::int64_t AgTaniPort(const json::Nesne& parametreler);
// The package of a catalog key, if any.
const Paket* PaketBul(std::string_view anahtar);

}  // namespace protokol
