// Resolution and connection on real loopback sockets, with getaddrinfo
// replaced in this process by the slow/fixed shim (tests/ortak).
#include "ag/coz_baglan.h"

#include <dirent.h>
#include <stdlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/detached.hpp>
#include <gtest/gtest.h>

#include "ortak/syn_yutan.h"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Saat = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The shim's variables for one test, removed at its end.
class GaiOrtami {
 public:
  GaiOrtami& Koy(const char* ad, const std::string& deger) {
    ::setenv(ad, deger.c_str(), 1);
    adlar_.push_back(ad);
    return *this;
  }
  ~GaiOrtami() {
    for (const char* ad : adlar_) ::unsetenv(ad);
  }

 private:
  std::vector<const char*> adlar_;
};

// Runs `is` on `io` until the io_context has no work left: a lookup still
// running on its thread must not keep it. A socket in the result belongs to
// `io`, which must outlive it.
template <class T>
T Calistir(asio::io_context& io, asio::awaitable<T> is) {
  io.restart();
  std::optional<T> sonuc;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { sonuc.emplace(co_await std::move(is)); }, asio::detached);
  io.run();
  return std::move(*sonuc);
}

int AcikDosyaSayisi() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d) != nullptr) ++n;
    ::closedir(d);
  }
  return n;
}

// A listener on `adres`, port 0 or the one given; accepts in the kernel only.
tcp::acceptor Dinleyici(asio::io_context& io, const std::string& adres, std::uint16_t port = 0) {
  tcp::acceptor a(io);
  tcp::endpoint uc(asio::ip::make_address(adres), port);
  a.open(uc.protocol());
  a.set_option(tcp::acceptor::reuse_address(true));
  a.bind(uc);
  a.listen();
  return a;
}

std::vector<asio::ip::address> Adresler(std::initializer_list<const char*> metinler) {
  std::vector<asio::ip::address> v;
  for (const char* m : metinler) v.push_back(asio::ip::make_address(m));
  return v;
}

TEST(Coz, AddressLiteralsNamesAndFailures) {
  asio::io_context io;
  GaiOrtami ortam;
  ortam.Koy("UZAK_TEST_GAI_ADRESLER", "cok.example=192.0.2.7,2001:db8::1,192.0.2.7,192.0.2.8")
      .Koy("UZAK_TEST_GAI_HATA", "yok.example=noname");
  struct Durum {
    std::string host;
    std::vector<std::string> beklenen;  // empty: an error
    std::string hataBasi;
  };
  const std::vector<Durum> durumlar = {
      {"127.0.0.1", {"127.0.0.1"}, ""},
      {"::1", {"::1"}, ""},
      {"cok.example", {"192.0.2.7", "2001:db8::1", "192.0.2.8"}, ""},  // order kept, repeats dropped
      {"yok.example", {}, "çözümleme: "},
      {"", {}, "çözümleme: "},
  };
  for (const auto& d : durumlar) {
    auto sonuc = Calistir(io, ag::Coz(temel::Baglam::Kok(), d.host));
    if (d.beklenen.empty()) {
      ASSERT_FALSE(sonuc) << d.host;
      EXPECT_TRUE(sonuc.error().Metin().starts_with(d.hataBasi)) << sonuc.error().Metin();
      continue;
    }
    ASSERT_TRUE(sonuc) << d.host << ": " << sonuc.error().Metin();
    std::vector<std::string> metinler;
    for (const auto& a : *sonuc) metinler.push_back(a.to_string());
    EXPECT_EQ(metinler, d.beklenen) << d.host;
  }
}

TEST(Coz, RealResolverAnswersLocalhost) {
  asio::io_context io;
  auto sonuc = Calistir(io, ag::Coz(temel::Baglam::Kok(), "localhost"));
  ASSERT_TRUE(sonuc) << sonuc.error().Metin();
  ASSERT_FALSE(sonuc->empty());
  for (const auto& a : *sonuc) EXPECT_TRUE(a.is_loopback()) << a.to_string();
}

// A slow lookup is abandoned the moment its context ends, whatever ends it;
// the io_context is free at once and the late answer reaches nobody.
TEST(Coz, EndedContextAbandonsASlowLookup) {
  asio::io_context io;
  GaiOrtami ortam;
  ortam.Koy("UZAK_TEST_GAI_GECIKME_MS", "1500").Koy("UZAK_TEST_GAI_ADRESLER", "yavas.example=192.0.2.1");
  struct Durum {
    const char* ad;
    bool zamanAsimi;
    const temel::HataKimligi* beklenen;
  };
  for (const Durum& d : {Durum{"iptal", false, &temel::ErrIptal}, Durum{"süre", true, &temel::ErrSureDoldu}}) {
    auto [baglam, iptal] = d.zamanAsimi ? temel::ZamanAsimiIle(temel::Baglam::Kok(), 200ms)
                                        : temel::IptalIle(temel::Baglam::Kok());
    std::thread iptalci;
    if (!d.zamanAsimi) {
      iptalci = std::thread([i = iptal] {
        std::this_thread::sleep_for(200ms);
        i();
      });
    }
    const auto bas = Saat::now();
    auto sonuc = Calistir(io, ag::Coz(baglam, "yavas.example"));
    const auto sure = Saat::now() - bas;
    if (iptalci.joinable()) iptalci.join();
    ASSERT_FALSE(sonuc) << d.ad;
    EXPECT_TRUE(sonuc.error().Is(*d.beklenen)) << d.ad << ": " << sonuc.error().Metin();
    EXPECT_LT(sure, 1200ms) << d.ad << ": waited for the lookup";
    iptal();
  }
  // Let the abandoned lookups answer into the void while nothing waits.
  std::this_thread::sleep_for(1600ms);
}

TEST(Coz, EndedContextFailsAtOnce) {
  asio::io_context io;
  auto [baglam, iptal] = temel::IptalIle(temel::Baglam::Kok());
  iptal();
  auto sonuc = Calistir(io, ag::Coz(baglam, "localhost"));
  ASSERT_FALSE(sonuc);
  EXPECT_TRUE(sonuc.error().Is(temel::ErrIptal));
}

TEST(Baglan, ConnectsToTheFirstHealthyAddressInOrder) {
  asio::io_context io;
  auto saglam = Dinleyici(io, "127.0.0.1");
  const auto port = saglam.local_endpoint().port();
  const auto bas = AcikDosyaSayisi();
  {
    auto sonuc = Calistir(io, ag::Baglan(temel::Baglam::Kok(), Adresler({"127.0.0.1"}), port));
    ASSERT_TRUE(sonuc) << sonuc.error().Metin();
    EXPECT_EQ(sonuc->remote_endpoint().address().to_string(), "127.0.0.1");
    EXPECT_EQ(AcikDosyaSayisi(), bas + 1);
  }
  EXPECT_EQ(AcikDosyaSayisi(), bas);
}

// A dead first address costs 250 ms, not the whole budget; the attempt on
// it is closed once the second wins.
TEST(Baglan, SynDroppingFirstAddressFallsBackAfterAQuarterSecond) {
  asio::io_context io;
  auto saglam = Dinleyici(io, "127.0.0.1");
  const auto port = saglam.local_endpoint().port();
  testler::SynYutan yutan("127.0.0.2", port);
  ASSERT_TRUE(yutan.Hazir());
  const auto bas = AcikDosyaSayisi();
  const auto t0 = Saat::now();
  auto sonuc = Calistir(io, ag::Baglan(temel::Baglam::Kok(), Adresler({"127.0.0.2", "127.0.0.1"}), port));
  const auto sure = Saat::now() - t0;
  ASSERT_TRUE(sonuc) << sonuc.error().Metin();
  EXPECT_EQ(sonuc->remote_endpoint().address().to_string(), "127.0.0.1");
  EXPECT_GE(sure, 240ms) << "the second attempt did not wait for the first";
  EXPECT_LT(sure, 1s);
  EXPECT_EQ(AcikDosyaSayisi(), bas + 1) << "the losing attempt's socket is still open";
}

// A refused attempt starts the next at once: eight refusals in a row take
// far less than eight quarter seconds.
TEST(Baglan, RefusedAttemptStartsTheNextAtOnce) {
  asio::io_context io;
  auto saglam = Dinleyici(io, "127.0.0.1");
  const auto port = saglam.local_endpoint().port();
  auto adresler = Adresler({"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7",
                            "127.0.0.8", "127.0.0.9", "127.0.0.1"});
  const auto t0 = Saat::now();
  auto sonuc = Calistir(io, ag::Baglan(temel::Baglam::Kok(), adresler, port));
  ASSERT_TRUE(sonuc) << sonuc.error().Metin();
  EXPECT_EQ(sonuc->remote_endpoint().address().to_string(), "127.0.0.1");
  EXPECT_LT(Saat::now() - t0, 1500ms);
}

TEST(Baglan, NoAddressConnects) {
  asio::io_context io;
  std::uint16_t port = 0;
  {
    auto gecici = Dinleyici(io, "127.0.0.1");
    port = gecici.local_endpoint().port();
  }
  const auto bas = AcikDosyaSayisi();
  auto sonuc = Calistir(io, ag::Baglan(temel::Baglam::Kok(), Adresler({"127.0.0.1", "127.0.0.2"}), port));
  ASSERT_FALSE(sonuc);
  EXPECT_EQ(sonuc.error().Metin(), "tcp: Connection refused");
  EXPECT_EQ(AcikDosyaSayisi(), bas);

  auto bos = Calistir(io, ag::Baglan(temel::Baglam::Kok(), {}, port));
  ASSERT_FALSE(bos);
  EXPECT_TRUE(bos.error().Metin().starts_with("tcp: ")) << bos.error().Metin();
}

// Pending attempts end with the context, and their sockets with them.
TEST(Baglan, EndedContextClosesEveryAttempt) {
  asio::io_context io;
  testler::SynYutan yutan("127.0.0.1", 0);
  ASSERT_TRUE(yutan.Hazir());
  testler::SynYutan yutan2("127.0.0.2", yutan.Port());
  ASSERT_TRUE(yutan2.Hazir());
  tcp::socket reaktoru(io);  // the io_context's own descriptors are not the test's
  const auto bas = AcikDosyaSayisi();
  auto [baglam, iptal] = temel::ZamanAsimiIle(temel::Baglam::Kok(), 600ms);
  const auto t0 = Saat::now();
  auto sonuc = Calistir(io, ag::Baglan(baglam, Adresler({"127.0.0.1", "127.0.0.2"}), yutan.Port()));
  ASSERT_FALSE(sonuc);
  EXPECT_TRUE(sonuc.error().Is(temel::ErrSureDoldu)) << sonuc.error().Metin();
  EXPECT_LT(Saat::now() - t0, 1500ms);
  EXPECT_EQ(AcikDosyaSayisi(), bas);
  iptal();
}

TEST(CozVeBaglan, NameToSocket) {
  asio::io_context io;
  auto saglam = Dinleyici(io, "127.0.0.1");
  const auto port = saglam.local_endpoint().port();
  testler::SynYutan yutan("127.0.0.2", port);
  ASSERT_TRUE(yutan.Hazir());
  GaiOrtami ortam;
  ortam.Koy("UZAK_TEST_GAI_ADRESLER", "iki.example=127.0.0.2,127.0.0.1");
  auto sonuc = Calistir(io, ag::CozVeBaglan(temel::Baglam::Kok(), "iki.example", port));
  ASSERT_TRUE(sonuc) << sonuc.error().Metin();
  EXPECT_EQ(sonuc->remote_endpoint().address().to_string(), "127.0.0.1");
}

}  // namespace
