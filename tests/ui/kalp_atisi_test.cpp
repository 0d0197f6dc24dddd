// Starting a dialog must not hold up the io thread, nor the name lookups
// pending on Asio's resolver (whose thread a fork notification would stop).
#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "ui/ui_yardimci.h"
#include "ui/zenity_arayuz.h"

namespace {

using namespace uitest;
using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
namespace asio = boost::asio;
using Saat = std::chrono::steady_clock;

constexpr auto kAtis = 50ms;
constexpr auto kAzamiGecikme = 200ms;

TEST_F(SizintisizTest, YavasAramalarSurerkenDiyalogAcilir) {
  SahteDiyalog sahte{"zenity"};
  sahte.Asili();
  ui::ProgramSecimi secim;
  ui::ZenityArayuz arayuz{secim};
  OrtamDegiskeni gecikme("UZAK_TEST_GAI_GECIKME_MS", "1500");

  Saat::duration enBuyukGecikme{};
  int tamamlanan = 0;
  Calistir([&]() -> asio::awaitable<void> {
    auto ex = co_await asio::this_coro::executor;
    asio::ip::tcp::resolver cozucu(ex);
    auto ara = [&](std::string ad) -> asio::awaitable<void> {
      boost::system::error_code ec;
      co_await cozucu.async_resolve(ad, "443", asio::redirect_error(asio::use_awaitable, ec));
      ++tamamlanan;
    };
    bool bitti = false;
    auto kalp = [&]() -> asio::awaitable<void> {
      auto beklenen = Saat::now() + kAtis;
      while (!bitti) {
        co_await Uyu(beklenen - Saat::now());
        auto durum = co_await asio::this_coro::cancellation_state;
        if (durum.cancelled() != asio::cancellation_type::none) co_return;
        enBuyukGecikme = std::max(enBuyukGecikme, Saat::now() - beklenen);
        beklenen += kAtis;
      }
    };
    auto diyalog = [&]() -> asio::awaitable<void> {
      co_await Uyu(100ms);  // both lookups are pending by now
      auto [b, iptal] = temel::ZamanAsimiIle(temel::Baglam::Kok(), 500ms);
      EXPECT_EQ(co_await arayuz.Onay(b, "Destek isteği"), ui::OnayZamanAsimi);
      iptal();
      co_await (ara("localhost") && ara("localhost"));
    };
    co_await ((ara("localhost") && ara("localhost") && diyalog()) || kalp());
    bitti = true;
  }());
  EXPECT_EQ(tamamlanan, 4) << "a lookup was stranded";
  EXPECT_LT(enBuyukGecikme, kAzamiGecikme);
  RecordProperty("en_buyuk_gecikme_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(enBuyukGecikme).count()));
}

}  // namespace
