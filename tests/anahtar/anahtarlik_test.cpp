#include "anahtar/anahtarlik.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "anahtar/gecici_dizin.h"
#include "anahtar/anahtar_test_yardimci.h"

namespace {

using testler::Baytlar;
using testler::DosyaIcerigi;
using testler::DosyaYaz;
using testler::Mod;
using testler::Var;

class AnahtarDeposu : public ::testing::Test {
 protected:
  testler::GeciciDizin kok;
  testler::Umask maske{022};
  std::string dizin = kok / "yapilandirma/tervan-uzak";
  std::string anahtarYolu = dizin + "/anahtar";
  std::string kurulumYolu = dizin + "/kurulum";

  anahtar::AnahtarlikPtr yukle() {
    auto a = anahtar::Yukle(dizin);
    EXPECT_TRUE(a.has_value()) << a.error().Metin();
    return a.value_or(nullptr);
  }

  // A 64-byte private key whose public half is the given bytes, not derived from the seed.
  static Baytlar ornekOzel(std::uint8_t tohum, std::uint8_t genel) {
    Baytlar ozel(64, tohum);
    std::fill(ozel.begin() + 32, ozel.end(), genel);
    return ozel;
  }
};

TEST_F(AnahtarDeposu, IlkYuklemeDiziniVeAnahtarDosyasiniOlusturur) {
  ASSERT_FALSE(Var(kok / "yapilandirma"));
  auto a = yukle();
  ASSERT_NE(a, nullptr);

  EXPECT_EQ(Mod(kok / "yapilandirma"), 0700) << "a missing parent is made 0700 too";
  EXPECT_EQ(Mod(dizin), 0700);
  EXPECT_EQ(Mod(anahtarYolu), 0600);
  EXPECT_FALSE(Var(anahtarYolu + ".tmp"));
  EXPECT_EQ(a->Dizin, dizin);

  const std::string metin = DosyaIcerigi(anahtarYolu);
  ASSERT_EQ(metin.size(), 88u);
  EXPECT_EQ(metin.find_first_of("\r\n \t"), std::string::npos);
  const auto ozel = testler::Base64Ac(metin);
  ASSERT_TRUE(ozel.has_value());
  ASSERT_EQ(ozel->size(), 64u);
  EXPECT_TRUE(std::equal(a->Genel.begin(), a->Genel.end(), ozel->begin() + 32));
  // The stored public half belongs to the stored seed.
  EXPECT_EQ(testler::TohumdanGenel(ozel->data()), Baytlar(ozel->begin() + 32, ozel->end()));
}

TEST_F(AnahtarDeposu, VarOlanDizinModunuKorur) {
  ASSERT_EQ(::mkdir((kok / "yapilandirma").c_str(), 0755), 0);
  ASSERT_NE(yukle(), nullptr);
  EXPECT_EQ(Mod(kok / "yapilandirma"), 0755);
  EXPECT_EQ(Mod(dizin), 0700);
}

TEST_F(AnahtarDeposu, IkinciYuklemeAyniAnahtariVerirDosyayaDokunmaz) {
  auto ilk = yukle();
  ASSERT_NE(ilk, nullptr);
  const std::string metin = DosyaIcerigi(anahtarYolu);
  auto ikinci = yukle();
  ASSERT_NE(ikinci, nullptr);
  EXPECT_EQ(ikinci->Genel, ilk->Genel);
  EXPECT_EQ(ikinci->Pubkey(), ilk->Pubkey());
  EXPECT_EQ(DosyaIcerigi(anahtarYolu), metin);
}

TEST_F(AnahtarDeposu, KenarBosluklariOlanDosyaYuklenir) {
  const Baytlar ozel = ornekOzel(7, 9);
  const std::string kodlu = testler::Base64Yap(ozel);
  for (const std::string& metin : {kodlu + "\n", kodlu + "\r\n", "  " + kodlu + " \t\n"}) {
    ASSERT_NE(yukle(), nullptr);
    DosyaYaz(anahtarYolu, metin);
    auto a = yukle();
    ASSERT_NE(a, nullptr);
    // The public half is taken as stored, even when it does not match the seed.
    EXPECT_TRUE(std::all_of(a->Genel.begin(), a->Genel.end(), [](std::uint8_t b) { return b == 9; }));
    EXPECT_EQ(DosyaIcerigi(anahtarYolu), metin);
  }
}

TEST_F(AnahtarDeposu, BozukDosyaBildirilirVeDokunulmaz) {
  const std::string bozuklar[] = {
      testler::Base64Yap(Baytlar(63, 1)),
      testler::Base64Yap(Baytlar(65, 1)),
      "bu base64 değil!",
      testler::Base64Yap(Baytlar(64, 1)).substr(0, 87),  // padding missing
      "",
  };
  ASSERT_NE(yukle(), nullptr);
  for (const std::string& metin : bozuklar) {
    DosyaYaz(anahtarYolu, metin);
    auto a = anahtar::Yukle(dizin);
    ASSERT_FALSE(a.has_value()) << metin;
    EXPECT_EQ(a.error().Metin(), "anahtar: özel anahtar biçimi bozuk");
    EXPECT_EQ(DosyaIcerigi(anahtarYolu), metin) << "a damaged key is never replaced";
    EXPECT_FALSE(Var(anahtarYolu + ".tmp"));
  }
}

TEST_F(AnahtarDeposu, BosDizinReddedilir) {
  auto y = anahtar::Yukle("");
  ASSERT_FALSE(y.has_value());
  EXPECT_EQ(y.error().Metin(), "anahtar: dizin boş");
  auto n = anahtar::Yenile("");
  ASSERT_FALSE(n.has_value());
  EXPECT_EQ(n.error().Metin(), "anahtar: dizin boş");
}

TEST_F(AnahtarDeposu, DizinOlusturulamazsaHataVerir) {
  DosyaYaz(kok / "dosya", "x");
  const std::string altDizin = kok / "dosya/alt";
  for (auto islem : {anahtar::Yukle, anahtar::Yenile}) {
    auto a = islem(altDizin);
    ASSERT_FALSE(a.has_value());
    EXPECT_EQ(a.error().Metin(), "anahtar: dizin oluşturulamadı: mkdir " + (kok / "dosya") + ": Not a directory");
  }
}

TEST_F(AnahtarDeposu, OkunamayanDosyaHataVerir) {
  ASSERT_NE(yukle(), nullptr);
  ASSERT_EQ(::unlink(anahtarYolu.c_str()), 0);
  ASSERT_EQ(::mkdir(anahtarYolu.c_str(), 0700), 0);
  auto a = anahtar::Yukle(dizin);
  ASSERT_FALSE(a.has_value());
  EXPECT_EQ(a.error().Metin(), "anahtar: okunamadı: read " + anahtarYolu + ": Is a directory");
}

TEST_F(AnahtarDeposu, YenileAnahtariDegistirirEskiKayitDegismez) {
  auto eski = yukle();
  ASSERT_NE(eski, nullptr);
  const auto eskiGenel = eski->Genel;
  const std::string eskiMetin = DosyaIcerigi(anahtarYolu);

  auto yeni = anahtar::Yenile(dizin);
  ASSERT_TRUE(yeni.has_value()) << yeni.error().Metin();
  EXPECT_NE((*yeni)->Genel, eskiGenel);
  EXPECT_EQ(eski->Genel, eskiGenel);
  EXPECT_NE(DosyaIcerigi(anahtarYolu), eskiMetin);
  EXPECT_EQ(Mod(anahtarYolu), 0600);

  auto tekrar = yukle();
  ASSERT_NE(tekrar, nullptr);
  EXPECT_EQ(tekrar->Genel, (*yeni)->Genel);
}

TEST_F(AnahtarDeposu, EskiGeciciDosyaYenidenKullanilir) {
  ASSERT_NE(yukle(), nullptr);
  DosyaYaz(anahtarYolu + ".tmp", std::string(500, 'x'));
  ASSERT_EQ(::chmod((anahtarYolu + ".tmp").c_str(), 0644), 0);
  auto yeni = anahtar::Yenile(dizin);
  ASSERT_TRUE(yeni.has_value()) << yeni.error().Metin();
  EXPECT_EQ(DosyaIcerigi(anahtarYolu).size(), 88u);
  EXPECT_EQ(Mod(anahtarYolu), 0600) << "the key never takes the leftover's bits";
  EXPECT_FALSE(Var(anahtarYolu + ".tmp"));
}

TEST_F(AnahtarDeposu, TasinamayanYazimGeciciDosyaBirakmaz) {
  // A directory in the key file's place makes the rename fail.
  ASSERT_NE(yukle(), nullptr);
  ASSERT_EQ(::unlink(anahtarYolu.c_str()), 0);
  ASSERT_EQ(::mkdir(anahtarYolu.c_str(), 0700), 0);
  DosyaYaz(anahtarYolu + "/engel", "x");

  auto yeni = anahtar::Yenile(dizin);
  ASSERT_FALSE(yeni.has_value());
  EXPECT_EQ(yeni.error().Metin(), "anahtar: taşınamadı: rename " + anahtarYolu + ".tmp " + anahtarYolu +
                                      ": Is a directory");
  EXPECT_FALSE(Var(anahtarYolu + ".tmp"));
}

TEST_F(AnahtarDeposu, YazilamayanGeciciDosyaHataVerir) {
  ASSERT_NE(yukle(), nullptr);
  const std::string eski = DosyaIcerigi(anahtarYolu);
  ASSERT_EQ(::mkdir((anahtarYolu + ".tmp").c_str(), 0700), 0);
  auto yeni = anahtar::Yenile(dizin);
  ASSERT_FALSE(yeni.has_value());
  EXPECT_EQ(yeni.error().Metin(), "anahtar: yazılamadı: open " + anahtarYolu + ".tmp: Is a directory");
  EXPECT_EQ(DosyaIcerigi(anahtarYolu), eski);
}

TEST_F(AnahtarDeposu, PubkeyVeImza) {
  auto a = yukle();
  ASSERT_NE(a, nullptr);
  const std::string pubkey = a->Pubkey();
  ASSERT_EQ(pubkey.size(), 44u);
  EXPECT_EQ(testler::Base64Ac(pubkey), Baytlar(a->Genel.begin(), a->Genel.end()));

  const Baytlar mesaj = {'t', 'e', 's', 't', 0, 1, 2};
  auto imza = a->Imzala(mesaj);
  ASSERT_TRUE(imza.has_value()) << imza.error().Metin();
  ASSERT_EQ(imza->size(), 88u);
  const auto ham = testler::Base64Ac(*imza);
  ASSERT_TRUE(ham.has_value());
  EXPECT_TRUE(testler::ImzaDogru(a->Genel.data(), mesaj, *ham));
  EXPECT_FALSE(testler::ImzaDogru(a->Genel.data(), Baytlar{'b', 'a', 's', 'k', 'a'}, *ham));
}

TEST_F(AnahtarDeposu, KurulumAnahtariKirpilarakSaklanir) {
  auto a = yukle();
  ASSERT_NE(a, nullptr);
  struct Ornek {
    std::string girdi;
    std::string saklanan;
  };
  const Ornek ornekler[] = {
      {"kurum-anahtari-42\n", "kurum-anahtari-42"},
      {"  \t iki kelime \r\n", "iki kelime"},
      {"\xc2\xa0" "nbsp\xe3\x80\x80", "nbsp"},  // no-break and ideographic spaces
      {"düz", "düz"},
  };
  for (const auto& o : ornekler) {
    auto ozet = a->KurulumAnahtariKaydet(o.girdi);
    ASSERT_TRUE(ozet.has_value()) << ozet.error().Metin();
    EXPECT_EQ(*ozet, testler::Sha256Hex(o.saklanan));
    EXPECT_EQ(DosyaIcerigi(kurulumYolu), o.saklanan);
    EXPECT_EQ(Mod(kurulumYolu), 0600);
    EXPECT_FALSE(Var(kurulumYolu + ".tmp"));
    auto okunan = a->KurulumAnahtariOzeti();
    ASSERT_TRUE(okunan.has_value());
    EXPECT_EQ(*okunan, *ozet);
  }
}

TEST_F(AnahtarDeposu, BosKurulumAnahtariKaydiSiler) {
  auto a = yukle();
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->KurulumAnahtariKaydet("anahtar").has_value());
  ASSERT_TRUE(Var(kurulumYolu));
  for (int i = 0; i < 2; ++i) {  // the second time there is nothing left to remove
    auto ozet = a->KurulumAnahtariKaydet(" \n\t");
    ASSERT_TRUE(ozet.has_value()) << ozet.error().Metin();
    EXPECT_EQ(*ozet, "");
    EXPECT_FALSE(Var(kurulumYolu));
  }
  auto okunan = a->KurulumAnahtariOzeti();
  ASSERT_TRUE(okunan.has_value());
  EXPECT_EQ(*okunan, "");
}

TEST_F(AnahtarDeposu, YalnizBoslukIcerenKurulumDosyasiBosOzetVerir) {
  auto a = yukle();
  ASSERT_NE(a, nullptr);
  DosyaYaz(kurulumYolu, " \n\n ");
  auto okunan = a->KurulumAnahtariOzeti();
  ASSERT_TRUE(okunan.has_value());
  EXPECT_EQ(*okunan, "");
}

TEST_F(AnahtarDeposu, KurulumDosyasiYerindeDizinVarsaHatalar) {
  auto a = yukle();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(::mkdir(kurulumYolu.c_str(), 0700), 0);
  DosyaYaz(kurulumYolu + "/engel", "x");

  auto kayit = a->KurulumAnahtariKaydet("anahtar");
  ASSERT_FALSE(kayit.has_value());
  EXPECT_EQ(kayit.error().Metin(),
            "anahtar: taşınamadı: rename " + kurulumYolu + ".tmp " + kurulumYolu + ": Is a directory");
  EXPECT_FALSE(Var(kurulumYolu + ".tmp"));

  auto silme = a->KurulumAnahtariKaydet("");
  ASSERT_FALSE(silme.has_value());
  EXPECT_EQ(silme.error().Metin(), "anahtar: kurulum silinemedi: remove " + kurulumYolu + ": Is a directory");

  auto okuma = a->KurulumAnahtariOzeti();
  ASSERT_FALSE(okuma.has_value());
  EXPECT_EQ(okuma.error().Metin(), "anahtar: kurulum okunamadı: read " + kurulumYolu + ": Is a directory");
}

}  // namespace
