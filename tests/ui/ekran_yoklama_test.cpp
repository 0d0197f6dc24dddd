// Whether the local X display still answers, asked of a stand-in server on
// the abstract socket a real one uses: a display server that resets when its
// last client (the dialog) leaves drops the connections it accepted
// meanwhile, and that must not turn the user's answer into a lost display;
// a silent one must not hold the agent's loop while it is asked.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ui/ekran_yoklama.h"
#include "ui/ui_yardimci.h"

namespace ekran_yoklama_test {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
using Saat = std::chrono::steady_clock;

enum class Davranis {
  Yanitlar,     // answers every connection setup
  IlkiniDusurur,  // drops the first connections unanswered, as a resetting server does
  IlkiniOkuyupKapatir,  // the same after reading the setup: the client meets a clean end (EOF), not a reset
  HepDusurur,   // drops every connection
  Susar,        // accepts and never answers
};

// Listens where the X server of display `:N` would, and behaves as told.
class SahteXSunucusu {
 public:
  explicit SahteXSunucusu(Davranis davranis, int dusurulecek = 0)
      : davranis_(davranis), dusurulecek_(dusurulecek) {
    // A free display number: the abstract name is taken only by a live listener.
    for (int n = 40000 + ::getpid() % 20000; n < 65000 && dinleyen_ < 0; ++n) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const std::string ad = "/tmp/.X11-unix/X" + std::to_string(n);
      sockaddr_un adres{};
      adres.sun_family = AF_UNIX;
      std::memcpy(adres.sun_path + 1, ad.data(), ad.size());
      const auto uzunluk = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + ad.size());
      if (::bind(fd, reinterpret_cast<const sockaddr*>(&adres), uzunluk) == 0 && ::listen(fd, 8) == 0) {
        dinleyen_ = fd;
        ekran_ = ":" + std::to_string(n);
      } else {
        ::close(fd);
      }
    }
    if (dinleyen_ >= 0) dongu_ = std::thread([this] { calis(); });
  }
  SahteXSunucusu(const SahteXSunucusu&) = delete;
  SahteXSunucusu& operator=(const SahteXSunucusu&) = delete;
  ~SahteXSunucusu() {
    dur_ = true;
    if (dongu_.joinable()) dongu_.join();
    for (int fd : tutulan_) ::close(fd);
    if (dinleyen_ >= 0) ::close(dinleyen_);
  }

  const std::string& Ekran() const { return ekran_; }
  int Baglantilar() const { return baglantilar_; }

 private:
  void calis() {
    while (!dur_) {
      pollfd p{dinleyen_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept4(dinleyen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const int sira = baglantilar_++;
      const bool dusur = davranis_ == Davranis::HepDusurur ||
                         (davranis_ == Davranis::IlkiniDusurur && sira < dusurulecek_);
      if (dusur) {
        ::close(fd);
      } else if (davranis_ == Davranis::IlkiniOkuyupKapatir && sira < dusurulecek_) {
        // Nothing left unread, so closing sends a FIN and never a reset.
        kurulumuOku(fd);
        ::shutdown(fd, SHUT_WR);
        kurulumuOku(fd);
        ::close(fd);
      } else if (davranis_ == Davranis::Susar) {
        tutulan_.push_back(fd);
      } else {
        // Any first byte will do; 0 is a refused setup, as an X server gives without authority.
        kurulumuOku(fd);
        const char yanit = 0;
        (void)::send(fd, &yanit, 1, MSG_NOSIGNAL);
        ::close(fd);
      }
    }
  }

  // The client's 12 setup bytes, or whatever comes within a second.
  static void kurulumuOku(int fd) {
    char ilk[12];
    pollfd g{fd, POLLIN, 0};
    if (::poll(&g, 1, 1000) > 0) (void)::recv(fd, ilk, sizeof ilk, 0);
  }

  Davranis davranis_;
  int dusurulecek_;
  int dinleyen_ = -1;
  std::string ekran_;
  std::thread dongu_;
  std::atomic<bool> dur_{false};
  std::atomic<int> baglantilar_{0};
  std::vector<int> tutulan_;
};

struct YoklamaDurumu {
  const char* ad;
  Davranis davranis;
  int dusurulecek;
  bool yanitVerir;
  int enAzBaglanti;
};

void PrintTo(const YoklamaDurumu& d, std::ostream* os) { *os << d.ad; }

class EkranYoklamaTest : public ::testing::TestWithParam<YoklamaDurumu> {};

TEST_P(EkranYoklamaTest, CanliSunucuYanitlarOlmayanSusar) {
  const auto& d = GetParam();
  SahteXSunucusu sunucu(d.davranis, d.dusurulecek);
  ASSERT_FALSE(sunucu.Ekran().empty()) << "no free display number";
  uitest::OrtamDegiskeni ekran("DISPLAY", sunucu.Ekran());
  const auto bas = Saat::now();
  bool yanit = !d.yanitVerir;
  int tik = 0;
  uitest::Calistir([&]() -> boost::asio::awaitable<void> {
    int sayac = 0;
    auto sayici = [&]() -> boost::asio::awaitable<void> {
      while (true) {
        co_await uitest::Uyu(10ms);
        ++sayac;
      }
    };
    auto sonuc = co_await (ui::ic::EkranYanitVeriyor() || sayici());
    if (sonuc.index() == 0) yanit = std::get<0>(sonuc);
    tik = sayac;
  }());
  const auto gecen = Saat::now() - bas;
  EXPECT_EQ(yanit, d.yanitVerir);
  EXPECT_GE(sunucu.Baglantilar(), d.enAzBaglanti);
  // Never much past its own bound, however the server behaves.
  EXPECT_LT(gecen, ui::ic::kEkranYanitSuresi + 500ms);
  // The loop went on while the display was asked (at least a third of the ticks it could have made).
  EXPECT_GE(tik, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(gecen).count() / 30) - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Tablo, EkranYoklamaTest,
    ::testing::Values(YoklamaDurumu{"Yanitlar", Davranis::Yanitlar, 0, true, 1},
                      YoklamaDurumu{"SifirlanirkenDusurur", Davranis::IlkiniDusurur, 1, true, 2},
                      YoklamaDurumu{"BirkacKezDusurur", Davranis::IlkiniDusurur, 3, true, 4},
                      YoklamaDurumu{"OkuyupKapatir", Davranis::IlkiniOkuyupKapatir, 2, true, 3},
                      YoklamaDurumu{"HepDusurur", Davranis::HepDusurur, 0, false, 2},
                      YoklamaDurumu{"Susar", Davranis::Susar, 0, false, 1}),
    [](const auto& bilgi) { return std::string(bilgi.param.ad); });

// Nobody listening, or a display number no socket address can hold.
TEST(EkranYoklama, KimseDinlemiyorsaHemenYok) {
  for (const std::string& ad : std::vector<std::string>{":65432", ":" + std::string(200, '9')}) {
    uitest::OrtamDegiskeni ekran("DISPLAY", ad);
    const auto bas = Saat::now();
    EXPECT_FALSE(uitest::Calistir(ui::ic::EkranYanitVeriyor())) << ad;
    EXPECT_LT(Saat::now() - bas, 200ms) << ad;
  }
}

}  // namespace ekran_yoklama_test
