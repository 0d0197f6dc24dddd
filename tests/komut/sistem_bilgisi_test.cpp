/*
 * Checks the sistem_bilgisi command from its small readers up to the finished result. The readers
 * for release name, uptime, disk share and user name are fed prepared files or a prepared process;
 * sistemBilgileriTopla gathers their values from the paths in SistemKaynaklari, and sistemSonucu
 * turns them into fields and a summary line. Further tests run the command on the real machine,
 * under a source that hangs, and with hostile text. Results are also packed and unpacked by
 * PaketlenirOlmali, so a value that cannot travel in a message fails there.
 */
#include "komut/sistem/sistem_bilgisi.h"
#include "komut/sistem/sistem_bilgisi_metni.h"

#include <pwd.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#include "komut/yurutucu.h"
#include "komut_yardim.h"
#include "ortak/gecici_dizin.h"
#include "ortak/is_parcaciklari.h"

namespace {

using testler::GeciciDizin;

// The expected fall-back is read from the running kernel, so the tests hold on any machine.
std::string cekirdekSurumu() {
  struct utsname u {};
  EXPECT_EQ(uname(&u), 0);
  return u.release;
}

// A file that cannot be opened gives an empty string, not an error.
std::string dosyaIcerigi(const std::string& yol) {
  std::ifstream d(yol);
  std::stringstream s;
  s << d.rdbuf();
  return s.str();
}

// Throws when the field is absent or holds another type, which the test framework reports as a
// failure. Reading a field this way therefore also checks that it is a 64-bit integer.
std::int64_t tamsayi(const protokol::json::Nesne& alanlar, const std::string& ad) {
  return std::get<std::int64_t>(alanlar.at(ad).v);
}

std::string metin(const protokol::json::Nesne& alanlar, const std::string& ad) {
  return std::get<std::string>(alanlar.at(ad).v);
}

// The first line that starts with the exact key wins; an indented or lower-case key is passed
// over. Double quotes are stripped from each end, doubled ones too, but single quotes stay. With a
// trailing \r the last quote is no longer at the end, so it stays as well. An empty value is an
// answer and does not bring in the kernel's release.
TEST(SurumBilgisi, OsReleaseSatirlari) {
  const struct {
    std::string icerik;
    std::string beklenen;  // "<cekirdek>": the kernel fall-back
  } durumlar[] = {
      {"NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n", "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Tek Tırnak'\n", "'Tek Tırnak'"},
      {"PRETTY_NAME=Çıplak Ad\n", "Çıplak Ad"},
      {"PRETTY_NAME=\"\"Çift\"\"\n", "Çift"},
      {"PRETTY_NAME=\"Satır sonu\"\r\n", "Satır sonu\"\r"},
      {"PRETTY_NAME= boşluk \n", " boşluk "},
      {"PRETTY_NAME=\n", ""},
      {"  PRETTY_NAME=\"Boşluklu\"\nPRETTY_NAME=\"Sonraki\"\n", "Sonraki"},
      {"PRETTY_NAME=\"İlk\"\nPRETTY_NAME=\"İkinci\"\n", "İlk"},
      {"pretty_name=\"küçük\"\n", "<cekirdek>"},
      {"\tPRETTY_NAME=\"sekme\"\n", "<cekirdek>"},
      {"NAME=Debian\n", "<cekirdek>"},
      {"", "<cekirdek>"},
      {"PRETTY_NAME=\"Son satır\"", "Son satır"},
  };
  GeciciDizin dizin;
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.icerik);
    const auto yol = dizin.Yaz("os-release", d.icerik);
    // The marker keeps "no usable line" apart from an expected empty name, which is a real result
    // in the table.
    const auto beklenen = d.beklenen == "<cekirdek>" ? "Linux " + cekirdekSurumu() : d.beklenen;
    EXPECT_EQ(komut::surumBilgisi(yol), beklenen);
  }
}

TEST(SurumBilgisi, DosyaYoksaCekirdekSurumu) {
  GeciciDizin dizin;
  EXPECT_EQ(komut::surumBilgisi(dizin.Yol() / "yok"), "Linux " + cekirdekSurumu());
  EXPECT_EQ(komut::surumBilgisi(dizin.Yol()), "Linux " + cekirdekSurumu());  // a directory cannot be read
}

// The whole first field has to be a number: "12,5" gives 0, not 12. A value beyond the integer
// range, such as 1e30, gives 0 too. The fraction is cut toward zero, so -5.5 becomes -5 where a
// floor would give -6.
TEST(UptimeSn, IlkAlanKesirsiz) {
  const struct {
    std::string icerik;
    std::int64_t beklenen;
  } durumlar[] = {
      {"350.98 1200.11\n", 350}, {"0.99 1.0\n", 0},   {"86400 1\n", 86400}, {"  12.5\t3\n", 12},
      {"", 0},                   {"abc 1\n", 0},      {"12,5 1\n", 0},      {"nan 1\n", 0},
      {"inf 1\n", 0},            {"1e30 1\n", 0},     {"1e3\n", 1000},      {"-5.5 1\n", -5},
  };
  GeciciDizin dizin;
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.icerik);
    EXPECT_EQ(komut::uptimeSn(dizin.Yaz("uptime", d.icerik)), d.beklenen);
  }
  EXPECT_EQ(komut::uptimeSn(dizin.Yol() / "yok"), 0);
}

// The share is truncated: 2 of 3 used is 66, and 1 of 1000 is 0. A total of 0 gives "unknown"
// instead of a division by zero. In the largest row exact truncation would give 99; as doubles
// both counts round to 2^64, which makes it 100.
TEST(DiskYuzde, OranVeSinirlar) {
  const struct {
    std::uint64_t toplam, bos;
    komut::DiskDoluluk beklenen;
  } durumlar[] = {
      {1000, 1000, {0, true}}, {1000, 0, {100, true}},   {1000, 580, {42, true}},
      {3, 1, {66, true}},      {0, 0, {0, false}},       {~std::uint64_t{0}, 1, {100, true}},
      {1000, 999, {0, true}},
  };
  for (const auto& d : durumlar) {
    const auto s = komut::doluYuzde(d.toplam, d.bos);
    EXPECT_EQ(s.Yuzde, d.beklenen.Yuzde) << d.toplam << " " << d.bos;
    EXPECT_EQ(s.Biliniyor, d.beklenen.Biliniyor) << d.toplam << " " << d.bos;
  }
  EXPECT_FALSE(komut::diskYuzde("/yok/boyle/bir/dizin").Biliniyor);
}

TEST(SistemBilgisi, GercekMakine) {
  auto sonuc = komuttest::Calistir(komut::YeniYurutucu(false)->sistemBilgisi(temel::Baglam::Kok(), komuttest::KomutYap("sistem_bilgisi")));
  komuttest::PaketlenirOlmali(sonuc);
  ASSERT_TRUE(sonuc.Ok);
  const auto& a = sonuc.Alanlar;
  EXPECT_EQ(metin(a, "os"), "linux");
  const auto osRelease = dosyaIcerigi("/etc/os-release");
  const auto ad = komut::prettyName(osRelease);
  EXPECT_EQ(metin(a, "surum"), ad ? *ad : "Linux " + cekirdekSurumu());
  // HOST_NAME_MAX leaves out the terminator, hence the extra byte.
  char host[HOST_NAME_MAX + 1] = {};
  gethostname(host, sizeof host);
  EXPECT_EQ(metin(a, "hostname"), host);
  const passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(metin(a, "kullanici"), pw->pw_name);

  const auto uptimeOnce = komut::uptimeSn();
  EXPECT_GT(uptimeOnce, 0);
  // Uptime grows, so a reading taken now bounds the command's value from above. The next check
  // allows that value to lag the earlier reading by up to 60 seconds.
  EXPECT_LE(tamsayi(a, "uptime_sn"), komut::uptimeSn());
  EXPECT_GE(tamsayi(a, "uptime_sn") + 60, uptimeOnce);

  struct statfs s {};
  ASSERT_EQ(statfs("/", &s), 0);
  ASSERT_TRUE(a.contains("disk_yuzde"));
  // Uses f_bfree, which includes blocks reserved for root. The disk can change between the
  // command's reading and this one, hence the tolerance of one point.
  const auto beklenen = komut::doluYuzde(s.f_blocks, s.f_bfree);
  EXPECT_NEAR(tamsayi(a, "disk_yuzde"), beklenen.Yuzde, 1);
  // The six are os, surum, hostname, kullanici, uptime_sn and disk_yuzde; a new field has to be
  // added here.
  EXPECT_EQ(a.size(), 6u);
  EXPECT_EQ(sonuc.Ozet, fmt::format("İşletim sistemi linux, açık kalma {} saat, disk %{} dolu",
                                    tamsayi(a, "uptime_sn") / 3600, tamsayi(a, "disk_yuzde")));
}

// An unreadable root removes both the disk_yuzde field and the disk part of the summary, so no
// false 0% is shown. 350 seconds is below an hour and reads as 0 hours.
TEST(SistemBilgisi, KaynaklarOkunamazsa) {
  GeciciDizin dizin;
  komut::SistemKaynaklari k{
      .OsRelease = dizin.Yaz("os-release", "PRETTY_NAME=\"Deneme 1\"\n"),
      .Uptime = dizin.Yaz("uptime", "350.98 10.0\n"),
      .Kok = dizin.Yol() / "yok",
  };
  auto sonuc = komut::sistemSonucu(komuttest::KomutYap("sistem_bilgisi"), komut::sistemBilgileriTopla(k));
  komuttest::PaketlenirOlmali(sonuc);
  EXPECT_TRUE(sonuc.Ok);
  EXPECT_EQ(metin(sonuc.Alanlar, "surum"), "Deneme 1");
  EXPECT_EQ(tamsayi(sonuc.Alanlar, "uptime_sn"), 350);
  EXPECT_FALSE(sonuc.Alanlar.contains("disk_yuzde"));
  EXPECT_EQ(sonuc.Ozet, "İşletim sistemi linux, açık kalma 0 saat");

  k.OsRelease = dizin.Yol() / "yok";
  k.Uptime = dizin.Yol() / "yok";
  auto bos = komut::sistemBilgileriTopla(k);
  EXPECT_EQ(bos.Surum, "Linux " + cekirdekSurumu());
  EXPECT_EQ(bos.UptimeSn, 0);
}

// A source that hangs (a stuck mount, a user database that never answers)
// holds the command only until its context ends: the command answers while
// the source is still stuck, and once that source returns the worker reads
// no further one and its thread is gone.
TEST(SistemBilgisi, BaglamBitinceBiterIsParcacigiKalmaz) {
  using namespace std::chrono_literals;
  // A sanitizer's runtime starts a thread of its own at the first thread: counted in before.
  std::thread([] {}).join();
  const int once = testler::isParcacigiSayisi();
  auto [baglam, iptal] = temel::IptalIle(temel::Baglam::Kok());
  auto [takili, coz] = temel::IptalIle(temel::Baglam::Kok());  // the stuck source, let go by the test
  // Shared because the worker can still be inside the hook after the command has returned. The
  // hook holds its own copies of the counter and the context, not references to this frame.
  auto girilen = std::make_shared<std::atomic<int>>(0);
  komut::SistemKaynaklari k;
  k.OkumadanOnce = [girilen, takili = takili](const temel::BaglamPtr&) {
    ++*girilen;
    takili->Bekle();
  };
  std::atomic<bool> dondu{false};
  bool beklemeDoldu = false;
  // Acts in a fixed order: wait until the worker is inside the source, cancel the command, wait
  // for it to return, then free the source. The shared 30 second limit turns a hang into a failed
  // check.
  std::thread kesen([&, iptal = iptal, coz = coz] {
    const auto son = std::chrono::steady_clock::now() + 30s;
    while (*girilen == 0 && std::chrono::steady_clock::now() < son) std::this_thread::sleep_for(5ms);
    iptal();
    while (!dondu && std::chrono::steady_clock::now() < son) std::this_thread::sleep_for(5ms);
    // Must be noted before the source is freed, since after that even a command that waited for
    // its source would return.
    beklemeDoldu = !dondu;
    coz();
  });
  auto sonuc = komuttest::Calistir(komut::sistemBilgisiCalistir(baglam, komuttest::KomutYap("sistem_bilgisi"), k));
  dondu = true;
  // The join also makes the plain bool `beklemeDoldu` readable here without a race.
  kesen.join();
  EXPECT_FALSE(beklemeDoldu) << "the command waited for its stuck source";
  EXPECT_TRUE(sonuc.Ok);
  // The worker ends some time after the command's answer, so the thread count is polled instead of
  // read once.
  const auto son = std::chrono::steady_clock::now() + 30s;
  while (testler::isParcacigiSayisi() > once && std::chrono::steady_clock::now() < son) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(testler::isParcacigiSayisi(), once);
  // One entry proves that the worker went on to no second source after it was let go.
  EXPECT_EQ(*girilen, 1);
}

// Controls and bytes that are not UTF-8 become U+FFFD; each value is cut
// to its number of characters.
TEST(TemizMetin, KontrollerVeSinir) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  // The row with a NUL passes its length, 18, because a plain literal would end there. Its literal
  // is split after \x07, as the hex escape would otherwise swallow the following "c". An invalid
  // sequence costs one U+FFFD per byte: ED A0 80 gives three. Limits count characters, so "ğğğğ"
  // cut to 3 keeps six bytes.
  const struct {
    std::string girdi;
    std::size_t enCok;
    std::string beklenen;
  } durumlar[] = {
      {"Debian GNU/Linux 12 (bookworm)", 128, "Debian GNU/Linux 12 (bookworm)"},
      {"Türkçe ğüşıöç İ", 128, "Türkçe ğüşıöç İ"},
      {std::string("a\x1b[31mb\x07" "c\0d\re\tf\ng\x7f", 18), 128,
       "a" + r + "[31mb" + r + "c" + r + "d" + r + "e" + r + "f" + r + "g" + r},
      {"c1\xC2\x85\xC2\x9B\xC2\xA0", 128, "c1" + r + r + "\xC2\xA0"},  // NEL and CSI; no-break space stays
      {"bozuk\xFF\xC3(\xED\xA0\x80", 128, "bozuk" + r + r + "(" + r + r + r},
      {std::string(200, 'x'), 64, std::string(64, 'x')},
      {"ğğğğ", 3, "ğğğ"},
      {std::string(100, '\x1b'), 4, r + r + r + r},
      {"", 64, ""},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.girdi);
    EXPECT_EQ(komut::TemizMetin(d.girdi, d.enCok), d.beklenen);
  }
}

// An os-release that carries terminal controls, or that is huge, gives a
// clean result that fits any frame: the controls replaced, the huge file
// not read (the kernel's release instead).
TEST(SistemBilgisi, DusmanOsRelease) {
  GeciciDizin dizin;
  const std::string r = "\xEF\xBF\xBD";
  std::string dev = "PRETTY_NAME=\"";
  dev.append(20u << 20, 'A');
  dev += "\"\n";
  // The first row gives its length of 40 bytes so that the NUL inside "Deb\0ian" is kept. The
  // 300-letter name is read and cut to 128 characters, while the 20 MiB file gives up its name
  // entirely.
  const struct {
    const char* ad;
    std::string icerik;
    std::string beklenen;
  } durumlar[] = {
      {"kontroller", std::string("PRETTY_NAME=\"\x1b]0;başlık\x07" "Deb\0ian\r\x1b[2J\"\n", 40),
       r + "]0;başlık" + r + "Deb" + r + "ian" + r + r + "[2J"},
      {"uzun ama sığar", "PRETTY_NAME=\"" + std::string(300, 'u') + "\"\n", std::string(128, 'u')},
      {"20 MiB", dev, "Linux " + cekirdekSurumu()},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    komut::SistemKaynaklari k{.OsRelease = dizin.Yaz("os-release", d.icerik)};
    auto sonuc = komut::sistemSonucu(komuttest::KomutYap("sistem_bilgisi"), komut::sistemBilgileriTopla(k));
    komuttest::PaketlenirOlmali(sonuc);
    EXPECT_EQ(metin(sonuc.Alanlar, "surum"), d.beklenen);
    auto paket = protokol::Paketle(&sonuc);
    ASSERT_TRUE(paket);
    EXPECT_LT(paket->size(), 2048u);
  }
}

TEST(SistemBilgisi, HostVeKullaniciTemizlenir) {
  const std::string r = "\xEF\xBF\xBD";
  komut::SistemBilgileri b{.Surum = "x\xC2\x9B" "1m",
                           .Host = "pc\xff\x1b[1m" + std::string(100, 'h'),
                           .Kullanici = "ali\r\nveli" + std::string(100, 'k'),
                           .UptimeSn = 0,
                           .Disk = {}};
  auto s = komut::sistemSonucu(komuttest::KomutYap("sistem_bilgisi"), b);
  komuttest::PaketlenirOlmali(s);
  EXPECT_EQ(metin(s.Alanlar, "surum"), "x" + r + "1m");
  // The limit of 64 counts the replacements: 2 letters, 2 replaced bytes and "[1m" make 7, which
  // leaves room for 57. The user name has used 9 by then and keeps 55.
  EXPECT_EQ(metin(s.Alanlar, "hostname"), "pc" + r + r + "[1m" + std::string(57, 'h'));
  EXPECT_EQ(metin(s.Alanlar, "kullanici"), "ali" + r + r + "veli" + std::string(55, 'k'));
}

// Hours are cut, not rounded: 5400 s and 7199 s both read as 1.
TEST(SistemBilgisi, OzetBicimi) {
  komut::SistemBilgileri b{.Surum = "x", .Host = "h", .Kullanici = "k", .UptimeSn = 5400, .Disk = {42, true}};
  auto s = komut::sistemSonucu(komuttest::KomutYap("sistem_bilgisi"), b);
  EXPECT_EQ(s.Ozet, "İşletim sistemi linux, açık kalma 1 saat, disk %42 dolu");
  EXPECT_EQ(tamsayi(s.Alanlar, "disk_yuzde"), 42);
  b.UptimeSn = 7199;
  b.Disk = {};
  s = komut::sistemSonucu(komuttest::KomutYap("sistem_bilgisi"), b);
  EXPECT_EQ(s.Ozet, "İşletim sistemi linux, açık kalma 1 saat");
}

// Runs kullaniciAdi in a child under a user id without a password entry;
// the child exits 0 when it gives `beklenen`.
int kimliksizKullanici(const char* user, const char* home, const std::string& beklenen) {
  // A child process is needed because giving up root cannot be undone, and the changed environment
  // must not reach the other tests.
  const pid_t pid = fork();
  if (pid == 0) {
    // Code 77 tells a failed setuid apart from a wrong name, which exits 1.
    if (setuid(54321) != 0) _exit(77);
    user ? setenv("USER", user, 1) : unsetenv("USER");
    home ? setenv("HOME", home, 1) : unsetenv("HOME");
    // _exit skips exit handlers and the flushing of output buffers copied from the parent.
    _exit(komut::kullaniciAdi() == beklenen ? 0 : 1);
  }
  int durum = 0;
  // -1 covers a failed fork, a failed wait and a child ended by a signal, none of which can be
  // mistaken for an exit code.
  if (pid < 0 || waitpid(pid, &durum, 0) != pid || !WIFEXITED(durum)) return -1;
  return WEXITSTATUS(durum);
}

TEST(SistemBilgisi, KullaniciVeritabanindaYoksa) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to take a user id without an entry";
  // The test means something only while this id has no password entry.
  ASSERT_EQ(getpwuid(54321), nullptr);
  // USER is used in the one row where HOME is non-empty too; with either variable empty or unset
  // the name is empty.
  EXPECT_EQ(kimliksizKullanici("misafir", "/home/misafir", "misafir"), 0);
  EXPECT_EQ(kimliksizKullanici("misafir", "", ""), 0);
  EXPECT_EQ(kimliksizKullanici("misafir", nullptr, ""), 0);
  EXPECT_EQ(kimliksizKullanici("", "/home/misafir", ""), 0);
  EXPECT_EQ(kimliksizKullanici(nullptr, "/home/misafir", ""), 0);
}

}  // namespace
