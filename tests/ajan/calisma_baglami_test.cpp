// The run's context and the two termination signals, raised at this very
// test process: the handling must catch them, or the test run dies.
#include "ajan/calisma_baglami.h"

#include <signal.h>

#include <chrono>

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

namespace {

namespace asio = boost::asio;

constexpr auto kSinir = std::chrono::seconds(10);

// The handler the process has for `sinyal` now.
void (*isleyici(int sinyal))(int) {
  struct sigaction sa {};
  sigaction(sinyal, nullptr, &sa);
  return sa.sa_handler;
}

// Runs the io_context until `baglam` has ended, at most kSinir.
bool bitenekadarIsle(asio::io_context& io, const temel::BaglamPtr& baglam) {
  const auto son = std::chrono::steady_clock::now() + kSinir;
  while (!baglam->Bitti() && std::chrono::steady_clock::now() < son) {
    io.restart();
    io.run_for(std::chrono::milliseconds(10));
  }
  return baglam->Bitti();
}

TEST(CalismaBaglami, IlkSinyalIptalEderSonrakileriYutulur) {
  for (int sinyal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sinyal);
    asio::io_context io;
    auto c = ajan::CalismaBaglami::Yeni(io);
    ASSERT_TRUE(c) << c.error().Metin();
    const auto baglam = (*c)->Baglam();
    io.poll();
    EXPECT_FALSE(baglam->Bitti());

    ASSERT_EQ(raise(sinyal), 0);
    ASSERT_TRUE(bitenekadarIsle(io, baglam));
    EXPECT_TRUE(baglam->Hatasi()->Is(temel::ErrIptal));

    // More signals during the shutdown are absorbed: this process lives on.
    EXPECT_NE(isleyici(SIGINT), SIG_DFL);
    EXPECT_NE(isleyici(SIGTERM), SIG_DFL);
    ASSERT_EQ(raise(SIGINT), 0);
    ASSERT_EQ(raise(SIGTERM), 0);
    io.restart();
    io.run_for(std::chrono::milliseconds(50));

    // The stop function hands both back to their default effect.
    (*c)->Durdur();
    io.restart();
    io.poll();
    EXPECT_EQ(isleyici(SIGINT), SIG_DFL);
    EXPECT_EQ(isleyici(SIGTERM), SIG_DFL);
  }
}

TEST(CalismaBaglami, DurdurBaglamiBitirirIoIsParcacigindaHemenEtkiler) {
  asio::io_context io;
  auto c = ajan::CalismaBaglami::Yeni(io);
  ASSERT_TRUE(c);
  const auto baglam = (*c)->Baglam();
  bool varsayilan = false;
  asio::post(io, [&] {
    (*c)->Durdur();
    // On the io thread the change needs no further turn of the loop.
    varsayilan = isleyici(SIGTERM) == SIG_DFL && isleyici(SIGINT) == SIG_DFL;
    (*c)->Durdur();  // a second call changes nothing
  });
  io.run_for(kSinir);  // returns once the wait for signals has gone
  EXPECT_TRUE(io.stopped());
  EXPECT_TRUE(varsayilan);
  EXPECT_TRUE(baglam->Bitti());
  EXPECT_TRUE(baglam->Hatasi()->Is(temel::ErrIptal));
}

}  // namespace
