#include "temel/hata.h"

#include <gtest/gtest.h>

namespace {

const temel::HataKimligi ErrOrnek{"örnek: ayırt edilen"};
const temel::HataKimligi ErrBaska{"başka"};

temel::Belki<int> yarim(int n) {
  if (n % 2 != 0) return temel::Hataf("tek sayı: {}", n);
  return n / 2;
}

temel::Belki<int> ceyrek(int n) {
  int y = DENE(yarim(n));
  return DENE(yarim(y));
}

TEST(Hata, SarmaMetniOnekVeNedendir) {
  auto h = temel::Hata::Sar("baglanti", temel::Hata::Sar("dial", temel::Hata("bağlantı reddedildi")));
  EXPECT_EQ(h.Metin(), "baglanti: dial: bağlantı reddedildi");
  ASSERT_NE(h.Neden(), nullptr);
  EXPECT_EQ(h.Neden()->Metin(), "dial: bağlantı reddedildi");
}

TEST(Hata, KimlikHerSarmadanTanınır) {
  temel::Hata yalin(ErrOrnek);
  EXPECT_EQ(yalin.Metin(), "örnek: ayırt edilen");
  auto sarili = temel::Hata::Sar("a", temel::Hata::Sarili("özel biçim", temel::Hata::Sar("b", yalin)));
  EXPECT_TRUE(sarili.Is(ErrOrnek));
  EXPECT_FALSE(sarili.Is(ErrBaska));
  // Same text is not the same identity.
  EXPECT_FALSE(temel::Hata(std::string(ErrOrnek.Metin())).Is(ErrOrnek));
}

TEST(Hata, DeneIlkHatadaDoner) {
  EXPECT_EQ(ceyrek(8).value(), 2);
  auto r = ceyrek(6);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Metin(), "tek sayı: 3");
  EXPECT_EQ(ceyrek(5).error().Metin(), "tek sayı: 5");
}

}  // namespace
