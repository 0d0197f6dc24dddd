#include "komut/parametreler.h"

#include <variant>

namespace komut {

std::string metinParametre(const protokol::json::Nesne& parametreler, std::string_view ad) {
  auto it = parametreler.find(ad);
  if (it == parametreler.end()) return {};
  const auto* metin = std::get_if<std::string>(&it->second.v);
  return metin ? *metin : std::string();
}

}  // namespace komut
