#include "temel/harf_katlama.h"

#include <algorithm>
#include <iterator>

namespace temel {

namespace {

struct Katlama {
  char32_t nokta;
  char32_t katli;
};

constexpr Katlama kTablo[] = {
#include "temel/harf_katlama_tablosu.inc"
};

static_assert(std::ranges::is_sorted(kTablo, {}, &Katlama::nokta));

}  // namespace

char32_t BasitKatla(char32_t nokta) {
  if (nokta < 0x80) return nokta >= 'A' && nokta <= 'Z' ? nokta + ('a' - 'A') : nokta;
  const auto* bulunan = std::ranges::lower_bound(kTablo, nokta, {}, &Katlama::nokta);
  return bulunan != std::end(kTablo) && bulunan->nokta == nokta ? bulunan->katli : nokta;
}

}  // namespace temel
