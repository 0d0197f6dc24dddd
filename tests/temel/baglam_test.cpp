#include "temel/baglam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <thread>

#include "temel/baglam_asio.h"

using namespace std::chrono_literals;
using temel::Baglam;

namespace {

TEST(Baglam, IptalAgactaAsagiIner) {
  auto [ust, ustIptal] = temel::IptalIle(Baglam::Kok());
  auto [orta, ortaIptal] = temel::IptalIle(ust);
  auto [alt, altIptal] = temel::IptalIle(orta);
  auto [kardes, kardesIptal] = temel::IptalIle(ust);
  altIptal();
  EXPECT_TRUE(alt->Bitti());
  EXPECT_FALSE(orta->Bitti());  // never upwards
  ortaIptal();
  EXPECT_FALSE(kardes->Bitti());
  ustIptal();
  ASSERT_TRUE(kardes->Bitti());
  EXPECT_TRUE(kardes->Hatasi()->Is(temel::ErrIptal));
  EXPECT_EQ(kardes->Hatasi()->Metin(), "cancelled");
  EXPECT_FALSE(Baglam::Kok()->Bitti());
}

TEST(Baglam, BitmisUsttenDoganCocukDogarkenBiter) {
  auto [ust, iptal] = temel::IptalIle(Baglam::Kok());
  iptal();
  auto [cocuk, _] = temel::ZamanAsimiIle(ust, 1h);
  EXPECT_TRUE(cocuk->Hatasi()->Is(temel::ErrIptal));
}

TEST(Baglam, SonTarihSureDolduIleBiter) {
  auto [b, iptal] = temel::ZamanAsimiIle(Baglam::Kok(), 30ms);
  auto [cocuk, cocukIptal] = temel::IptalIle(b);
  EXPECT_FALSE(b->Bitti());
  EXPECT_TRUE(cocuk->Bekle(5s));
  EXPECT_TRUE(cocuk->Hatasi()->Is(temel::ErrSureDoldu));
  EXPECT_EQ(b->Hatasi()->Metin(), "deadline exceeded");
  iptal();  // after the end, the cause stays
  EXPECT_TRUE(b->Hatasi()->Is(temel::ErrSureDoldu));
}

TEST(Baglam, CocugunSonTarihiUsttekindenGecOlamaz) {
  auto [ust, i1] = temel::ZamanAsimiIle(Baglam::Kok(), 1h);
  auto [cocuk, i2] = temel::ZamanAsimiIle(ust, 10h);
  EXPECT_EQ(cocuk->SonTarih(), ust->SonTarih());
  auto [gecmis, i3] = temel::SonTarihIle(ust, temel::Saat::now() - 1s);
  EXPECT_TRUE(gecmis->Hatasi()->Is(temel::ErrSureDoldu));
}

TEST(Baglam, BittigindeCagirBirKezVeKayitBirakilincaHic) {
  auto [b, iptal] = temel::IptalIle(Baglam::Kok());
  int bir = 0, iki = 0;
  auto k1 = b->BittigindeCagir([&] { ++bir; });
  auto k2 = b->BittigindeCagir([&] { ++iki; });
  k2.Birak();
  iptal();
  iptal();
  EXPECT_EQ(bir, 1);
  EXPECT_EQ(iki, 0);
  int sonra = 0;
  auto k3 = b->BittigindeCagir([&] { ++sonra; });  // already ended: runs at once
  EXPECT_EQ(sonra, 1);
}

TEST(Baglam, BekleSinirliDonerBitmeden) {
  auto [b, iptal] = temel::IptalIle(Baglam::Kok());
  EXPECT_FALSE(b->Bekle(20ms));
  std::thread t([i = iptal] { std::this_thread::sleep_for(10ms); i(); });
  b->Bekle();
  t.join();
  EXPECT_TRUE(b->Bitti());
}

// A cancel racing a deadline and a registration being dropped: exactly one
// cause wins, every callback runs at most once, nothing deadlocks.
TEST(Baglam, IptalIleTamamlanmaYarisi) {
  for (int tur = 0; tur < 200; ++tur) {
    auto [b, iptal] = temel::ZamanAsimiIle(Baglam::Kok(), std::chrono::microseconds(tur % 7 * 50));
    std::atomic<int> sayac{0};
    auto kayit = b->BittigindeCagir([&] { sayac.fetch_add(1); });
    std::thread a([i = iptal] { i(); });
    std::thread c([&] { kayit.Birak(); });
    a.join();
    c.join();
    b->Bekle();
    EXPECT_LE(sayac.load(), 1);
    const auto h = *b->Hatasi();
    EXPECT_TRUE(h.Is(temel::ErrIptal) || h.Is(temel::ErrSureDoldu));
  }
}

TEST(BaglamAsio, SinirlaIsiBaglamBitinceKeser) {
  boost::asio::io_context io;
  auto [b, iptal] = temel::ZamanAsimiIle(Baglam::Kok(), 50ms);
  std::optional<temel::Belki<int>> sonuc;
  boost::asio::co_spawn(
      io,
      [&, bb = b]() -> boost::asio::awaitable<void> {
        auto uzunIs = []() -> boost::asio::awaitable<int> {
          boost::asio::steady_timer t(co_await boost::asio::this_coro::executor, 1h);
          boost::system::error_code ec;
          co_await t.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
          co_return 7;
        };
        sonuc = co_await temel::Sinirla(bb, uzunIs());
      },
      boost::asio::detached);
  const auto basla = temel::Saat::now();
  io.run();
  ASSERT_TRUE(sonuc.has_value());
  ASSERT_FALSE(*sonuc);
  EXPECT_TRUE(sonuc->error().Is(temel::ErrSureDoldu));
  EXPECT_LT(temel::Saat::now() - basla, 10s);
}

TEST(BaglamAsio, SinirlaIsBitinceSonucuVerir) {
  boost::asio::io_context io;
  auto [b, iptal] = temel::IptalIle(Baglam::Kok());
  std::optional<temel::Belki<int>> sonuc;
  boost::asio::co_spawn(
      io,
      [&, bb = b]() -> boost::asio::awaitable<void> {
        auto kisaIs = []() -> boost::asio::awaitable<int> { co_return 7; };
        sonuc = co_await temel::Sinirla(bb, kisaIs());
      },
      boost::asio::detached);
  io.run();
  ASSERT_TRUE(sonuc && *sonuc);
  EXPECT_EQ(**sonuc, 7);
  // Cancelling from another thread ends a wait in the io thread.
  std::optional<temel::Belki<void>> ikinci;
  boost::asio::co_spawn(
      io,
      [&, bb = b]() -> boost::asio::awaitable<void> {
        auto sonsuz = []() -> boost::asio::awaitable<void> {
          boost::asio::steady_timer t(co_await boost::asio::this_coro::executor, 1h);
          boost::system::error_code ec;
          co_await t.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
        };
        ikinci = co_await temel::Sinirla(bb, sonsuz());
      },
      boost::asio::detached);
  std::thread t([i = iptal] { std::this_thread::sleep_for(20ms); i(); });
  io.restart();
  io.run();
  t.join();
  ASSERT_TRUE(ikinci.has_value());
  EXPECT_TRUE(ikinci->error().Is(temel::ErrIptal));
}

// Cancelled from outside (as the loser of a race, say) before its context
// ended: the answer is "cancelled", not a cause that was never recorded.
TEST(BaglamAsio, SinirlaDisaridanIptaldeIptalDoner) {
  boost::asio::io_context io;
  auto [b, iptal] = temel::IptalIle(Baglam::Kok());
  boost::asio::cancellation_signal sinyal;
  std::optional<temel::Belki<void>> sonuc;
  auto inatci = []() -> boost::asio::awaitable<void> {
    // Deaf to cancellation, so the context's watcher is the one to end first.
    co_await boost::asio::this_coro::reset_cancellation_state(boost::asio::disable_cancellation());
    boost::asio::steady_timer t(co_await boost::asio::this_coro::executor, 50ms);
    boost::system::error_code ec;
    co_await t.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
  };
  boost::asio::co_spawn(io, temel::Sinirla(b, inatci()),
                        boost::asio::bind_cancellation_slot(
                            sinyal.slot(), [&](std::exception_ptr, temel::Belki<void> r) { sonuc = std::move(r); }));
  boost::asio::post(io, [&] { sinyal.emit(boost::asio::cancellation_type::terminal); });
  io.run();
  ASSERT_TRUE(sonuc.has_value());
  ASSERT_FALSE(*sonuc);
  EXPECT_TRUE(sonuc->error().Is(temel::ErrIptal)) << sonuc->error().Metin();
  EXPECT_FALSE(b->Bitti());
}

}  // namespace
