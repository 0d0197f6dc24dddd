#include "temel/harf_katlama.h"

#include <gtest/gtest.h>

#include <unicode/uchar.h>

namespace {

// Every code point folds as ICU folds it.
TEST(BasitKatla, HerKodNoktasindaIcuIleAyni) {
  int farkli = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    auto beklenen = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    if (temel::BasitKatla(c) != beklenen && ++farkli <= 10) {
      ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c) << ": " << static_cast<unsigned>(temel::BasitKatla(c))
                    << " != " << static_cast<unsigned>(beklenen);
    }
  }
  EXPECT_EQ(farkli, 0);
}

TEST(BasitKatla, Ornekler) {
  struct Durum {
    char32_t nokta, katli;
  };
  for (const auto& d : {Durum{U'A', U'a'}, Durum{U'z', U'z'}, Durum{U'\u212A', U'k'}, Durum{U'\u017F', U's'},
                        Durum{U'\u03A3', U'\u03C3'}, Durum{U'\u03C2', U'\u03C3'}, Durum{U'\u0130', U'\u0130'},
                        Durum{U'\u1E9E', U'\u00DF'}, Durum{0x10FFFF, 0x10FFFF}, Durum{0x110000, 0x110000}}) {
    EXPECT_EQ(temel::BasitKatla(d.nokta), d.katli) << std::hex << static_cast<unsigned>(d.nokta);
  }
}

}  // namespace
