// The running-version file and the version-mismatch text.
#include "ajan/calisan_surum.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ajan/derleme_sabitleri.h"
#include "ortak/gecici_dizin.h"
#include "ortak/ortam_degiskeni.h"

namespace {

const std::string kBaslangic = "Tervan uzak destek zaten çalışıyor — ama BAŞKA BİR SÜRÜM.\n\nÇalışan sürüm: ";
const std::string kAciklama =
    "\nBilgisayarınıza kurulmuş eski kopya oturum açılışında kendiliğinden başlıyor ve yeni sürüm onun yerine "
    "geçemiyor.\n\nGüncellemek için yeni dosyayı bir kez şu şekilde çalıştırın:\n";

TEST(CalisanSurum, IcerikVeCozum) {
  EXPECT_EQ(ajan::calisanSurumIcerigi("20250101-1200", "/a/uzak-destek"), "20250101-1200\n/a/uzak-destek\n");
  EXPECT_EQ(ajan::calisanSurumIcerigi("20250101-1200", ""), "20250101-1200\n\n");

  const struct {
    std::string icerik;
    std::string surum, yol;
  } durumlar[] = {
      {"", "", ""},
      {"\n\n", "", ""},
      {"20250101-1200\n/a/uzak-destek\n", "20250101-1200", "/a/uzak-destek"},
      {"20250101-1200\n\n", "20250101-1200", ""},
      {"20250101-1200", "20250101-1200", ""},
      {"20250101-1200\n", "20250101-1200", ""},
      // White space (also Unicode's) around each piece goes; newlines at the end go first.
      {" \t20250101-1200\u00a0\r\n  /a b/uzak-destek \n\n\n", "20250101-1200", "/a b/uzak-destek"},
      // Only the first newline splits; the rest belongs to the path.
      {"v1\n/a\n/b\n", "v1", "/a\n/b"},
      {"\n/a/uzak-destek\n", "", "/a/uzak-destek"},
  };
  for (const auto& d : durumlar) {
    const auto c = ajan::calisanSurumCoz(d.icerik);
    EXPECT_EQ(c.surum, d.surum) << d.icerik;
    EXPECT_EQ(c.yol, d.yol) << d.icerik;
  }
}

TEST(CalisanSurum, KabukKelimesi) {
  const struct {
    std::string yol, kelime;
  } durumlar[] = {
      {"/home/ayse/.local/bin/uzak-destek", "/home/ayse/.local/bin/uzak-destek"},
      {"./uzak-destek_2+1,x:y@z%=", "./uzak-destek_2+1,x:y@z%="},
      {"/home/ayse/İndirilenler/uzak-destek", "'/home/ayse/İndirilenler/uzak-destek'"},
      {"/tmp/a b/uzak destek", "'/tmp/a b/uzak destek'"},
      {"/tmp/ayşe'nin/$x;`y`", "'/tmp/ayşe'\\''nin/$x;`y`'"},
      {"", "''"},
  };
  for (const auto& d : durumlar) EXPECT_EQ(ajan::kabukKelimesi(d.yol), d.kelime) << d.yol;
}

TEST(CalisanSurum, UyusmazlikMetni) {
  const std::string bu = "20250301-0930";
  const struct {
    const char* ad;
    ajan::CalisanSurum calisan;
    std::string buDosya;
    std::string metin;
  } durumlar[] = {
      {"calisan yok", {"", ""}, "/yeni/uzak-destek", ""},
      {"surum yok ama yol var", {"", "/eski/uzak-destek"}, "/yeni/uzak-destek", ""},
      {"ayni surum", {bu, "/eski/uzak-destek"}, "/yeni/uzak-destek", ""},
      {"baska surum, yollu",
       {"20240101-0000", "/home/a/.local/bin/uzak-destek"},
       "/home/a/İndirilenler/uzak-destek",
       kBaslangic + "20240101-0000\nŞimdi açtığınız sürüm: " + bu +
           "\nÇalışan dosya: /home/a/.local/bin/uzak-destek\n" + kAciklama +
           "'/home/a/İndirilenler/uzak-destek' --kur"},
      {"baska surum, yolsuz",
       {"20240101-0000", ""},
       "/tmp/uzak-destek",
       kBaslangic + "20240101-0000\nŞimdi açtığınız sürüm: " + bu + "\n" + kAciklama + "/tmp/uzak-destek --kur"},
      // Versions are compared byte for byte: a prefix is another version.
      {"onek", {"20250301-093", ""}, "/tmp/uzak-destek",
       kBaslangic + "20250301-093\nŞimdi açtığınız sürüm: " + bu + "\n" + kAciklama + "/tmp/uzak-destek --kur"},
      {"kendi yolu bilinmiyor", {"20240101-0000", ""}, "",
       kBaslangic + "20240101-0000\nŞimdi açtığınız sürüm: " + bu + "\n" + kAciklama + "uzak-destek --kur"},
  };
  for (const auto& d : durumlar) {
    EXPECT_EQ(ajan::uyusmazlikMetni(d.calisan, bu, d.buDosya), d.metin) << d.ad;
  }
}

// The file itself, in the lock directory named by XDG_RUNTIME_DIR or, without it, in the key directory.
TEST(CalisanSurum, DosyaYazilirOkunur) {
  const std::string buDosya = std::filesystem::canonical("/proc/self/exe").string();
  testler::GeciciDizin kok;
  const std::string anahtarDizini = kok / "anahtar";
  ASSERT_TRUE(std::filesystem::create_directories(anahtarDizini));
  ASSERT_TRUE(std::filesystem::create_directories(kok / "calisma"));

  for (const std::optional<std::string>& xdg : {std::optional<std::string>(kok / "calisma"),
                                                 std::optional<std::string>(), std::optional<std::string>("")}) {
    SCOPED_TRACE(xdg.value_or("(yok)"));
    testler::OrtamDegiskeni yer("XDG_RUNTIME_DIR", xdg);
    const std::string dosya = (xdg && !xdg->empty() ? *xdg : anahtarDizini) + "/calisan-surum";
    std::filesystem::remove(dosya);

    // Nothing written yet: nothing runs, so no mismatch.
    EXPECT_EQ(ajan::calisanSurumOku(anahtarDizini).surum, "");
    EXPECT_EQ(ajan::surumUyusmazligiMetni(anahtarDizini), "");

    {
      testler::Umask maske(0);
      ajan::calisanSurumYaz(anahtarDizini);
    }
    EXPECT_EQ(testler::DosyaIcerigi(dosya), std::string(ajan::kSurum) + "\n" + buDosya + "\n");
    EXPECT_EQ(testler::Mod(dosya), 0600);
    EXPECT_FALSE(testler::Var(dosya + ".tmp"));
    const auto c = ajan::calisanSurumOku(anahtarDizini);
    EXPECT_EQ(c.surum, ajan::kSurum);
    EXPECT_EQ(c.yol, buDosya);
    EXPECT_EQ(ajan::surumUyusmazligiMetni(anahtarDizini), "") << "this very version runs";

    // An older agent wrote it, but nobody holds the lock: nothing is known to run.
    testler::DosyaYaz(dosya, "20200101-0000\n/eski/uzak-destek\n");
    EXPECT_EQ(ajan::surumUyusmazligiMetni(anahtarDizini), "");
    {
      // The older agent holds the lock (here: this process) and wrote the file after taking it.
      auto kilit = ajan::tekOrnekKilitle(anahtarDizini);
      ASSERT_TRUE(kilit && !kilit->mesgul);
      testler::DosyaYaz(dosya, "20200101-0000\n/eski/uzak-destek\n");
      const std::string metin = kBaslangic + "20200101-0000\nŞimdi açtığınız sürüm: " + std::string(ajan::kSurum) +
                                "\nÇalışan dosya: /eski/uzak-destek\n" + kAciklama + ajan::kabukKelimesi(buDosya) +
                                " --kur";
      EXPECT_EQ(ajan::surumUyusmazligiMetni(anahtarDizini), metin);
      // The same file left from before the holder took the lock: stale, no notice.
      const timespec once[2] = {{.tv_sec = 1000000000, .tv_nsec = 0}, {.tv_sec = 1000000000, .tv_nsec = 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, dosya.c_str(), once, 0), 0);
      EXPECT_EQ(ajan::surumUyusmazligiMetni(anahtarDizini), "");
      kilit->birak();
    }

    // Written again, the content is replaced whole.
    ajan::calisanSurumYaz(anahtarDizini);
    EXPECT_EQ(testler::DosyaIcerigi(dosya), std::string(ajan::kSurum) + "\n" + buDosya + "\n");

    // Unreadable (a directory in its place): as if nothing ran; writing fails
    // silently. (A runtime directory with that in it is not used at all.)
    std::filesystem::remove(dosya);
    if (xdg && !xdg->empty()) continue;
    ASSERT_TRUE(std::filesystem::create_directory(dosya));
    ajan::calisanSurumYaz(anahtarDizini);
    EXPECT_TRUE(std::filesystem::is_directory(dosya));
    EXPECT_FALSE(testler::Var(dosya + ".tmp"));
    EXPECT_EQ(ajan::calisanSurumOku(anahtarDizini).surum, "");
    EXPECT_EQ(ajan::surumUyusmazligiMetni(anahtarDizini), "");
    std::filesystem::remove(dosya);
  }

  // A lock directory that does not exist: nothing is written, nothing breaks.
  testler::OrtamDegiskeni yer("XDG_RUNTIME_DIR", kok / "yok");
  ajan::calisanSurumYaz(anahtarDizini);
  EXPECT_FALSE(testler::Var(kok / "yok"));
}

}  // namespace
