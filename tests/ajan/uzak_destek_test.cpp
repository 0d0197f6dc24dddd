// Runs the real uzak-destek program and checks what it prints and how it ends.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "ajan/derleme_sabitleri.h"
#include "ajan/secenekler.h"

namespace {

namespace fs = std::filesystem;

// The outcome of one run. durum keeps -1 when the program could not be started or was ended by a
// signal, so a crash cannot pass for one of the expected statuses 0, 1 and 2.
struct Sonuc {
  int durum = -1;  // exit status, -1 when it did not exit normally
  std::string cikti;
  std::string hata;
};

// Reads in binary so that the exact comparisons see the bytes as written. A file that cannot be
// opened gives an empty string, just like an empty file.
std::string dosyaOku(const fs::path& yol) {
  std::ifstream f(yol, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Each test gets its own temporary directory for the two output files. A test may call calistir
// repeatedly: every run truncates both files and reads them back before it returns.
class UzakDestek : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and sablon
    // holds the real name afterwards.
    std::string sablon = (fs::temp_directory_path() / "uzak-destek-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(sablon.data()), nullptr);
    dizin_ = sablon;
  }
  void TearDown() override { fs::remove_all(dizin_); }

  // Runs the program with the arguments in a small, fixed environment (plus
  // `ekOrtam`), standard input from /dev/null and both outputs into files.
  Sonuc calistir(const std::vector<std::string>& argumanlar, const std::vector<std::string>& ekOrtam = {}) {
    // These variables replace the test's own environment instead of adding to it. HOME and
    // UZAK_GELISTIRME are therefore absent unless ekOrtam names them; the refusal tests and
    // AnahtarDizinsizDurumBir depend on that.
    std::vector<std::string> ortam = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    // Keep the sanitizer settings the test run was given.
    for (const char* ad : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
      if (const char* d = std::getenv(ad)) ortam.push_back(std::string(ad) + "=" + d);
    }
    ortam.insert(ortam.end(), ekOrtam.begin(), ekOrtam.end());

    std::vector<std::string> argv = {UZAK_DESTEK_YOLU};
    argv.insert(argv.end(), argumanlar.begin(), argumanlar.end());
    // posix_spawn wants arrays of char* that end with a null pointer. The pointers lead into the
    // strings of argv and ortam, so neither vector may change from here until the spawn.
    std::vector<char*> argp;
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : ortam) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string ciktiYolu = (dizin_ / "cikti").string();
    const std::string hataYolu = (dizin_ / "hata").string();
    posix_spawn_file_actions_t eylemler;
    posix_spawn_file_actions_init(&eylemler);
    // Both outputs are regular files, so the program cannot block on a full pipe, and the test can
    // wait for its end before it reads anything.
    posix_spawn_file_actions_addopen(&eylemler, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&eylemler, 1, ciktiYolu.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&eylemler, 2, hataYolu.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, which is why hata is printed directly and errno
    // is not consulted.
    const int hata = posix_spawn(&pid, argp[0], &eylemler, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&eylemler);

    Sonuc s;
    // A fatal ASSERT cannot be used in a function that returns a value. ADD_FAILURE records the
    // failure, and the returned durum of -1 then fails the caller's status check as well.
    if (hata != 0) {
      ADD_FAILURE() << "posix_spawn " << argp[0] << ": " << hata;
      return s;
    }
    int durum = 0;
    // This wait has no time limit, so calistir suits only command lines after which the program
    // ends by itself.
    if (waitpid(pid, &durum, 0) == pid && WIFEXITED(durum)) s.durum = WEXITSTATUS(durum);
    s.cikti = dosyaOku(ciktiYolu);
    s.hata = dosyaOku(hataYolu);
    return s;
  }

 private:
  fs::path dizin_;
};

// The expected texts include the final newline and are compared with the whole output, so any
// extra line fails the test.
const std::string kSurumSatiri = "uzak-destek " + std::string(ajan::kSurum) + "\n";
const std::string kWsReddi =
    "uzak-destek: relay yalnız şifreli (wss://) olabilir; \"ws\" reddedildi — sahte/şifresiz sunucu koruması\n";
const std::string kIkiTakmaAd = "--takma-ad ve --takma-ad-sil birlikte verilemez\n";

// The shape is checked apart from the output because kSurumSatiri is built from the same constant:
// comparing the two alone would accept a malformed version.
TEST_F(UzakDestek, SurumSatiri) {
  // The build-time version has the fixed shape: eight digits, a dash, four digits.
  ASSERT_EQ(ajan::kSurum.size(), 13u);
  for (std::size_t i = 0; i < ajan::kSurum.size(); ++i) {
    if (i == 8) {
      EXPECT_EQ(ajan::kSurum[i], '-');
    } else {
      EXPECT_TRUE(ajan::kSurum[i] >= '0' && ajan::kSurum[i] <= '9') << ajan::kSurum;
    }
  }
  // One dash or two name the same option, and a switch may carry an explicit true.
  for (const char* arg : {"--surum", "-surum", "-surum=true"}) {
    const auto s = calistir({arg});
    EXPECT_EQ(s.durum, 0) << arg;
    EXPECT_EQ(s.cikti, kSurumSatiri) << arg;
    EXPECT_EQ(s.hata, "") << arg;
  }
}

// Help goes to standard error even when it was asked for and the status is 0, so standard output
// stays empty.
TEST_F(UzakDestek, YardimHataCikisinaVeDurumSifir) {
  for (const char* arg : {"-h", "--help"}) {
    const auto s = calistir({arg});
    EXPECT_EQ(s.durum, 0) << arg;
    EXPECT_EQ(s.cikti, "") << arg;
    EXPECT_EQ(s.hata, ajan::kullanimMetni()) << arg;
  }
}

// A parse error gives one line that names the option with a single dash, however it was typed, and
// then the whole usage text. The refusals in DogrulamaRetleri print their line alone.
TEST_F(UzakDestek, SecenekHatasiDurumIki) {
  // In the second row the missing value after --relay wins over the valid --surum, so parsing
  // finishes before anything is answered. In the fifth, -3 is taken as the value of --gecmis and
  // not as another option. 10^12 is refused whole, not read as 10.
  const struct {
    std::vector<std::string> argumanlar;
    std::string satir;
  } durumlar[] = {
      {{"--bilinmeyen"}, "tanımsız seçenek: -bilinmeyen\n"},
      {{"--surum", "--relay"}, "seçeneğin değeri eksik: -relay\n"},
      {{"--kur=evet"}, "geçersiz değer \"evet\" (-kur): 1, 0, t, f, true veya false olmalı\n"},
      {{"--gecmis", "abc"}, "geçersiz değer \"abc\" (-gecmis): 1 ile 100000 arasında bir sayı olmalı\n"},
      {{"--gecmis", "-3"}, "geçersiz değer \"-3\" (-gecmis): 1 ile 100000 arasında bir sayı olmalı\n"},
      {{"--gecmis", "10^12"}, "geçersiz değer \"10^12\" (-gecmis): 1 ile 100000 arasında bir sayı olmalı\n"},
  };
  for (const auto& d : durumlar) {
    const auto s = calistir(d.argumanlar);
    EXPECT_EQ(s.durum, 2) << d.satir;
    EXPECT_EQ(s.cikti, "") << d.satir;
    EXPECT_EQ(s.hata, d.satir + ajan::kullanimMetni());
  }
}

// These command lines parse, but a value or a combination is refused. Rows with two mistakes pin
// the order of the checks: a foreign relay host is reported before the nickname pair, and the pair
// before the form of "a b!".
TEST_F(UzakDestek, DogrulamaRetleri) {
  // The digits-only check comes before the one for length and characters: " 035 078" contains
  // spaces, yet it is reported as digits only. 12345678 has an acceptable length and is still
  // refused for the same reason.
  const struct {
    std::vector<std::string> argumanlar;
    std::string satir;
  } durumlar[] = {
      {{"--relay=ws://" + std::string(ajan::kRelayHost) + "/uzak/ws"}, kWsReddi},
      // The relay is refused before the version query is answered.
      {{"--surum", "--relay", "ws://" + std::string(ajan::kRelayHost) + "/uzak/ws"}, kWsReddi},
      {{"--kur", "--relay="},
       "uzak-destek: relay yalnız şifreli (wss://) olabilir; \"\" reddedildi — sahte/şifresiz sunucu koruması\n"},
      {{"-relay=wss://sahte.example:443/uzak/ws", "-takma-ad=x", "-takma-ad-sil"},
       "uzak-destek: relay yalnız " + std::string(ajan::kRelayHost) +
           " olabilir; \"sahte.example\" reddedildi — sahte sunucu koruması\n"},
      // Both nickname options are refused even for a valid nickname.
      {{"--takma-ad", "destek1", "--takma-ad-sil", "--surum"}, kIkiTakmaAd},
      {{"--takma-ad", "a b!", "--takma-ad-sil"}, kIkiTakmaAd},
      // Installing and removing at once is refused before either starts.
      {{"--kur", "--kaldir"}, "--kur ve --kaldir birlikte verilemez\n"},
      {{"--takma-ad", "a b!", "--surum"}, "geçersiz takma ad (4-20 harf/rakam, boşluk ve işaret yok): a b!\n"},
      {{"--takma-ad=abc"}, "geçersiz takma ad (4-20 harf/rakam, boşluk ve işaret yok): abc\n"},
      // Digits alone would pass for an access code.
      {{"--takma-ad", "035078", "--surum"},
       "geçersiz takma ad (yalnız rakam olamaz, erişim koduyla karışır; en az bir harf gerekir): 035078\n"},
      {{"--takma-ad= 035 078"},
       "geçersiz takma ad (yalnız rakam olamaz, erişim koduyla karışır; en az bir harf gerekir):  035 078\n"},
      {{"--takma-ad=12345678"},
       "geçersiz takma ad (yalnız rakam olamaz, erişim koduyla karışır; en az bir harf gerekir): 12345678\n"},
  };
  for (const auto& d : durumlar) {
    const auto s = calistir(d.argumanlar);
    EXPECT_EQ(s.durum, 2) << d.satir;
    EXPECT_EQ(s.cikti, "") << d.satir;
    EXPECT_EQ(s.hata, d.satir);
  }
}

// With UZAK_GELISTIRME=1 an unencrypted relay on the local machine passes validation. --surum
// makes the run end there, without starting the agent.
TEST_F(UzakDestek, GelistirmeKipindeWsKabulEdilir) {
  const std::vector<std::string> argumanlar = {"--relay=ws://127.0.0.1:8080/uzak/ws", "--surum"};
  auto s = calistir(argumanlar, {"UZAK_GELISTIRME=1"});
  EXPECT_EQ(s.durum, 0);
  EXPECT_EQ(s.cikti, kSurumSatiri);
  EXPECT_EQ(s.hata, "");

  // The switches on the command line accept true, but this variable does not: the refusal is the
  // same as when it is unset.
  s = calistir(argumanlar, {"UZAK_GELISTIRME=true"});
  EXPECT_EQ(s.durum, 2);
  EXPECT_EQ(s.cikti, "");
  EXPECT_EQ(s.hata, "uzak-destek: relay yalnız şifreli (wss://) olabilir; \"ws\" reddedildi — sahte/şifresiz "
                    "sunucu koruması\n");
}

// An empty --takma-ad= does not count as a nickname, so it does not clash with --takma-ad-sil.
// Letters outside ASCII are allowed in a nickname, and the relay's scheme may be in capitals, with
// a port and path of the user's choice.
TEST_F(UzakDestek, GecenKomutSatirlari) {
  // The version query shows that validation was passed.
  for (const auto& argumanlar : std::vector<std::vector<std::string>>{
           {"--takma-ad=", "--takma-ad-sil", "--surum"},
           {"--takma-ad-sil", "--surum"},
           {"--takma-ad", "Şükrü42", "--surum"},
           {"-relay", "WSS://" + std::string(ajan::kRelayHost) + ":8443/baska", "-surum"},
       }) {
    const auto s = calistir(argumanlar);
    EXPECT_EQ(s.durum, 0) << argumanlar.front();
    EXPECT_EQ(s.cikti, kSurumSatiri) << argumanlar.front();
    EXPECT_EQ(s.hata, "") << argumanlar.front();
  }
}

// A valid command line without the version query starts the agent. This
// fixture's environment has no HOME, so it cannot find its key directory and
// ends at once; the running agent is tested in baslangic_test.cpp.
TEST_F(UzakDestek, AnahtarDizinsizDurumBir) {
  for (const auto& argumanlar : std::vector<std::vector<std::string>>{{}, {"--takma-ad=", "--takma-ad-sil"}}) {
    const auto s = calistir(argumanlar);
    EXPECT_EQ(s.durum, 1);
    EXPECT_EQ(s.cikti, "");
    // Only the fixed middle of the log line is compared; what stands before level= and after hata=
    // is left open.
    EXPECT_NE(s.hata.find(" level=ERROR msg=\"anahtar dizini belirlenemedi\" hata="), std::string::npos) << s.hata;
    // A single newline means the error is logged once, with no usage text after it.
    EXPECT_EQ(std::count(s.hata.begin(), s.hata.end(), '\n'), 1) << s.hata;
  }
}

}  // namespace
