// The connection against a peer that misbehaves below the WebSocket layer:
// it closes (or announces a huge frame) and keeps TCP open. And the socket
// options that notice a relay gone without a word.
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "baglanti/test_sunucu.h"
#include "baglanti/websocket.h"
#include "ortak/ham_es.h"
#include "temel/baglam.h"

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Saat = std::chrono::steady_clock;
using temel::Belki;

struct KapanisDurumu {
  const char* ad;
  bool tls;
  bool gigabayt;
};

void PrintTo(const KapanisDurumu& d, std::ostream* os) { *os << d.ad; }

class KapanisTest : public testing::TestWithParam<KapanisDurumu> {
 protected:
  const testyardim::TestSertifikalari& sert = testyardim::TestSertifikalari::Hazirla();
};

// The read fails at once: Beast's answer to a close frame (and to an
// over-limit frame) would otherwise wait for the peer's close for ever.
TEST_P(KapanisTest, OkumaHemenBiter) {
  const auto& d = GetParam();
  testyardim::HamEs es(d.tls ? &sert.Localhost : nullptr,
                       d.gigabayt ? testyardim::GigabaytBasligi() : testyardim::KapatmaCercevesi());
  const std::string adres =
      std::string(d.tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(es.Port()) + "/uzak/ws";
  std::optional<Saat::time_point> bitis;
  auto sonuc = testyardim::Calistir([&]() -> asio::awaitable<Belki<>> {
    auto baglam = temel::ZamanAsimiIle(temel::Baglam::Kok(), 20s).first;
    auto ws = co_await baglanti::WebSocket::Bagla(baglam, adres);
    if (!ws) co_return temel::Hatali(ws.error());
    auto cerceve = co_await (*ws)->Oku(baglam);
    bitis = Saat::now();
    if (cerceve) co_return temel::Hataf("beklenmeyen çerçeve: {} bayt", cerceve->Veri.size());
    co_return temel::Hatali(cerceve.error());
  }());
  ASSERT_FALSE(sonuc);
  EXPECT_TRUE(sonuc.error().Metin().starts_with("baglanti: okuma: ")) << sonuc.error().Metin();
  EXPECT_FALSE(sonuc.error().Is(temel::ErrSureDoldu)) << sonuc.error().Metin();
  const auto gonderim = es.Gonderimler();
  ASSERT_EQ(gonderim.size(), 1u);
  ASSERT_TRUE(bitis);
  EXPECT_LT(*bitis - gonderim[0], 2s);
}

INSTANTIATE_TEST_SUITE_P(Kapanis, KapanisTest,
                         testing::Values(KapanisDurumu{"WsKapatma", false, false},
                                         KapanisDurumu{"WsGigabayt", false, true},
                                         KapanisDurumu{"WssKapatma", true, false},
                                         KapanisDurumu{"WssGigabayt", true, true}),
                         [](const auto& bilgi) { return std::string(bilgi.param.ad); });

// The descriptor of this process's TCP socket connected to `port` on loopback.
int soketBul(std::uint16_t port) {
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return -1;
  int bulunan = -1;
  while (dirent* g = ::readdir(d)) {
    const int fd = std::atoi(g->d_name);
    if (fd <= 2) continue;
    sockaddr_storage uc{};
    socklen_t boy = sizeof uc;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&uc), &boy) != 0 || uc.ss_family != AF_INET) continue;
    if (ntohs(reinterpret_cast<sockaddr_in*>(&uc)->sin_port) == port) bulunan = fd;
  }
  ::closedir(d);
  return bulunan;
}

int secenek(int fd, int duzey, int ad) {
  int deger = -1;
  socklen_t boy = sizeof deger;
  if (::getsockopt(fd, duzey, ad, &deger, &boy) != 0) return -1;
  return deger;
}

// A relay gone without a word (suspend, a new network) is found by the
// kernel: keep-alive probes and a limit for unacknowledged data.
TEST(CanliTutma, RelaySoketindeAyarli) {
  const auto& sert = testyardim::TestSertifikalari::Hazirla();
  testyardim::HamEs es(&sert.Localhost, "");
  const std::string adres = "wss://127.0.0.1:" + std::to_string(es.Port()) + "/uzak/ws";
  struct Olcum {
    int canli, bosta, aralik, sayi, kullanici;
  };
  auto sonuc = testyardim::Calistir([&]() -> asio::awaitable<Belki<Olcum>> {
    auto baglam = temel::ZamanAsimiIle(temel::Baglam::Kok(), 20s).first;
    auto ws = co_await baglanti::WebSocket::Bagla(baglam, adres);
    if (!ws) co_return temel::Hatali(ws.error());
    const int fd = soketBul(es.Port());
    if (fd < 0) co_return temel::Hataf("soket bulunamadı");
    co_return Olcum{secenek(fd, SOL_SOCKET, SO_KEEPALIVE), secenek(fd, IPPROTO_TCP, TCP_KEEPIDLE),
                    secenek(fd, IPPROTO_TCP, TCP_KEEPINTVL), secenek(fd, IPPROTO_TCP, TCP_KEEPCNT),
                    secenek(fd, IPPROTO_TCP, TCP_USER_TIMEOUT)};
  }());
  ASSERT_TRUE(sonuc) << sonuc.error().Metin();
  EXPECT_EQ(sonuc->canli, 1);
  EXPECT_EQ(sonuc->bosta, 60);
  EXPECT_EQ(sonuc->aralik, 10);
  EXPECT_EQ(sonuc->sayi, 6);
  EXPECT_EQ(sonuc->kullanici, 120000);
}

}  // namespace
