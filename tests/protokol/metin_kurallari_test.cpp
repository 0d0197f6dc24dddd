#include "protokol/metin_kurallari.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using protokol::ErrTakmaAdGecersiz;

TEST(TakmaAdNormalize, HataMetniEnTireTasir) {
  EXPECT_EQ(ErrTakmaAdGecersiz.Metin(), "protokol: takma ad geçersiz (4\u201320 harf/rakam)");
}

struct NormalizeDurumu {
  const char* ad;
  std::string girdi;
  std::string beklenen;  // ignored when hata is set
  bool hata;
};

class TakmaAdNormalizeTablo : public ::testing::TestWithParam<NormalizeDurumu> {};

TEST_P(TakmaAdNormalizeTablo, Sonuc) {
  const auto& d = GetParam();
  auto r = protokol::TakmaAdNormalize(d.girdi);
  if (d.hata) {
    ASSERT_FALSE(r) << "got " << *r;
    EXPECT_TRUE(r.error().Is(ErrTakmaAdGecersiz));
    EXPECT_EQ(r.error().Metin(), ErrTakmaAdGecersiz.Metin());
  } else {
    ASSERT_TRUE(r) << r.error().Metin();
    EXPECT_EQ(*r, d.beklenen);
    if (!r->empty()) {
      EXPECT_TRUE(protokol::TakmaAdGecerli(*r));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Durumlar, TakmaAdNormalizeTablo,
    ::testing::Values(
        NormalizeDurumu{"TurkceHarfler", "Ağ Şubesi 7", "agsubesi7", false},
        NormalizeDurumu{"BuyukIYaniNoktaliI", "DESTEK ÇIKIŞ", "destekcikis", false},
        NormalizeDurumu{"TablonunTumu", "şŞıIİîğĞçÇöÖüÜûâ", "ssiiiiggccoouuua", false},
        NormalizeDurumu{"UcKarakterKalir", "ab c", "", true},
        NormalizeDurumu{"YalnizBosluk", " \t\n ", "", false},
        NormalizeDurumu{"BosMetin", "", "", false},
        NormalizeDurumu{"UnicodeBoslukYalniz", "\u00a0\u3000\u2003\u0085", "", false},
        NormalizeDurumu{"UnicodeBoslukKirpilir", "\u3000\u00a0Destek1\u2028\u202f", "destek1", false},
        NormalizeDurumu{"YalnizNoktalama", "!!!---???", "", true},
        NormalizeDurumu{"YirmiKarakter", "abcdefghij0123456789", "abcdefghij0123456789", false},
        NormalizeDurumu{"YirmiBirKarakter", "abcdefghij0123456789x", "", true},
        NormalizeDurumu{"DortKarakter", "A-B-C-D", "abcd", false},
        NormalizeDurumu{"KatlanmayanHarflerDuser", "destekéñß", "destek", false},
        NormalizeDurumu{"KelvinIsaretiK", "\u212Aapi1", "kapi1", false},
        NormalizeDurumu{"AngstromDuser", "\u212Bdest", "dest", false},
        NormalizeDurumu{"TamGenislikRakamDuser", "abc\uff11", "", true},
        NormalizeDurumu{"GecersizBaytDuser", "ab\xff\xfe" "cd", "abcd", false},
        NormalizeDurumu{"IcBosluklarDuser", "a b\tc\u00a0d", "abcd", false}),
    [](const auto& bilgi) { return std::string(bilgi.param.ad); });

TEST(TakmaAdGecerli, Bicimler) {
  EXPECT_TRUE(protokol::TakmaAdGecerli("abcd"));
  EXPECT_TRUE(protokol::TakmaAdGecerli("a1b2c3d4e5f6g7h8i9j0"));
  EXPECT_FALSE(protokol::TakmaAdGecerli(""));
  EXPECT_FALSE(protokol::TakmaAdGecerli("abc"));
  EXPECT_FALSE(protokol::TakmaAdGecerli("a1b2c3d4e5f6g7h8i9j0k"));
  EXPECT_FALSE(protokol::TakmaAdGecerli("Abcd"));
  EXPECT_FALSE(protokol::TakmaAdGecerli("ab-cd"));
  EXPECT_FALSE(protokol::TakmaAdGecerli("ağsube"));
}

TEST(Kod, GecerliAltiRakamdir) {
  EXPECT_TRUE(protokol::KodGecerli("123456"));
  EXPECT_TRUE(protokol::KodGecerli("000000"));
  EXPECT_FALSE(protokol::KodGecerli("12345"));
  EXPECT_FALSE(protokol::KodGecerli("1234567"));
  EXPECT_FALSE(protokol::KodGecerli("12a456"));
  EXPECT_FALSE(protokol::KodGecerli("123 45"));
  EXPECT_FALSE(protokol::KodGecerli("١٢٣٤٥٦"));  // Arabic-Indic digits
  EXPECT_FALSE(protokol::KodGecerli(""));
}

TEST(Kod, Bicimle) {
  EXPECT_EQ(protokol::KodBicimle("123456"), "123 456");
  EXPECT_EQ(protokol::KodBicimle("12a456"), "12a456");
  EXPECT_EQ(protokol::KodBicimle("12345"), "12345");
  EXPECT_EQ(protokol::KodBicimle(""), "");
}

TEST(Kod, Maskele) {
  EXPECT_EQ(protokol::KodMaskele(""), "***");
  EXPECT_EQ(protokol::KodMaskele("12"), "***");
  EXPECT_EQ(protokol::KodMaskele("123"), "***123");
  EXPECT_EQ(protokol::KodMaskele("123456"), "***456");
}

TEST(Kisalt, KarakterSayar) {
  const std::string otuzIki(32, 'x');
  EXPECT_EQ(protokol::kisalt(otuzIki, 32), otuzIki);
  EXPECT_EQ(protokol::kisalt(std::string(40, 'y'), 32), std::string(32, 'y') + "…");
  EXPECT_EQ(protokol::kisalt("", 32), "");
  // Characters, not bytes: 20 two-byte letters fit in 20.
  std::string ce;
  for (int i = 0; i < 20; ++i) ce += "ç";
  EXPECT_EQ(protokol::kisalt(ce, 20), ce);
  EXPECT_EQ(protokol::kisalt(ce, 16), ce.substr(0, 32) + "…");
  // Each invalid byte counts as one character and is kept as it was.
  EXPECT_EQ(protokol::kisalt("\xff\xfe\xfd", 3), "\xff\xfe\xfd");
  EXPECT_EQ(protokol::kisalt("\xff\xfe\xfdz", 2), "\xff\xfe…");
  EXPECT_EQ(protokol::kisalt("abc", 0), "…");
}

}  // namespace
