#include "temel/tirnak.h"

#include <fmt/format.h>

#include "temel/utf8.h"

namespace temel {

std::string Tirnakla(std::string_view metin) {
  std::string s;
  s.reserve(metin.size() + 2);
  s.push_back('"');
  for (std::size_t i = 0; i < metin.size();) {
    const auto k = utf8::Coz(metin, i);
    if (!k.gecerli) {
      fmt::format_to(std::back_inserter(s), "\\x{:02x}", static_cast<unsigned char>(metin[i]));
      i += 1;
      continue;
    }
    const char32_t c = k.nokta;
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case '\a': s += "\\a"; break;
      case '\b': s += "\\b"; break;
      case '\f': s += "\\f"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '\t': s += "\\t"; break;
      case '\v': s += "\\v"; break;
      default:
        if (utf8::Yazdirilabilir(c)) {
          s.append(metin.substr(i, static_cast<std::size_t>(k.uzunluk)));
        } else if (c < 0x20 || c == 0x7F) {
          fmt::format_to(std::back_inserter(s), "\\x{:02x}", static_cast<unsigned>(c));
        } else if (c < 0x10000) {
          fmt::format_to(std::back_inserter(s), "\\u{:04x}", static_cast<unsigned>(c));
        } else {
          fmt::format_to(std::back_inserter(s), "\\U{:08x}", static_cast<unsigned>(c));
        }
    }
    i += static_cast<std::size_t>(k.uzunluk);
  }
  s.push_back('"');
  return s;
}

bool TirnakGerekir(std::string_view metin) {
  if (metin.empty()) return true;
  for (std::size_t i = 0; i < metin.size();) {
    const auto k = utf8::Coz(metin, i);
    if (!k.gecerli) return true;
    if (k.nokta == ' ' || k.nokta == '=' || k.nokta == '"' || !utf8::Yazdirilabilir(k.nokta)) {
      return true;
    }
    i += static_cast<std::size_t>(k.uzunluk);
  }
  return false;
}

std::string GunlukDegeri(std::string_view metin) {
  return TirnakGerekir(metin) ? Tirnakla(metin) : std::string(metin);
}

}  // namespace temel
