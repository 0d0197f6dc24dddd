// The write lock: first come, first served; a waiter whose context ends
// leaves the line and the lock goes to the next one; a holder or waiter whose
// task is destroyed never keeps it.
#include "baglanti/yazma_kilidi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using baglanti::YazmaKilidi;
using temel::BaglamPtr;

asio::awaitable<void> uyu(std::chrono::milliseconds sure) {
  asio::steady_timer t(co_await asio::this_coro::executor, sure);
  co_await t.async_wait(asio::use_awaitable);
}

// Takes the lock, notes it, holds it for `sure`, gives it back.
asio::awaitable<void> kullan(YazmaKilidi& kilit, BaglamPtr baglam, std::string ad, std::chrono::milliseconds sure,
                             std::vector<std::string>& olaylar) {
  auto alindi = co_await kilit.Al(baglam);
  if (!alindi) {
    olaylar.push_back(ad + ": " + alindi.error().Metin());
    co_return;
  }
  olaylar.push_back(ad + " aldı");
  co_await uyu(sure);
  olaylar.push_back(ad + " bıraktı");
  alindi->Birak();
}

TEST(YazmaKilidi, SiraylaVerir) {
  asio::io_context io;
  YazmaKilidi kilit;
  std::vector<std::string> olaylar;
  auto kok = temel::Baglam::Kok();
  for (const char* ad : {"a", "b", "c", "d"}) asio::co_spawn(io, kullan(kilit, kok, ad, 5ms, olaylar), asio::detached);
  io.run();
  EXPECT_EQ(olaylar, (std::vector<std::string>{"a aldı", "a bıraktı", "b aldı", "b bıraktı", "c aldı", "c bıraktı",
                                               "d aldı", "d bıraktı"}));
}

TEST(YazmaKilidi, BaglamiBitenSiradanCikar) {
  asio::io_context io;
  YazmaKilidi kilit;
  std::vector<std::string> olaylar;
  auto kok = temel::Baglam::Kok();
  auto [iptalEdilen, iptal] = temel::IptalIle(kok);
  auto sureli = temel::ZamanAsimiIle(kok, 30ms).first;
  asio::co_spawn(io, kullan(kilit, kok, "a", 200ms, olaylar), asio::detached);
  asio::co_spawn(io, kullan(kilit, iptalEdilen, "b", 5ms, olaylar), asio::detached);
  asio::co_spawn(io, kullan(kilit, sureli, "c", 5ms, olaylar), asio::detached);
  asio::co_spawn(io, kullan(kilit, kok, "d", 5ms, olaylar), asio::detached);
  asio::co_spawn(
      io,
      [](temel::IptalFn f) -> asio::awaitable<void> {
        co_await uyu(10ms);
        f();
      }(iptal),
      asio::detached);
  io.run();
  // b and c both leave the queue while a holds the lock; which of the cancel
  // and the deadline fires first depends on the machine's load.
  ASSERT_EQ(olaylar.size(), 6u);
  std::vector<std::string> bekleyenler{olaylar[1], olaylar[2]};
  std::sort(bekleyenler.begin(), bekleyenler.end());
  EXPECT_EQ(olaylar[0], "a aldı");
  EXPECT_EQ(bekleyenler, (std::vector<std::string>{"b: cancelled", "c: deadline exceeded"}));
  EXPECT_EQ((std::vector<std::string>(olaylar.begin() + 3, olaylar.end())),
            (std::vector<std::string>{"a bıraktı", "d aldı", "d bıraktı"}));

  // Free again: taken at once.
  asio::co_spawn(io, kullan(kilit, kok, "e", 0ms, olaylar), asio::detached);
  io.restart();
  io.run();
  EXPECT_EQ(olaylar.back(), "e bıraktı");
}

TEST(YazmaKilidi, BitmisBaglamlaAlinmaz) {
  asio::io_context io;
  YazmaKilidi kilit;
  std::vector<std::string> olaylar;
  auto [biten, iptal] = temel::IptalIle(temel::Baglam::Kok());
  iptal();
  asio::co_spawn(io, kullan(kilit, biten, "a", 0ms, olaylar), asio::detached);
  asio::co_spawn(io, kullan(kilit, temel::Baglam::Kok(), "b", 0ms, olaylar), asio::detached);
  io.run();
  EXPECT_EQ(olaylar, (std::vector<std::string>{"a: cancelled", "b aldı", "b bıraktı"}));
}

// Tasks destroyed with their io_context, one holding the lock and two in
// line (one of them just handed the lock by the holder's end): the lock is
// free for the next taker. The lock outlives the io_context, as the client
// outlives a run.
TEST(YazmaKilidi, YokEdilenGorevKilidiBirakir) {
  YazmaKilidi kilit;
  std::vector<std::string> olaylar;
  auto kok = temel::Baglam::Kok();
  {
    asio::io_context io;
    for (const char* ad : {"a", "b", "c"}) asio::co_spawn(io, kullan(kilit, kok, ad, 1h, olaylar), asio::detached);
    io.run_for(50ms);
    ASSERT_EQ(olaylar, std::vector<std::string>{"a aldı"});
  }
  // Only a holder's end hands over; the frames went without resuming anyone.
  EXPECT_EQ(olaylar, std::vector<std::string>{"a aldı"});
  asio::io_context io;
  asio::co_spawn(io, kullan(kilit, kok, "d", 0ms, olaylar), asio::detached);
  io.run_for(5s);
  EXPECT_EQ(olaylar, (std::vector<std::string>{"a aldı", "d aldı", "d bıraktı"}));
}

// Moves its hold out, drops it twice, then takes the lock again at once.
asio::awaitable<void> tasiyipBirak(YazmaKilidi& kilit, BaglamPtr baglam, std::vector<std::string>& olaylar) {
  auto a = co_await kilit.Al(baglam);
  YazmaKilidi::Tutma t = std::move(*a);
  t.Birak();
  t.Birak();
  auto b = co_await kilit.Al(baglam);  // free: taken at once
  olaylar.push_back(b ? "b aldı" : "b alamadı");
}

// A holder that moves its hold out and drops it early frees the lock once.
TEST(YazmaKilidi, TutmaTasinirBirKezBirakilir) {
  asio::io_context io;
  YazmaKilidi kilit;
  std::vector<std::string> olaylar;
  auto kok = temel::Baglam::Kok();
  asio::co_spawn(io, tasiyipBirak(kilit, kok, olaylar), asio::detached);
  asio::co_spawn(io, kullan(kilit, kok, "c", 0ms, olaylar), asio::detached);
  io.run_for(5s);
  EXPECT_EQ(olaylar, (std::vector<std::string>{"b aldı", "c aldı", "c bıraktı"}));
}

}  // namespace
