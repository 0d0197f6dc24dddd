#include "anahtar/bosluk.h"

#include <gtest/gtest.h>

namespace {

TEST(BoslukKirp, IkiUcDanBoslukAlinir) {
  struct Ornek {
    std::string girdi;
    std::string beklenen;
  };
  const Ornek ornekler[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"anahtar", "anahtar"},
      {"  iç  boşluk kalır \n", "iç  boşluk kalır"},
      {"\xc2\x85\xc2\xa0x\xe2\x80\x80\xe2\x80\x8a", "x"},     // NEL, NBSP; en quad, hair space
      {"\xe2\x80\xa8x\xe2\x80\xa9\xe3\x80\x80", "x"},         // line/paragraph separators, ideographic space
      {"\xe2\x80\x8bx", "\xe2\x80\x8bx"},                     // zero-width space is not white space
      {" \xff bozuk \xfe ", "\xff bozuk \xfe"},              // invalid bytes are kept
      {"\xe1\x9a\x80ğ\xe2\x81\x9f", "ğ"},                     // ogham space mark, medium mathematical space
  };
  for (const auto& o : ornekler) {
    EXPECT_EQ(anahtar::BoslukKirp(o.girdi), o.beklenen) << o.girdi;
  }
}

}  // namespace
