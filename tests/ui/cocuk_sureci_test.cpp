// What a dialog program inherits from the agent and how its end is seen:
// descriptors, signals, process group, locale and display, a helper that
// keeps the pipes, and a child that cannot be watched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <atomic>
#include <cerrno>
#include <set>
#include <sstream>
#include <thread>

#include "ui/cocuk_ortami.h"
#include "ui/surec.h"
#include "ui/ui_yardimci.h"
#include "ui/zenity_arayuz.h"
#include "ui/zenity_oturum.h"

namespace {

using namespace uitest;
using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
namespace asio = boost::asio;
using Saat = std::chrono::steady_clock;

class CocukSurecTest : public SahteZenityTest {};

// The relay's socket, a descriptor opened without close-on-exec, an ignored
// and a blocked signal: none of it reaches the dialog.
TEST_F(CocukSurecTest, MirasYalnizcaUcAkis) {
  asio::io_context io;
  asio::ip::tcp::acceptor soket(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  const int acik = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC
  ASSERT_GE(acik, 0);
  ASSERT_EQ(::fcntl(soket.native_handle(), F_GETFD) & FD_CLOEXEC, 0) << "Asio's socket is inheritable";
  struct sigaction yoksay {}, eskiInt {}, eskiTerm {};
  yoksay.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &yoksay, &eskiInt);
  ::sigaction(SIGTERM, &yoksay, &eskiTerm);
  sigset_t usr1, eskiMaske;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &usr1, &eskiMaske);

  sahte.Yokla();
  auto sonuc = Calistir(arayuz.Bilgi("x"));

  ::pthread_sigmask(SIG_SETMASK, &eskiMaske, nullptr);
  ::sigaction(SIGINT, &eskiInt, nullptr);
  ::sigaction(SIGTERM, &eskiTerm, nullptr);
  ::close(acik);
  soket.close();
  ASSERT_TRUE(sonuc) << sonuc.error().Metin();

  // Each line: a descriptor of the fake's shell and what it points to.
  std::set<int> fdler;
  std::istringstream satirlar(sahte.Dosya("fdler"));
  for (std::string satir; std::getline(satirlar, satir);) {
    std::istringstream s(satir);
    int fd = -1;
    std::string hedef;
    s >> fd >> hedef;
    fdler.insert(fd);
    // Beyond the three streams only the shell's own script and what it opened to list them.
    if (fd > 2) {
      EXPECT_TRUE(hedef.ends_with("/.sahte-diyalog") || hedef.ends_with("/fdler") || hedef.starts_with("pipe:"))
          << satir;
    }
    EXPECT_EQ(hedef.find("socket:"), std::string::npos) << satir;
    if (fd > 2) {
      EXPECT_NE(hedef, "/dev/null") << satir;
    }
  }
  EXPECT_TRUE(fdler.contains(0) && fdler.contains(1) && fdler.contains(2)) << sahte.Dosya("fdler");
  EXPECT_EQ(sahte.Dosya("sinyaller"), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
  const auto grup = sahte.Dosya("grup");
  std::istringstream g(grup);
  int pid = 0, pgrp = 0;
  g >> pid >> pgrp;
  EXPECT_NE(pid, 0) << grup;
  EXPECT_EQ(pid, pgrp) << "the dialog leads a process group of its own";
  EXPECT_NE(pgrp, ::getpgrp());
}

// --- locale --------------------------------------------------------------------------

struct YerelDurumu {
  const char* ad;
  std::optional<std::string> lcAll, lang;
  std::optional<std::string> beklenenLcAll;  // what the child gets; nullopt: not set
};

void PrintTo(const YerelDurumu& d, std::ostream* os) { *os << d.ad; }

class YerelTest : public CocukSurecTest, public ::testing::WithParamInterface<YerelDurumu> {};

TEST_P(YerelTest, CocukUtf8Alir) {
  const auto& d = GetParam();
  std::vector<std::unique_ptr<OrtamDegiskeni>> ortam;
  ortam.push_back(std::make_unique<OrtamDegiskeni>("LC_CTYPE", ""));
  ::unsetenv("LC_CTYPE");
  for (auto [ad, deger] : {std::pair{"LC_ALL", d.lcAll}, std::pair{"LANG", d.lang}}) {
    ortam.push_back(std::make_unique<OrtamDegiskeni>(ad, deger.value_or("")));
    if (!deger) ::unsetenv(ad);
  }
  sahte.Yokla();
  ASSERT_TRUE(Calistir(arayuz.Bilgi("Türkçe metin: ğüşıöç")));
  const std::string cocukOrtami = sahte.Dosya("ortam");
  if (d.beklenenLcAll) {
    EXPECT_NE(cocukOrtami.find("\nLC_ALL=" + *d.beklenenLcAll + "\n"), std::string::npos) << cocukOrtami;
  } else {
    EXPECT_EQ(cocukOrtami.find("LC_ALL="), std::string::npos) << cocukOrtami;
  }
  if (d.lang) {
    EXPECT_NE(cocukOrtami.find("\nLANG=" + *d.lang + "\n"), std::string::npos) << "the rest is kept";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tablo, YerelTest,
    ::testing::Values(YerelDurumu{"LcAllC", "C", "C.UTF-8", "C.UTF-8"},
                      YerelDurumu{"LcAllPosix", "POSIX", std::nullopt, "C.UTF-8"},
                      YerelDurumu{"HicYok", std::nullopt, std::nullopt, "C.UTF-8"},
                      // a locale that is not installed would leave the child in C
                      YerelDurumu{"KuruluOlmayan", std::nullopt, "xx_YY.UTF-8", "C.UTF-8"},
                      YerelDurumu{"Utf8Degismez", std::nullopt, "C.UTF-8", std::nullopt},
                      YerelDurumu{"LcAllUtf8Degismez", "C.utf8", "C", "C.utf8"}),
    [](const auto& bilgi) { return std::string(bilgi.param.ad); });

// --- display ---------------------------------------------------------------------------

TEST_F(CocukSurecTest, EkranYoksaHicbirDiyalogBaslamaz) {
  OrtamDegiskeni ekran("DISPLAY", ""), wayland("WAYLAND_DISPLAY", "");
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  EXPECT_TRUE(arayuz.Kullanilabilir());  // the program is there; only showing fails
  EXPECT_EQ(Calistir(arayuz.Onay(temel::Baglam::Kok(), "x")), ui::OnayGosterilemedi);
  auto kod = Calistir(arayuz.KodGoster(temel::Baglam::Kok(), "123 456"));
  ASSERT_FALSE(kod);
  EXPECT_EQ(kod.error().Metin(), "zenity başlatılamadı: ekran yok (DISPLAY ve WAYLAND_DISPLAY boş)");
  EXPECT_FALSE(Calistir(arayuz.Bilgi("x")));
  EXPECT_FALSE(Calistir(arayuz.OturumAc("")));
  EXPECT_FALSE(sahte.SonCagri());

  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);  // a Wayland session alone is enough
  EXPECT_EQ(Calistir(arayuz.Onay(temel::Baglam::Kok(), "x")), ui::OnayKabul);
}

// GTK ends with status 1, as a cancelled dialog does, when it cannot reach the display.
struct EkranHatasiDurumu {
  const char* ad;
  std::string hataCiktisi;
};

void PrintTo(const EkranHatasiDurumu& d, std::ostream* os) { *os << d.ad; }

class EkranKaybiTest : public CocukSurecTest, public ::testing::WithParamInterface<EkranHatasiDurumu> {};

TEST_P(EkranKaybiTest, KullanicininCevabiSayilmaz) {
  sahte.CikisDurumu(1);
  sahte.HataCiktisi(GetParam().hataCiktisi);
  EXPECT_EQ(Calistir(arayuz.Onay(temel::Baglam::Kok(), "x")), ui::OnayGosterilemedi);
  auto kod = Calistir(arayuz.KodGoster(temel::Baglam::Kok(), "123 456"));
  ASSERT_FALSE(kod) << "a code window that never showed must be reported";
  EXPECT_EQ(kod.error().Metin(), "ekranda gösterilemedi: " + GetParam().hataCiktisi);
  EXPECT_FALSE(Calistir(arayuz.Bilgi("x")));

  sahte.Kes();  // the session window leaves after its first line
  Calistir([&]() -> asio::awaitable<void> {
    auto p = co_await arayuz.OturumAc("");
    EXPECT_TRUE(p);
    if (!p) co_return;
    auto son = co_await ((*p)->Kesildi() || Uyu(10s));
    EXPECT_EQ(son.index(), 0u);
    auto kapat = co_await (*p)->Kapat();
    EXPECT_FALSE(kapat);
    if (kapat) co_return;
    EXPECT_FALSE(kapat.error().Is(temel::ErrIptal)) << "not the user's Kes";
    EXPECT_EQ(kapat.error().Metin(), "ekranda gösterilemedi: " + GetParam().hataCiktisi);
  }());
}

INSTANTIATE_TEST_SUITE_P(
    Tablo, EkranKaybiTest,
    ::testing::Values(
        EkranHatasiDurumu{"Acilamadi", "(zenity:4242): Gtk-WARNING **: 14:01:27.399: cannot open display: :99\n"},
        EkranHatasiDurumu{"Koptu", "zenity: Fatal IO error 11 (Resource temporarily unavailable) on X server :99.\n"},
        EkranHatasiDurumu{"SunucuKapandi",
                          "The application 'zenity' lost its connection to the display :99;\nmost likely the X "
                          "server was shut down or you killed/destroyed\nthe application.\n"}),
    [](const auto& bilgi) { return std::string(bilgi.param.ad); });

// --- a helper left behind holding the pipes ---------------------------------------------

TEST_F(CocukSurecTest, YardimciBorulariTutsaDaSonucHemen) {
  sahte.Yardimci();
  sahte.CikisDurumu(0);
  auto bas = Saat::now();
  EXPECT_EQ(Calistir(arayuz.Onay(temel::Baglam::Kok(), "x")), ui::OnayKabul);
  EXPECT_LT(Saat::now() - bas, 1s);
  YardimciyiBitir(sahte);

  sahte.CikisDurumu(1);
  sahte.Cikti("Yeni kod üret\n");
  bas = Saat::now();
  EXPECT_EQ(Calistir(arayuz.KodGoster(temel::Baglam::Kok(), "123 456")), ui::KodYeni)
      << "what it wrote before it ended still counts";
  EXPECT_LT(Saat::now() - bas, 1s);
  YardimciyiBitir(sahte);
}

TEST_F(CocukSurecTest, YardimciBorulariTutsaDaKesHemenGorulur) {
  sahte.Yardimci();
  sahte.Kes();
  sahte.CikisDurumu(1);
  Calistir([&]() -> asio::awaitable<void> {
    const auto bas = Saat::now();
    auto p = co_await arayuz.OturumAc("");
    EXPECT_TRUE(p);
    if (!p) co_return;
    auto son = co_await ((*p)->Kesildi() || Uyu(10s));
    EXPECT_EQ(son.index(), 0u);
    EXPECT_LT(Saat::now() - bas, 1s);
    auto kapat = co_await (*p)->Kapat();
    EXPECT_FALSE(kapat);
    if (kapat) co_return;
    EXPECT_TRUE(kapat.error().Is(temel::ErrIptal)) << kapat.error().Metin();
  }());
  YardimciyiBitir(sahte);
}

// --- a child that cannot be watched ------------------------------------------------------

TEST_F(CocukSurecTest, IzlenemeyenCocukOldurulurVeBicilir) {
  ui::ic::pidfdAc = [](pid_t) {
    errno = EMFILE;
    return -1;
  };
  sahte.Asili();
  auto sonuc = Calistir(arayuz.Bilgi("x"));
  ui::ic::pidfdAc = ui::ic::GercekPidfdAc;
  ASSERT_FALSE(sonuc);
  EXPECT_EQ(sonuc.error().Metin(), "zenity başlatılamadı: pidfd_open: Too many open files");
  // The fixture finds no child left, not even a zombie.
}

// --- starting -------------------------------------------------------------------------------

// A program the kernel cannot run: its exec's error is the dialog's, and
// nothing is left behind.
TEST_F(CocukSurecTest, CalistirilamayanProgramSoylenir) {
  GeciciDizin dizin;
  DosyaYaz(dizin.Yol() / "zenity", "bu bir program değil\n");
  fs::permissions(dizin.Yol() / "zenity", fs::perms::owner_all);
  OrtamDegiskeni yol("PATH", dizin.Yol().string());
  auto sonuc = Calistir(arayuz.Bilgi("x"));
  ASSERT_FALSE(sonuc);
  EXPECT_EQ(sonuc.error().Metin(), "zenity başlatılamadı: Exec format error");
}

namespace {

// The state letter of /proc/<pid>/stat; 0 when it cannot be read.
char surecDurumu(pid_t pid) {
  auto stat = DosyaOku("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return 0;
  const auto kapanis = stat->rfind(')');
  return kapanis != std::string::npos && kapanis + 2 < stat->size() ? (*stat)[kapanis + 2] : 0;
}

std::atomic<pid_t> durdurulanCocuk{0};

}  // namespace

// Starting a dialog holds the io thread for the fork only. The child is
// stopped right after the fork; when it was caught before its exec, the io
// thread keeps ticking while it stays stopped, and the dialog still ends
// well once it goes on.
TEST_F(CocukSurecTest, BaslatmaYalnizcaForkKadarTutar) {
  const auto ben = fs::read_symlink("/proc/self/exe");
  ui::ic::pidfdAc = [](pid_t pid) {
    ::kill(pid, SIGSTOP);
    durdurulanCocuk = pid;
    return ui::ic::GercekPidfdAc(pid);
  };
  constexpr auto kTik = 10ms;
  constexpr auto kDurus = 300ms;
  bool yakalandi = false;
  // The child may reach its exec before the stop does: then it is let go and tried again.
  for (int deneme = 0; deneme < 40 && !yakalandi; ++deneme) {
    durdurulanCocuk = 0;
    std::atomic<int> tik{0};
    std::atomic<bool> bitti{false};
    int durustakiTik = -1;
    std::thread gozcu([&] {
      while (durdurulanCocuk == 0 && !bitti) std::this_thread::sleep_for(1ms);
      const pid_t pid = durdurulanCocuk;
      if (pid == 0) return;
      const auto son = std::chrono::steady_clock::now() + 5s;
      char durum = 0;
      while ((durum = surecDurumu(pid)) != 'T' && durum != 't' && durum != 'Z' &&
             std::chrono::steady_clock::now() < son) {
        std::this_thread::sleep_for(1ms);
      }
      std::error_code ec;
      if (durum == 'T' && fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == ben) {
        const int once = tik;
        std::this_thread::sleep_for(kDurus);
        durustakiTik = tik - once;
      }
      ::kill(pid, SIGCONT);
    });
    auto sonuc = Calistir([&]() -> asio::awaitable<temel::Belki<>> {
      auto ex = co_await asio::this_coro::executor;
      asio::co_spawn(
          ex,
          [&]() -> asio::awaitable<void> {
            while (!bitti) {
              co_await Uyu(kTik);
              ++tik;
            }
          },
          asio::detached);
      auto s = co_await arayuz.Bilgi("x");
      bitti = true;
      co_return s;
    }());
    gozcu.join();
    EXPECT_TRUE(sonuc) << sonuc.error().Metin();
    if (durustakiTik >= 0) {
      yakalandi = true;
      // 30 ticks fit in the stop; a loaded machine may lose some of them, a blocked io thread all.
      EXPECT_GE(durustakiTik, 5) << "the io thread waited for the child's exec";
    }
  }
  ui::ic::pidfdAc = ui::ic::GercekPidfdAc;
  EXPECT_TRUE(yakalandi) << "no child was stopped before its exec in 40 starts";
}

// --- status lines ---------------------------------------------------------------------------

TEST(DurumSatiri, TersBoluVeSatirSonuKacirilir) {
  EXPECT_EQ(ui::DurumSatiri("Ekran görüntüsü alınıyor…"), "Ekran görüntüsü alınıyor…");
  EXPECT_EQ(ui::DurumSatiri("a\\nb\\\\c\n#50\r\\101"), "a\\\\nb\\\\\\\\c\\n#50\\r\\\\101");
}

}  // namespace
