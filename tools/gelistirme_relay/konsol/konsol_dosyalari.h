// The console's static files (sayfa/), embedded into the tool when it is built.
#pragma once

#include <span>
#include <string_view>

namespace gelistirme {

struct GomuluDosya {
  std::string_view Ad;   // file name under sayfa/
  std::string_view Tur;  // Content-Type
  std::string_view Icerik;
};

std::span<const GomuluDosya> KonsolDosyalari();

}  // namespace gelistirme
