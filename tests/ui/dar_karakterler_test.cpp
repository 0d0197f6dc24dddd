// The table of narrow characters the agent carries agrees with ICU's East
// Asian Width and general category for every code point, under the rule
// its generator applies (tools/karakter_genisligi).
#include <gtest/gtest.h>

#include "karakter_genisligi/dar_kurali.h"
#include "ui/metin_duzeni.h"

namespace {

TEST(DarKarakterler, TabloIcuIleAyni) {
  std::size_t farkli = 0;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    const bool dar = ui::KarakterGenisligi(static_cast<char32_t>(c)) == 1;
    if (dar != karakter_genisligi::DarMi(c) && ++farkli <= 10) ADD_FAILURE() << std::hex << c;
  }
  EXPECT_EQ(farkli, 0u) << "src/ui/dar_karakterler.inc is stale: regenerate it with karakter-genisligi-uret";
}

}  // namespace
