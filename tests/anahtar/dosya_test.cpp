/*
 * Exercises the key store's file helpers on real files and directories under a temporary root,
 * from joining paths to creating directories, reading with a size limit and making temporaries.
 * The helpers that touch the disk return a value or an error, so a test asserts which one it holds
 * before using it. Exact error texts are compared, because they name the failing call and path.
 */
#include "anahtar/dosya.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include "ortak/gecici_dizin.h"

namespace {

TEST(YolBirlestir, TemizYolVerir) {
  struct Ornek {
    std::string bas, son, beklenen;
  };
  // The joined path is cleaned as well: "/a//x/../" with "b" gives "/a/b", and an empty second
  // part leaves no trailing slash.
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
  // Wrapping must keep the error's identity, so callers can still recognise a missing file under
  // added context.
  EXPECT_TRUE(temel::Hata::Sar("anahtar: okunamadı", yok).Is(anahtar::ErrDosyaYok));
  EXPECT_FALSE(anahtar::SistemHatasi("open", "/x", EACCES).Is(anahtar::ErrDosyaYok));
}

TEST(DizinOlustur, EksikUstDizinlerleBirlikte) {
  testler::GeciciDizin kok;
  // A mask of 022 takes nothing from 0755, so the modes below can be compared exactly.
  testler::Umask maske(022);
  ASSERT_TRUE(anahtar::DizinOlustur(kok / "a/b/c", 0755).has_value());
  EXPECT_EQ(testler::Mod(kok / "a"), 0755);
  EXPECT_EQ(testler::Mod(kok / "a/b/c"), 0755);
  // Existing ones keep their bits, and a second call succeeds.
  ASSERT_TRUE(anahtar::DizinOlustur(kok / "a/b/c/", 0700).has_value());
  EXPECT_EQ(testler::Mod(kok / "a/b/c"), 0755);
  // The process's mask still applies.
  testler::Umask siki(077);
  // 0755 without the bits of 077 leaves 0700.
  ASSERT_TRUE(anahtar::DizinOlustur(kok / "d", 0755).has_value());
  EXPECT_EQ(testler::Mod(kok / "d"), 0700);
}

TEST(DizinOlustur, DosyaEngelOlursaHata) {
  testler::GeciciDizin kok;
  testler::DosyaYaz(kok / "f", "x");
  auto kendisi = anahtar::DizinOlustur(kok / "f", 0755);
  ASSERT_FALSE(kendisi.has_value());
  EXPECT_EQ(kendisi.error().Metin(), "mkdir " + (kok / "f") + ": Not a directory");
  // The error names the component that blocks the way, f, and not the full path asked for.
  auto alti = anahtar::DizinOlustur(kok / "f/g/h", 0755);
  ASSERT_FALSE(alti.has_value());
  EXPECT_EQ(alti.error().Metin(), "mkdir " + (kok / "f") + ": Not a directory");
}

TEST(DosyaOku, IcerikVeHatalar) {
  testler::GeciciDizin kok;
  std::string sinirda(4092, 'z');
  // 4092 + 4 bytes is exactly the 4096 limit. The explicit length keeps the leading NUL, which
  // would otherwise end the literal at once, and the read must return it too.
  sinirda += std::string("\0son", 4);
  testler::DosyaYaz(kok / "b", sinirda);
  auto b = anahtar::DosyaOku(kok / "b");
  ASSERT_TRUE(b.has_value()) << b.error().Metin();
  EXPECT_EQ(*b, sinirda);

  // One byte more, 4097, must be refused outright rather than cut short.
  testler::DosyaYaz(kok / "c", sinirda + "!");
  auto c = anahtar::DosyaOku(kok / "c");
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(c.error().Metin(), (kok / "c") + ": 4096 bayttan büyük");

  auto yok = anahtar::DosyaOku(kok / "yok");
  ASSERT_FALSE(yok.has_value());
  EXPECT_EQ(yok.error().Metin(), "open " + (kok / "yok") + ": No such file or directory");
  EXPECT_TRUE(yok.error().Is(anahtar::ErrDosyaYok));

  // A check of the opened file runs before the read, and its error is returned.
  int denetlenen = -1;
  // The size seen by the check shows that it gets the status of the file just opened.
  auto red = anahtar::DosyaOku(kok / "b", [&](int fd, const struct stat& durum) -> temel::Belki<void> {
    denetlenen = fd;
    EXPECT_EQ(durum.st_size, 4096);
    return temel::Hatali("denetim: hayır");
  });
  ASSERT_FALSE(red.has_value());
  EXPECT_EQ(red.error().Metin(), "denetim: hayır");
  // Still -1 if the check was never called.
  EXPECT_GE(denetlenen, 0);
}

// Temporaries get names of their own and exactly the bits asked for; a name
// taken by a file or a symlink is never opened.
TEST(GeciciOlustur, TekAdVeTamMod) {
  testler::GeciciDizin kok;
  // This mask would reduce 0755 to 0700 and 0644 to 0600, so the modes checked below show that the
  // bits are set regardless of it.
  testler::Umask maske(077);
  const std::string hedef = kok / "hedef";
  std::string ilkAd, ikinciAd;
  auto ilk = anahtar::GeciciOlustur(hedef, ".yeni", 0755, ilkAd);
  auto ikinci = anahtar::GeciciOlustur(hedef, ".yeni", 0644, ikinciAd);
  ASSERT_TRUE(ilk.has_value()) << ilk.error().Metin();
  ASSERT_TRUE(ikinci.has_value()) << ikinci.error().Metin();
  EXPECT_NE(ilkAd, ikinciAd);
  for (const std::string& ad : {ilkAd, ikinciAd}) {
    EXPECT_TRUE(ad.starts_with(hedef + ".yeni.")) << ad;
    // The 12 extra characters are the 6 of ".yeni." and the 6 that replace the template's XXXXXX.
    EXPECT_EQ(ad.size(), hedef.size() + 12) << ad;
  }
  EXPECT_EQ(testler::Mod(ilkAd), 0755) << "the mask does not apply";
  EXPECT_EQ(testler::Mod(ikinciAd), 0644);

  // Where the directory cannot take a file, the template is named.
  std::string ad = "önceki";
  auto yok = anahtar::GeciciOlustur(kok / "yok/hedef", ".tmp", 0600, ad);
  ASSERT_FALSE(yok.has_value());
  EXPECT_EQ(yok.error().Metin(), "open " + (kok / "yok/hedef") + ".tmp.XXXXXX: No such file or directory");
  // The name held "önceki" before the call, so a failure must clear it and leave no stale path to
  // a caller.
  EXPECT_EQ(ad, "");
}

}  // namespace
