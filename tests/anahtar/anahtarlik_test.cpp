/*
 * Drives the key store against real files in a temporary directory and checks what it returns, the
 * exact error texts and what is left on disk. A typical test loads once through the fixture, which
 * creates the directory and the key, then damages, replaces or loosens a file and calls the store
 * again. Contents, modes and leftover temporaries are read back with separate helpers, and key
 * material is checked with OpenSSL, so the store does not vouch for itself. The key file and the
 * install key file share their rules for reading and writing, so several tests put both through
 * the same cases.
 */
#include "anahtar/anahtarlik.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "anahtar/anahtar_test_yardimci.h"
#include "ortak/gecici_dizin.h"

namespace {

using testler::Baytlar;
using testler::DosyaIcerigi;
using testler::DosyaYaz;
using testler::Mod;
using testler::Var;

// The members are built in declaration order: dizin is formed from kok, and the two file paths
// from dizin, so the order must stay. Only the paths are set here; the directories appear with the
// first successful load.
class AnahtarDeposu : public ::testing::Test {
 protected:
  testler::GeciciDizin kok;
  // Under this mask an ordinary new directory would get 0755 and an ordinary file 0644, so the
  // 0700 and 0600 expected below must come from the store itself.
  testler::Umask maske{022};
  std::string dizin = kok / "yapilandirma/tervan-uzak";
  std::string anahtarYolu = dizin + "/anahtar";
  std::string kurulumYolu = dizin + "/kurulum";

  // For loads that must succeed. An error fails the test with its message and gives null, so
  // callers assert the pointer before they use it. Tests that expect an error call anahtar::Yukle
  // directly.
  anahtar::AnahtarlikPtr yukle() {
    auto a = anahtar::Yukle(dizin);
    // The message after << is evaluated only when the expectation fails, so error() is not called
    // on a successful result.
    EXPECT_TRUE(a.has_value()) << a.error().Metin();
    return a.value_or(nullptr);
  }

  // A 64-byte private key: the seed of 32 equal bytes and its public key.
  static Baytlar ornekOzel(std::uint8_t tohum) {
    // Parentheses are needed here: braces would make a vector of two bytes, 32 and tohum, instead
    // of 32 equal ones.
    Baytlar ozel(32, tohum);
    const Baytlar genel = testler::TohumdanGenel(ozel.data());
    ozel.insert(ozel.end(), genel.begin(), genel.end());
    return ozel;
  }

  // The temporaries of the key store left in the key directory.
  std::vector<std::string> geciciler() const {
    // The prefixes end without a dot, so this also finds names such as anahtar.tmp and
    // anahtar.tmp.eski, which GeciciDosyaAdiTekVeBaglantiIzlenmez plants itself.
    auto adlar = testler::Baslayanlar(dizin, "anahtar.tmp");
    const auto kurulum = testler::Baslayanlar(dizin, "kurulum.tmp");
    adlar.insert(adlar.end(), kurulum.begin(), kurulum.end());
    return adlar;
  }
};

using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// The text as a literal piece of an extended regular expression.
std::string Kacis(const std::string& metin) {
  std::string r;
  for (const char c : metin) {
    // An unescaped dot in a path would match any character. The path a.b becomes a\.b and matches
    // only itself.
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) r += '\\';
    r += c;
  }
  return r;
}

// A temporary of the key store: the file's name, ".tmp." and six characters.
std::string Gecici(const std::string& yol) { return Kacis(yol) + "\\.tmp\\.[A-Za-z0-9]{6}"; }

TEST_F(AnahtarDeposu, IlkYuklemeDiziniVeAnahtarDosyasiniOlusturur) {
  // The parent has to be missing at first, or its mode would say nothing about how the store
  // creates it.
  ASSERT_FALSE(Var(kok / "yapilandirma"));
  auto a = yukle();
  ASSERT_NE(a, nullptr);

  EXPECT_EQ(Mod(kok / "yapilandirma"), 0700) << "a missing parent is made 0700 too";
  EXPECT_EQ(Mod(dizin), 0700);
  EXPECT_EQ(Mod(anahtarYolu), 0600);
  EXPECT_THAT(geciciler(), IsEmpty());
  EXPECT_EQ(a->Dizin, dizin);

  const std::string metin = DosyaIcerigi(anahtarYolu);
  // 64 bytes fill 21 groups of three and leave one over, so base64 needs 22 groups of four
  // characters, 88 in all, the last two being padding.
  ASSERT_EQ(metin.size(), 88u);
  EXPECT_EQ(metin.find_first_of("\r\n \t"), std::string::npos);
  const auto ozel = testler::Base64Ac(metin);
  ASSERT_TRUE(ozel.has_value());
  ASSERT_EQ(ozel->size(), 64u);
  // Bytes 0 to 31 of the file are the seed and bytes 32 to 63 the public key, which Genel must
  // equal.
  EXPECT_TRUE(std::equal(a->Genel.begin(), a->Genel.end(), ozel->begin() + 32));
  // The stored public half belongs to the stored seed.
  EXPECT_EQ(testler::TohumdanGenel(ozel->data()), Baytlar(ozel->begin() + 32, ozel->end()));
}

// Only directories that the store creates get 0700. A parent that was there before keeps its 0755,
// while the key directory below it is still made private.
TEST_F(AnahtarDeposu, VarOlanDizinModunuKorur) {
  ASSERT_EQ(::mkdir((kok / "yapilandirma").c_str(), 0755), 0);
  ASSERT_NE(yukle(), nullptr);
  EXPECT_EQ(Mod(kok / "yapilandirma"), 0755);
  EXPECT_EQ(Mod(dizin), 0700);
}

// A second load that generated a key again would differ from the first both in Genel and in the
// text of the file.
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
  const Baytlar ozel = ornekOzel(7);
  const std::string kodlu = testler::Base64Yap(ozel);
  for (const std::string& metin : {kodlu + "\n", kodlu + "\r\n", "  " + kodlu + " \t\n"}) {
    // The first round needs this load to create the directory before DosyaYaz writes into it.
    ASSERT_NE(yukle(), nullptr);
    DosyaYaz(anahtarYolu, metin);
    auto a = yukle();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(std::equal(a->Genel.begin(), a->Genel.end(), ozel.begin() + 32));
    // The whitespace is trimmed only in memory; the file is not rewritten in a normal form.
    EXPECT_EQ(DosyaIcerigi(anahtarYolu), metin);
  }
}

TEST_F(AnahtarDeposu, BozukDosyaBildirilirVeDokunulmaz) {
  // A bit flipped in either half keeps the text valid base64 of 64 bytes,
  // but the public half no longer belongs to the seed.
  Baytlar tohumuBozuk = ornekOzel(3);
  // Byte 5 lies in the seed, and byte 40 below is byte 8 of the public half.
  tohumuBozuk[5] ^= 0x10;
  Baytlar geneliBozuk = ornekOzel(3);
  geneliBozuk[40] ^= 0x01;
  // 63 and 65 bytes are the nearest wrong lengths. Cutting the 88 characters to 87 leaves a length
  // that is no multiple of four. The last entry decodes to the right 64 bytes, but its second half
  // is not the public key of the first.
  const std::string bozuklar[] = {
      testler::Base64Yap(Baytlar(63, 1)),
      testler::Base64Yap(Baytlar(65, 1)),
      "bu base64 değil!",
      testler::Base64Yap(ornekOzel(1)).substr(0, 87),  // padding missing
      "",
      testler::Base64Yap(tohumuBozuk),
      testler::Base64Yap(geneliBozuk),
      testler::Base64Yap(Baytlar(64, 1)),
  };
  ASSERT_NE(yukle(), nullptr);
  for (const std::string& metin : bozuklar) {
    DosyaYaz(anahtarYolu, metin);
    auto a = anahtar::Yukle(dizin);
    ASSERT_FALSE(a.has_value()) << metin;
    EXPECT_EQ(a.error().Metin(), "anahtar: özel anahtar biçimi bozuk");
    EXPECT_EQ(DosyaIcerigi(anahtarYolu), metin) << "a damaged key is never replaced";
    EXPECT_THAT(geciciler(), IsEmpty());
  }
}

// Both entry points refuse an empty path with the store's own message, not with the text of a
// failed system call.
TEST_F(AnahtarDeposu, BosDizinReddedilir) {
  auto y = anahtar::Yukle("");
  ASSERT_FALSE(y.has_value());
  EXPECT_EQ(y.error().Metin(), "anahtar: dizin boş");
  auto n = anahtar::Yenile("");
  ASSERT_FALSE(n.has_value());
  EXPECT_EQ(n.error().Metin(), "anahtar: dizin boş");
}

// A regular file stands where a parent directory is needed, so mkdir fails even for root, whom
// missing write permission would not stop. The error names that parent, kok/dosya, and not the
// requested directory below it.
TEST_F(AnahtarDeposu, DizinOlusturulamazsaHataVerir) {
  DosyaYaz(kok / "dosya", "x");
  const std::string altDizin = kok / "dosya/alt";
  for (auto islem : {anahtar::Yukle, anahtar::Yenile}) {
    auto a = islem(altDizin);
    ASSERT_FALSE(a.has_value());
    EXPECT_EQ(a.error().Metin(), "anahtar: dizin oluşturulamadı: mkdir " + (kok / "dosya") + ": Not a directory");
  }
}

// Only a regular file of at most 4 KiB is read, and it is refused at once:
// a FIFO is not waited on, a device or a huge file is not read.
TEST_F(AnahtarDeposu, DuzenliOlmayanYaDaBuyukDosyaReddedilir) {
  // hazirla puts the unsuitable object at the given path, and neden is the reason that both error
  // messages must end with.
  struct Ornek {
    const char* ad;
    std::function<void(const std::string&)> hazirla;
    std::string neden;
  };
  // /dev/zero would never reach an end if it were read. The 1 GiB file is only given its length by
  // ftruncate, so it costs no writing. 4097 bytes is one more than the limit.
  const Ornek ornekler[] = {
      {"dizin", [](const std::string& y) { ::mkdir(y.c_str(), 0700); }, "düzenli bir dosya değil"},
      {"fifo", [](const std::string& y) { ::mkfifo(y.c_str(), 0600); }, "düzenli bir dosya değil"},
      {"/dev/zero", [](const std::string& y) { ::symlink("/dev/zero", y.c_str()); }, "düzenli bir dosya değil"},
      {"1 GiB",
       [](const std::string& y) {
         const int fd = ::open(y.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
         EXPECT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
         ::close(fd);
       },
       "4096 bayttan büyük"},
      {"4097 bayt", [](const std::string& y) { DosyaYaz(y, std::string(4097, 'A')); }, "4096 bayttan büyük"},
  };
  // Loaded while the key file is still good: KurulumAnahtariOzeti is called on a loaded key, and
  // Yukle returns none once the file is replaced.
  auto kayitli = yukle();
  ASSERT_NE(kayitli, nullptr);
  for (const auto& o : ornekler) {
    SCOPED_TRACE(o.ad);
    for (const std::string& yol : {anahtarYolu, kurulumYolu}) {
      // The previous round may have left a directory, a FIFO or a link here. remove_all clears
      // each of them and removes a link itself, not its target.
      std::filesystem::remove_all(yol);
      o.hazirla(yol);
    }
    auto a = anahtar::Yukle(dizin);
    ASSERT_FALSE(a.has_value());
    EXPECT_EQ(a.error().Metin(), "anahtar: okunamadı: " + anahtarYolu + ": " + o.neden);
    auto ozet = kayitli->KurulumAnahtariOzeti();
    ASSERT_FALSE(ozet.has_value());
    EXPECT_EQ(ozet.error().Metin(), "anahtar: kurulum okunamadı: " + kurulumYolu + ": " + o.neden);
  }
  std::filesystem::remove_all(kurulumYolu);
  // Exactly 4096 bytes are still read (and found not to be a key).
  DosyaYaz(anahtarYolu, std::string(4096, 'A'));
  auto a = anahtar::Yukle(dizin);
  ASSERT_FALSE(a.has_value());
  // The complaint is now about the format and no longer about the size, so the limit of 4096 is
  // inclusive.
  EXPECT_EQ(a.error().Metin(), "anahtar: özel anahtar biçimi bozuk");
}

TEST_F(AnahtarDeposu, YenileAnahtariDegistirirEskiKayitDegismez) {
  auto eski = yukle();
  ASSERT_NE(eski, nullptr);
  // Copied before the renewal, because comparing eski->Genel with itself afterwards would prove
  // nothing.
  const auto eskiGenel = eski->Genel;
  const std::string eskiMetin = DosyaIcerigi(anahtarYolu);

  auto yeni = anahtar::Yenile(dizin);
  ASSERT_TRUE(yeni.has_value()) << yeni.error().Metin();
  EXPECT_NE((*yeni)->Genel, eskiGenel);
  EXPECT_EQ(eski->Genel, eskiGenel);
  EXPECT_NE(DosyaIcerigi(anahtarYolu), eskiMetin);
  EXPECT_EQ(Mod(anahtarYolu), 0600);

  // A fresh load must give the renewed key, which shows that the returned object and the file
  // agree.
  auto tekrar = yukle();
  ASSERT_NE(tekrar, nullptr);
  EXPECT_EQ(tekrar->Genel, (*yeni)->Genel);
}

// Each write goes through a new temporary with a name of its own, created
// exclusively: a leftover or a planted symlink at an old name is never
// opened, so the file it points to is not written.
TEST_F(AnahtarDeposu, GeciciDosyaAdiTekVeBaglantiIzlenmez) {
  auto a = yukle();
  ASSERT_NE(a, nullptr);
  const std::string kurban = kok / "kurban";
  DosyaYaz(kurban, "dokunulmamalı");
  // The links stand at the plain .tmp names, without a random suffix. A write through either of
  // them would change kurban.
  for (const std::string& ad : {anahtarYolu + ".tmp", kurulumYolu + ".tmp"}) {
    ASSERT_EQ(::symlink(kurban.c_str(), ad.c_str()), 0);
  }
  DosyaYaz(anahtarYolu + ".tmp.eski", std::string(500, 'x'));  // left by an interrupted write

  // One renewal and one saved install key, so that both files go through the temporary and the
  // rename.
  auto yeni = anahtar::Yenile(dizin);
  ASSERT_TRUE(yeni.has_value()) << yeni.error().Metin();
  ASSERT_TRUE((*yeni)->KurulumAnahtariKaydet("kurum").has_value());

  EXPECT_EQ(DosyaIcerigi(kurban), "dokunulmamalı");
  // 0644 is the mode DosyaYaz left under the fixture's mask. It would also reveal a change of mode
  // through the link, even if the contents had stayed the same.
  EXPECT_EQ(Mod(kurban), 0644);
  // The links must survive too: the store does not clear away names it did not create.
  for (const std::string& ad : {anahtarYolu + ".tmp", kurulumYolu + ".tmp"}) {
    EXPECT_TRUE(std::filesystem::is_symlink(ad)) << ad;
  }
  EXPECT_EQ(DosyaIcerigi(anahtarYolu).size(), 88u);
  EXPECT_EQ(Mod(anahtarYolu), 0600);
  EXPECT_EQ(DosyaIcerigi(kurulumYolu), "kurum");
  EXPECT_EQ(Mod(kurulumYolu), 0600);
  // These three names were planted above; a fourth would be a temporary the store had left behind.
  EXPECT_THAT(geciciler(), ::testing::UnorderedElementsAre("anahtar.tmp", "kurulum.tmp", "anahtar.tmp.eski"))
      << "nothing of ours is left";
}

TEST_F(AnahtarDeposu, TasinamayanYazimGeciciDosyaBirakmaz) {
  // A directory in the key file's place makes the rename fail.
  ASSERT_NE(yukle(), nullptr);
  // The key file gives way to a directory, which rename cannot replace with a file. The temporary
  // is already written by then, so this covers the cleanup after a late failure.
  ASSERT_EQ(::unlink(anahtarYolu.c_str()), 0);
  ASSERT_EQ(::mkdir(anahtarYolu.c_str(), 0700), 0);
  DosyaYaz(anahtarYolu + "/engel", "x");

  auto yeni = anahtar::Yenile(dizin);
  ASSERT_FALSE(yeni.has_value());
  // The six random characters rule out an exact comparison. The pattern leaves only them open, and
  // MatchesRegex has to match the whole message.
  EXPECT_THAT(yeni.error().Metin(), MatchesRegex("anahtar: taşınamadı: rename " + Gecici(anahtarYolu) + " " +
                                                 Kacis(anahtarYolu) + ": Is a directory"));
  EXPECT_THAT(geciciler(), IsEmpty());
}

TEST_F(AnahtarDeposu, YazilamayanGeciciDosyaHataVerir) {
  ASSERT_NE(yukle(), nullptr);
  const std::string eski = DosyaIcerigi(anahtarYolu);
  // Declared outside the block so that the result outlives the size limit, which should not be in
  // force while the files are checked.
  temel::Belki<anahtar::AnahtarlikPtr> yeni;
  {
    testler::DosyaBoyuSiniri sinir(10);  // the key text does not fit
    yeni = anahtar::Yenile(dizin);
  }
  ASSERT_FALSE(yeni.has_value());
  EXPECT_THAT(yeni.error().Metin(), MatchesRegex("anahtar: yazılamadı: write " + Gecici(anahtarYolu) + ": File too large"));
  // The new text goes to a temporary and is renamed only when complete, so a failed write leaves
  // the old key in place.
  EXPECT_EQ(DosyaIcerigi(anahtarYolu), eski);
  EXPECT_THAT(geciciler(), IsEmpty());
}

// The key directory must be ours and writable by us alone: group or world
// write bits are taken away, a directory of another user is refused.
TEST_F(AnahtarDeposu, AnahtarDiziniSiklastirilir) {
  struct Ornek {
    mode_t mod, beklenen;
  };
  // Only the bits 022 are taken away: 0777 becomes 0755, and so does 0757. The sticky bit of 01777
  // stays, giving 01755, and 0750 is left alone because group reading is allowed.
  const Ornek ornekler[] = {{0777, 0755}, {0775, 0755}, {01777, 01755}, {0757, 0755}, {0750, 0750}, {0700, 0700}};
  ASSERT_NE(yukle(), nullptr);
  for (const auto& o : ornekler) {
    for (auto islem : {anahtar::Yukle, anahtar::Yenile}) {
      // Set again for each operation, since the call before has already tightened the directory.
      ASSERT_EQ(::chmod(dizin.c_str(), o.mod), 0);
      auto a = islem(dizin);
      ASSERT_TRUE(a.has_value()) << a.error().Metin();
      EXPECT_EQ(Mod(dizin), static_cast<int>(o.beklenen)) << std::oct << o.mod;
    }
  }
}

TEST_F(AnahtarDeposu, BaskasininDizinVeDosyalariReddedilir) {
  // Running as root also means that permission bits do not stop the store from reading, so the
  // refusals below must come from its check of the owner.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  auto a = yukle();
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->KurulumAnahtariKaydet("kurum").has_value());
  const std::string anahtarMetni = DosyaIcerigi(anahtarYolu);

  // Files of another user in our directory: refused and left as they are.
  ASSERT_TRUE(testler::BaskasinaVer(anahtarYolu));
  ASSERT_TRUE(testler::BaskasinaVer(kurulumYolu));
  auto y = anahtar::Yukle(dizin);
  ASSERT_FALSE(y.has_value());
  EXPECT_EQ(y.error().Metin(), "anahtar: okunamadı: " + anahtarYolu + ": başka bir kullanıcıya ait");
  auto ozet = a->KurulumAnahtariOzeti();
  ASSERT_FALSE(ozet.has_value());
  EXPECT_EQ(ozet.error().Metin(), "anahtar: kurulum okunamadı: " + kurulumYolu + ": başka bir kullanıcıya ait");
  EXPECT_EQ(DosyaIcerigi(anahtarYolu), anahtarMetni);
  EXPECT_EQ(Mod(anahtarYolu), 0600);

  // A directory of another user: nothing in it is read or written.
  ASSERT_EQ(::lchown(anahtarYolu.c_str(), 0, 0), 0);
  // The key file is root's again by now, so the owner of the directory is the remaining reason for
  // the refusal.
  ASSERT_TRUE(testler::BaskasinaVer(dizin));
  // In a directory of ours this mode would be tightened to 0755. Here it must stay, so the owner
  // has to be checked before any chmod.
  ASSERT_EQ(::chmod(dizin.c_str(), 0777), 0);
  for (auto islem : {anahtar::Yukle, anahtar::Yenile}) {
    auto r = islem(dizin);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Metin(), "anahtar: dizin güvensiz: " + dizin + ": başka bir kullanıcıya ait");
  }
  EXPECT_EQ(DosyaIcerigi(anahtarYolu), anahtarMetni);
  EXPECT_EQ(Mod(dizin), 0777) << "another user's directory is not ours to change";
}

// A key file of ours that others may read or write is put back to 0600.
TEST_F(AnahtarDeposu, GevsekAnahtarDosyasiOnarilir) {
  auto ilk = yukle();
  ASSERT_NE(ilk, nullptr);
  ASSERT_TRUE(ilk->KurulumAnahtariKaydet("kurum").has_value());
  // 0400 and 0700 give others nothing, yet they end at 0600 as well: the mode is set exactly and
  // not just stripped of bits, which would leave 0400 as it was.
  for (const mode_t mod : {0644, 0666, 0640, 0604, 0400, 0700}) {
    ASSERT_EQ(::chmod(anahtarYolu.c_str(), mod), 0);
    ASSERT_EQ(::chmod(kurulumYolu.c_str(), mod), 0);
    auto a = yukle();
    ASSERT_NE(a, nullptr) << std::oct << mod;
    EXPECT_EQ(a->Genel, ilk->Genel);
    EXPECT_EQ(Mod(anahtarYolu), 0600) << std::oct << mod;
    // The mode of the install key file is examined after this call, the one that reads it.
    auto ozet = a->KurulumAnahtariOzeti();
    ASSERT_TRUE(ozet.has_value()) << ozet.error().Metin();
    EXPECT_EQ(*ozet, testler::Sha256Hex("kurum"));
    EXPECT_EQ(Mod(kurulumYolu), 0600) << std::oct << mod;
  }
}

TEST_F(AnahtarDeposu, PubkeyVeImza) {
  auto a = yukle();
  ASSERT_NE(a, nullptr);
  const std::string pubkey = a->Pubkey();
  // 32 bytes need 11 groups of four base64 characters, which makes 44.
  ASSERT_EQ(pubkey.size(), 44u);
  EXPECT_EQ(testler::Base64Ac(pubkey), Baytlar(a->Genel.begin(), a->Genel.end()));

  // The zero byte in the middle would expose a signer that stops at the end of a C string: it
  // would sign only the first four bytes.
  const Baytlar mesaj = {'t', 'e', 's', 't', 0, 1, 2};
  auto imza = a->Imzala(mesaj);
  ASSERT_TRUE(imza.has_value()) << imza.error().Metin();
  ASSERT_EQ(imza->size(), 88u);
  const auto ham = testler::Base64Ac(*imza);
  ASSERT_TRUE(ham.has_value());
  EXPECT_TRUE(testler::ImzaDogru(a->Genel.data(), mesaj, *ham));
  // The same signature must fail for another message; otherwise the success above could come from
  // a check that accepts everything.
  EXPECT_FALSE(testler::ImzaDogru(a->Genel.data(), Baytlar{'b', 'a', 's', 'k', 'a'}, *ham));
}

TEST_F(AnahtarDeposu, KurulumAnahtariKirpilarakSaklanir) {
  auto a = yukle();
  ASSERT_NE(a, nullptr);
  struct Ornek {
    std::string girdi;
    std::string saklanan;
  };
  // Trimming works on Unicode characters, not single bytes: C2 A0 and E3 80 80 are whole spaces in
  // UTF-8. The space inside "iki kelime" stays, since only the ends are trimmed.
  const Ornek ornekler[] = {
      {"kurum-anahtari-42\n", "kurum-anahtari-42"},
      {"  \t iki kelime \r\n", "iki kelime"},
      {"\xc2\xa0" "nbsp\xe3\x80\x80", "nbsp"},  // no-break and ideographic spaces
      {"düz", "düz"},
  };
  for (const auto& o : ornekler) {
    auto ozet = a->KurulumAnahtariKaydet(o.girdi);
    ASSERT_TRUE(ozet.has_value()) << ozet.error().Metin();
    // The digest is taken from the trimmed text, so a key pasted with a newline gives the same
    // value as one without.
    EXPECT_EQ(*ozet, testler::Sha256Hex(o.saklanan));
    EXPECT_EQ(DosyaIcerigi(kurulumYolu), o.saklanan);
    EXPECT_EQ(Mod(kurulumYolu), 0600);
    EXPECT_THAT(geciciler(), IsEmpty());
    // Reading computes the digest from the stored file and must agree with what saving returned.
    auto okunan = a->KurulumAnahtariOzeti();
    ASSERT_TRUE(okunan.has_value());
    EXPECT_EQ(*okunan, *ozet);
  }
}

// Text that is only whitespace trims to nothing, and saving it removes the file instead of storing
// an empty one. A missing file is no error, either for a second removal or for the read at the
// end.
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

// The file is written directly here, past the trimming in KurulumAnahtariKaydet, so this shows
// that reading trims as well.
TEST_F(AnahtarDeposu, YalnizBoslukIcerenKurulumDosyasiBosOzetVerir) {
  auto a = yukle();
  ASSERT_NE(a, nullptr);
  DosyaYaz(kurulumYolu, " \n\n ");
  auto okunan = a->KurulumAnahtariOzeti();
  ASSERT_TRUE(okunan.has_value());
  EXPECT_EQ(*okunan, "");
}

// A directory at the file's path makes each operation fail at its own step: saving at the rename,
// removal at the remove, and reading at the check for a regular file.
TEST_F(AnahtarDeposu, KurulumDosyasiYerindeDizinVarsaHatalar) {
  auto a = yukle();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(::mkdir(kurulumYolu.c_str(), 0700), 0);
  DosyaYaz(kurulumYolu + "/engel", "x");

  auto kayit = a->KurulumAnahtariKaydet("anahtar");
  ASSERT_FALSE(kayit.has_value());
  EXPECT_THAT(kayit.error().Metin(), MatchesRegex("anahtar: taşınamadı: rename " + Gecici(kurulumYolu) + " " +
                                                  Kacis(kurulumYolu) + ": Is a directory"));
  EXPECT_THAT(geciciler(), IsEmpty());

  auto silme = a->KurulumAnahtariKaydet("");
  ASSERT_FALSE(silme.has_value());
  EXPECT_EQ(silme.error().Metin(), "anahtar: kurulum silinemedi: remove " + kurulumYolu + ": Is a directory");

  auto okuma = a->KurulumAnahtariOzeti();
  ASSERT_FALSE(okuma.has_value());
  EXPECT_EQ(okuma.error().Metin(), "anahtar: kurulum okunamadı: " + kurulumYolu + ": düzenli bir dosya değil");
}

}  // namespace
