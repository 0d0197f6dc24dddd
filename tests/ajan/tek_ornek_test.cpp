// The single-instance lock and the wake-up socket in this process, on real
// files and real local sockets.
#include "ajan/tek_ornek.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <gtest/gtest.h>

#include "ajan/tanimlayicilar.h"
#include "ortak/gecici_dizin.h"
#include "ortak/ortam_degiskeni.h"
#include "temel/gunlukcu.h"

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

constexpr auto kBekleme = 30s;

TEST(KilitDizini, OrtamaGore) {
  const struct {
    std::optional<std::string> xdg;
    std::string beklenen;
  } durumlar[] = {
      {std::nullopt, "/ev/.config/tervan-uzak"},
      {"", "/ev/.config/tervan-uzak"},
      {"/yok/boyle/bir/calisma", "/yok/boyle/bir/calisma"},  // made 0700 by the lock
  };
  for (const auto& d : durumlar) {
    testler::OrtamDegiskeni xdg("XDG_RUNTIME_DIR", d.xdg);
    EXPECT_EQ(ajan::kilitDizini("/ev/.config/tervan-uzak"), d.beklenen) << d.xdg.value_or("(yok)");
    EXPECT_EQ(ajan::calismaDiziniReddi(), "");
  }
}

// A private lock directory below a temporary one, named by XDG_RUNTIME_DIR.
class TekOrnek : public ::testing::Test {
 protected:
  std::string kilitYolu() const { return calisma + "/uzak-destek.kilit"; }
  std::string soketYolu() const { return calisma + "/uzak-destek.sok"; }

  testler::GeciciDizin kok;
  std::string anahtarDizini = kok / "anahtar";
  std::string calisma = kok / "calisma/alt";
  testler::OrtamDegiskeni xdg{"XDG_RUNTIME_DIR", calisma};
};

TEST_F(TekOrnek, KilitAlinirMesgulBirakilir) {
  testler::Umask maske(022);
  const auto ilkTanimlayicilar = testler::Tanimlayicilar(::getpid()).size();

  auto kilit = ajan::tekOrnekKilitle(anahtarDizini);
  ASSERT_TRUE(kilit) << kilit.error().Metin();
  EXPECT_FALSE(kilit->mesgul);
  ASSERT_TRUE(kilit->birak);
  EXPECT_EQ(testler::Mod(kok / "calisma"), 0700);
  EXPECT_EQ(testler::Mod(calisma), 0700);
  EXPECT_EQ(testler::Mod(kilitYolu()), 0600);
  EXPECT_EQ(testler::DosyaIcerigi(kilitYolu()), std::to_string(::getpid()) + "\n");
  EXPECT_FALSE(testler::Var(anahtarDizini)) << "the key directory is not the lock directory here";

  // The lock file is held open, close-on-exec, and nothing else is left open.
  const auto fd = testler::TanimlayiciBul(::getpid(), kilitYolu());
  ASSERT_TRUE(fd);
  EXPECT_TRUE(testler::CalistirmadaKapanir(::getpid(), *fd));
  EXPECT_EQ(testler::Tanimlayicilar(::getpid()).size(), ilkTanimlayicilar + 1);

  // Another open file of the same lock is refused, even in this process; it
  // is closed again and leaves the holder's id alone.
  auto ikinci = ajan::tekOrnekKilitle(anahtarDizini);
  ASSERT_TRUE(ikinci) << ikinci.error().Metin();
  EXPECT_TRUE(ikinci->mesgul);
  EXPECT_FALSE(ikinci->birak);
  EXPECT_EQ(testler::Tanimlayicilar(::getpid()).size(), ilkTanimlayicilar + 1);
  EXPECT_EQ(testler::DosyaIcerigi(kilitYolu()), std::to_string(::getpid()) + "\n");

  kilit->birak();
  kilit->birak();  // a second call does nothing
  EXPECT_FALSE(testler::TanimlayiciBul(::getpid(), kilitYolu()));
  EXPECT_TRUE(testler::Var(kilitYolu())) << "the lock file stays";

  // Released: taken again; dropping the result without releasing closes it too.
  {
    auto yeniden = ajan::tekOrnekKilitle(anahtarDizini);
    ASSERT_TRUE(yeniden) << yeniden.error().Metin();
    EXPECT_FALSE(yeniden->mesgul);
  }
  EXPECT_EQ(testler::Tanimlayicilar(::getpid()).size(), ilkTanimlayicilar);
  auto son = ajan::tekOrnekKilitle(anahtarDizini);
  ASSERT_TRUE(son);
  EXPECT_FALSE(son->mesgul);
  son->birak();
}

TEST_F(TekOrnek, EskiKilitDosyasiYenidenYazilir) {
  ASSERT_TRUE(std::filesystem::create_directories(calisma));
  testler::DosyaYaz(kilitYolu(), "4194304\nkalıntı bir satır daha\n");
  auto kilit = ajan::tekOrnekKilitle(anahtarDizini);
  ASSERT_TRUE(kilit) << kilit.error().Metin();
  EXPECT_FALSE(kilit->mesgul);
  EXPECT_EQ(testler::DosyaIcerigi(kilitYolu()), std::to_string(::getpid()) + "\n");
  kilit->birak();
}

// Failures come from the key directory: a runtime directory that would
// fail is not used at all.
TEST_F(TekOrnek, KilitHatalari) {
  testler::OrtamDegiskeni yok("XDG_RUNTIME_DIR", std::nullopt);
  testler::DosyaYaz(kok / "dosya", "");
  testler::DosyaYaz(kok / "kurban", "dokunulmaz\n");
  ASSERT_TRUE(std::filesystem::create_directories(kok / "dizin/uzak-destek.kilit"));
  ASSERT_TRUE(std::filesystem::create_directories(kok / "bag"));
  std::filesystem::create_symlink(kok / "kurban", kok / "bag/uzak-destek.kilit");
  ASSERT_TRUE(std::filesystem::create_directories(kok / "yabanci"));
  testler::DosyaYaz(kok / "yabanci/uzak-destek.kilit", "");
  ASSERT_TRUE(testler::BaskasinaVer(kok / "yabanci/uzak-destek.kilit"));
  const struct {
    std::string dizin;
    std::string hata;
  } durumlar[] = {
      {kok / "dosya", "kilit dizini hazırlanamadı: mkdir " + (kok / "dosya") + ": Not a directory"},
      {kok / "dosya/alt", "kilit dizini hazırlanamadı: mkdir " + (kok / "dosya") + ": Not a directory"},
      {kok / "dizin", "kilit dosyası açılamadı: open " + (kok / "dizin/uzak-destek.kilit") + ": Is a directory"},
      {kok / "bag",
       "kilit dosyası açılamadı: open " + (kok / "bag/uzak-destek.kilit") + ": Too many levels of symbolic links"},
      {kok / "yabanci",
       "kilit dosyası açılamadı: " + (kok / "yabanci/uzak-destek.kilit") + ": bu kullanıcının düz dosyası değil"},
  };
  for (const auto& d : durumlar) {
    const auto kilit = ajan::tekOrnekKilitle(d.dizin);
    ASSERT_FALSE(kilit) << d.dizin;
    EXPECT_EQ(kilit.error().Metin(), d.hata);
  }
  EXPECT_EQ(testler::DosyaIcerigi(kok / "kurban"), "dokunulmaz\n");
  EXPECT_EQ(testler::DosyaIcerigi(kok / "yabanci/uzak-destek.kilit"), "");
}

// Which runtime directories are used, and why the others are not.
TEST(KilitDizini, YalnizcaKendiDizinimiz) {
  testler::GeciciDizin kok;
  const std::string anahtar = kok / "anahtar";
  auto dizin = [&](const std::string& ad, mode_t mod) {
    const std::string d = kok / ad;
    std::filesystem::create_directories(d);
    ::chmod(d.c_str(), mod);
    return d;
  };
  const std::string kendi = dizin("kendi", 0700);
  const std::string okunur = dizin("okunur", 0755);
  const std::string herkes = dizin("herkes", 0777);
  const std::string grup = dizin("grup", 0770);
  const std::string yabanci = dizin("yabanci", 0700);
  ASSERT_TRUE(testler::BaskasinaVer(yabanci));
  std::filesystem::create_directory_symlink(kendi, kok / "bag");
  testler::DosyaYaz(kok / "dosya", "");
  const std::string kilitBagi = dizin("kilit-bagi", 0700);
  std::filesystem::create_symlink(kok / "dosya", kilitBagi + "/uzak-destek.kilit");
  const std::string soketDosya = dizin("soket-dosya", 0700);
  testler::DosyaYaz(soketDosya + "/uzak-destek.sok", "");
  const std::string yabanciSurum = dizin("yabanci-surum", 0700);
  testler::DosyaYaz(yabanciSurum + "/calisan-surum", "19990101-0000\n");
  ASSERT_TRUE(testler::BaskasinaVer(yabanciSurum + "/calisan-surum"));

  const struct {
    std::string xdg;
    bool kullanilir;
    std::string neden;  // a piece of the reason
  } durumlar[] = {
      {kendi, true, ""},
      {okunur, true, ""},
      {kok / "henuz-yok/alt", true, ""},  // made 0700 by the lock
      {herkes, false, "başkaları yazabilir (777)"},
      {grup, false, "başkaları yazabilir (770)"},
      {yabanci, false, "başka kullanıcının (65534)"},
      {kok / "bag", false, "sembolik bağ"},
      {kok / "dosya", false, "dizin değil"},
      {kilitBagi, false, "uzak-destek.kilit: sembolik bağ"},
      {soketDosya, false, "uzak-destek.sok: beklenen türde değil"},
      {yabanciSurum, false, "calisan-surum: başka kullanıcının (65534)"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.xdg);
    testler::OrtamDegiskeni xdg("XDG_RUNTIME_DIR", d.xdg);
    EXPECT_EQ(ajan::kilitDizini(anahtar), d.kullanilir ? d.xdg : anahtar);
    const std::string neden = ajan::calismaDiziniReddi();
    if (d.kullanilir) {
      EXPECT_EQ(neden, "");
    } else {
      EXPECT_NE(neden.find(d.neden), std::string::npos) << neden;
    }
  }
}

// The listener on an io thread of its own, counting its wake-ups.
class Dinleme : public TekOrnek {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::create_directories(calisma));
    // The io_context opens its reactor's descriptors with its first socket;
    // do that now, so that counting descriptors sees only the listener's.
    asio::local::stream_protocol::socket isinma(io);
  }

  void dinle() {
    auto log = std::make_shared<temel::Gunlukcu>([this](std::string_view satir) {
      std::lock_guard k(kilit);
      gunluk += satir;
    });
    ajan::tekOrnekDinle(
        io.get_executor(), baglam, anahtarDizini,
        [this] {
          std::lock_guard k(kilit);
          ++uyanma;
          degisti.notify_all();
        },
        std::move(log));
    calisan = std::async(std::launch::async, [this] { io.run(); });
  }

  bool uyanmaBekle(int n) {
    std::unique_lock k(kilit);
    return degisti.wait_for(k, kBekleme, [&] { return uyanma >= n; });
  }

  // Whether every task of the listener has ended.
  bool bitti() { return calisan.wait_for(kBekleme) == std::future_status::ready; }

  void TearDown() override {
    iptal();
    if (calisan.valid() && !bitti()) {
      io.stop();
      ADD_FAILURE() << "the listener's tasks did not end";
    }
  }

  asio::io_context io{1};
  temel::BaglamPtr baglam;
  temel::IptalFn iptal;
  std::future<void> calisan;
  std::mutex kilit;
  std::condition_variable degisti;
  int uyanma = 0;
  std::string gunluk;

 public:
  Dinleme() { std::tie(baglam, iptal) = temel::IptalIle(temel::Baglam::Kok()); }
};

TEST_F(Dinleme, HerBaglantiUyandirirSonundaYolGider) {
  const auto ilkTanimlayicilar = testler::Tanimlayicilar(::getpid()).size();
  // A socket left at the path by an earlier run is replaced.
  {
    const int eski = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    soketYolu().copy(a.sun_path, sizeof a.sun_path - 1);
    ASSERT_EQ(::bind(eski, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(eski);
  }
  dinle();

  const auto soket = testler::YerelSoket(soketYolu());
  ASSERT_TRUE(soket) << "nothing listens on " << soketYolu();
  const auto fd = testler::TanimlayiciBul(::getpid(), *soket);
  ASSERT_TRUE(fd);
  EXPECT_TRUE(testler::CalistirmadaKapanir(::getpid(), *fd));

  for (int i = 1; i <= 3; ++i) {
    const auto r = ajan::tekOrnekUyandir(anahtarDizini);
    ASSERT_TRUE(r) << r.error().Metin();
    ASSERT_TRUE(uyanmaBekle(i)) << i;
  }

  // The end of the run removes the path at once, then the tasks end.
  iptal();
  EXPECT_FALSE(testler::Var(soketYolu()));
  ASSERT_TRUE(bitti());
  {
    std::lock_guard k(kilit);
    EXPECT_EQ(uyanma, 3);
  }
  EXPECT_EQ(testler::Tanimlayicilar(::getpid()).size(), ilkTanimlayicilar) << "the listener and its connections are closed";
  const auto r = ajan::tekOrnekUyandir(anahtarDizini);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Metin(),
            "çalışan örneğe ulaşılamadı: connect " + soketYolu() + ": No such file or directory");
}

// Connects to `yol` as user and group `kimlik` from a child process; true when connected.
bool baskaKullaniciBaglanir(const std::string& yol, uid_t kimlik) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls in the child of a threaded process.
    if (::setgid(kimlik) != 0 || ::setuid(kimlik) != 0) ::_exit(2);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    for (std::size_t i = 0; i < yol.size() && i + 1 < sizeof a.sun_path; ++i) a.sun_path[i] = yol[i];
    ::_exit(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : 1);
  }
  int durum = 0;
  ::waitpid(pid, &durum, 0);
  return WIFEXITED(durum) && WEXITSTATUS(durum) == 0;
}

// Under umask 000 the socket is still 0600; another local user who reaches
// the listener anyway (the mode loosened behind the agent's back) is closed
// unread and wakes nothing, with one WARN for the burst.
TEST_F(Dinleme, BaskaKullaniciUyandiramaz) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root to become";
  constexpr uid_t kBaskasi = 65534;  // nobody
  {
    testler::Umask acik(0);
    dinle();
  }
  struct stat d {};
  ASSERT_EQ(::lstat(soketYolu().c_str(), &d), 0);
  EXPECT_EQ(d.st_mode & 07777, 0600u);
  // The other user may pass through the directories, as in a 0755 runtime directory.
  for (const auto& dizin : {kok.Yol(), kok.Yol() / "calisma", std::filesystem::path(calisma)})
    std::filesystem::permissions(dizin, std::filesystem::perms(0755));
  EXPECT_FALSE(baskaKullaniciBaglanir(soketYolu(), kBaskasi)) << "a socket of mode 0600 let another user in";

  ASSERT_EQ(::chmod(soketYolu().c_str(), 0777), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(baskaKullaniciBaglanir(soketYolu(), kBaskasi));
  // Our own wake-up comes after theirs in the listener's order.
  ASSERT_TRUE(ajan::tekOrnekUyandir(anahtarDizini));
  ASSERT_TRUE(uyanmaBekle(1));
  std::lock_guard k(kilit);
  EXPECT_EQ(uyanma, 1);
  const std::string uyari = "level=WARN msg=\"uyandırma soketine başka kullanıcı bağlandı; yok sayıldı\" uid=65534\n";
  std::size_t n = 0;
  for (auto p = gunluk.find(uyari); p != std::string::npos; p = gunluk.find(uyari, p + 1)) ++n;
  EXPECT_EQ(n, 1u) << gunluk;
}

// Many wake-ups at once from other threads: every one is counted, none is lost.
TEST_F(Dinleme, AyniAndaUyandirmalar) {
  dinle();
  constexpr int kIsParcacigi = 4, kHerBiri = 10;
  std::vector<std::future<int>> gonderenler;
  for (int i = 0; i < kIsParcacigi; ++i) {
    gonderenler.push_back(std::async(std::launch::async, [this] {
      int basarili = 0;
      for (int j = 0; j < kHerBiri; ++j) basarili += ajan::tekOrnekUyandir(anahtarDizini) ? 1 : 0;
      return basarili;
    }));
  }
  int basarili = 0;
  for (auto& g : gonderenler) basarili += g.get();
  EXPECT_EQ(basarili, kIsParcacigi * kHerBiri);
  EXPECT_TRUE(uyanmaBekle(kIsParcacigi * kHerBiri));
}

TEST_F(Dinleme, DinlenemezseSessizce) {
  // No lock directory: nothing can listen, nothing is started, nothing stays open.
  testler::OrtamDegiskeni yer("XDG_RUNTIME_DIR", kok / "yok");
  const auto ilkTanimlayicilar = testler::Tanimlayicilar(::getpid()).size();
  dinle();
  EXPECT_TRUE(bitti());
  EXPECT_EQ(testler::Tanimlayicilar(::getpid()).size(), ilkTanimlayicilar);
  EXPECT_FALSE(testler::Var(kok / "yok"));
}

TEST_F(Dinleme, BitmisCalismadaDinlemez) {
  iptal();
  dinle();
  EXPECT_TRUE(bitti());
  EXPECT_FALSE(testler::Var(soketYolu()));
}

// A bound socket that was closed leaves its path, where a connection is refused.
void kalintiSoket(const std::string& yol) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  yol.copy(a.sun_path, sizeof a.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::close(fd);
}

TEST_F(TekOrnek, UlasilamayanOrnek) {
  ASSERT_TRUE(std::filesystem::create_directories(calisma));
  EXPECT_EQ(ajan::tekOrnekUyandir(anahtarDizini).error().Metin(),
            "çalışan örneğe ulaşılamadı: connect " + soketYolu() + ": No such file or directory");
  kalintiSoket(soketYolu());
  EXPECT_EQ(ajan::tekOrnekUyandir(anahtarDizini).error().Metin(),
            "çalışan örneğe ulaşılamadı: connect " + soketYolu() + ": Connection refused");

  // A path too long for a local socket address.
  const std::string uzun = kok / std::string(120, 'u');
  testler::OrtamDegiskeni yer("XDG_RUNTIME_DIR", uzun);
  EXPECT_EQ(ajan::tekOrnekUyandir(anahtarDizini).error().Metin(),
            "çalışan örneğe ulaşılamadı: connect " + uzun + "/uzak-destek.sok: File name too long");
}

// A listener that never accepts and whose queue is full: the second start
// gives up after its time limit instead of waiting for ever.
TEST_F(TekOrnek, DoluKuyrukSureSonundaBirakilir) {
  ASSERT_TRUE(std::filesystem::create_directories(calisma));
  const int dinleyen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  soketYolu().copy(a.sun_path, sizeof a.sun_path - 1);
  ASSERT_EQ(::bind(dinleyen, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(dinleyen, 0), 0);
  std::vector<int> dolduran;
  for (int i = 0; i < 64; ++i) {
    const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    dolduran.push_back(c);
    if (::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) break;  // EAGAIN: the queue is full
  }
  ASSERT_LT(dolduran.size(), 64u) << "the queue never filled";

  const auto bas = std::chrono::steady_clock::now();
  auto sonuc = std::async(std::launch::async, [&] { return ajan::tekOrnekUyandir(anahtarDizini); });
  const bool dondu = sonuc.wait_for(kBekleme) == std::future_status::ready;
  if (!dondu) ::close(dinleyen);  // frees the waiting connect so the test can end
  ASSERT_TRUE(dondu) << "the wake-up did not give up";
  const auto gecen = std::chrono::steady_clock::now() - bas;
  const auto r = sonuc.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Metin(),
            "çalışan örneğe ulaşılamadı: connect " + soketYolu() + ": Resource temporarily unavailable");
  EXPECT_GE(gecen, ajan::kUyandirmaSuresi - 100ms) << "it waited for the listener";
  for (int c : dolduran) ::close(c);
  ::close(dinleyen);
}

}  // namespace
