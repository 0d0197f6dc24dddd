#include "anahtar/dosya.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "anahtar/gecici_dizin.h"

namespace {

TEST(YolBirlestir, TemizYolVerir) {
  struct Ornek {
    std::string bas, son, beklenen;
  };
  const Ornek ornekler[] = {
      {"/a", "b", "/a/b"},
      {"/a/", "b", "/a/b"},
      {"/a//x/../", "b", "/a/b"},
      {"a/./", "b", "a/b"},
      {"..", "b", "../b"},
      {"/", "b", "/b"},
      {"/a", "", "/a"},
  };
  for (const auto& o : ornekler) {
    EXPECT_EQ(anahtar::YolBirlestir(o.bas, o.son), o.beklenen) << o.bas << " + " << o.son;
  }
}

TEST(SistemHatasi, YokHatasiTaninir) {
  const temel::Hata yok = anahtar::SistemHatasi("open", "/x", ENOENT);
  EXPECT_EQ(yok.Metin(), "open /x: No such file or directory");
  EXPECT_TRUE(yok.Is(anahtar::ErrDosyaYok));
  EXPECT_TRUE(temel::Hata::Sar("anahtar: okunamadı", yok).Is(anahtar::ErrDosyaYok));
  EXPECT_FALSE(anahtar::SistemHatasi("open", "/x", EACCES).Is(anahtar::ErrDosyaYok));
}

TEST(DizinOlustur, EksikUstDizinlerleBirlikte) {
  testler::GeciciDizin kok;
  testler::Umask maske(022);
  ASSERT_TRUE(anahtar::DizinOlustur(kok / "a/b/c", 0755).has_value());
  EXPECT_EQ(testler::Mod(kok / "a"), 0755);
  EXPECT_EQ(testler::Mod(kok / "a/b/c"), 0755);
  // Existing ones keep their bits, and a second call succeeds.
  ASSERT_TRUE(anahtar::DizinOlustur(kok / "a/b/c/", 0700).has_value());
  EXPECT_EQ(testler::Mod(kok / "a/b/c"), 0755);
  // The process's mask still applies.
  testler::Umask siki(077);
  ASSERT_TRUE(anahtar::DizinOlustur(kok / "d", 0755).has_value());
  EXPECT_EQ(testler::Mod(kok / "d"), 0700);
}

TEST(DizinOlustur, DosyaEngelOlursaHata) {
  testler::GeciciDizin kok;
  testler::DosyaYaz(kok / "f", "x");
  auto kendisi = anahtar::DizinOlustur(kok / "f", 0755);
  ASSERT_FALSE(kendisi.has_value());
  EXPECT_EQ(kendisi.error().Metin(), "mkdir " + (kok / "f") + ": Not a directory");
  auto alti = anahtar::DizinOlustur(kok / "f/g/h", 0755);
  ASSERT_FALSE(alti.has_value());
  EXPECT_EQ(alti.error().Metin(), "mkdir " + (kok / "f") + ": Not a directory");
}

TEST(DosyaOku, IcerikVeHatalar) {
  testler::GeciciDizin kok;
  std::string buyuk(10000, 'z');
  buyuk += std::string("\0son", 4);
  testler::DosyaYaz(kok / "b", buyuk);
  auto b = anahtar::DosyaOku(kok / "b");
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(*b, buyuk);

  auto yok = anahtar::DosyaOku(kok / "yok");
  ASSERT_FALSE(yok.has_value());
  EXPECT_EQ(yok.error().Metin(), "open " + (kok / "yok") + ": No such file or directory");
  EXPECT_TRUE(yok.error().Is(anahtar::ErrDosyaYok));
}

}  // namespace
