// TCP connect over several addresses, Happy Eyeballs style: attempts overlap,
// started in the order given, each 250 ms after the one before or at once
// when one fails; the first to connect wins and every other socket is closed.
// Asio's range connect tries one address at a time and would spend the whole
// budget on one that drops SYNs.
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "ag/coz_baglan.h"

namespace ag {

namespace asio = boost::asio;
using asio::ip::tcp;
using temel::Belki;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// The attempts of one call. Everything runs on the caller's executor, so the
// fields need no lock; `olay` wakes the deciding loop (its expiry is moved
// to the past, which also wakes a wait that starts later).
struct Yaris {
  explicit Yaris(asio::any_io_executor ex) : olay(ex) {}
  std::vector<std::shared_ptr<tcp::socket>> soketler;
  std::optional<std::size_t> kazanan;
  std::size_t basarisiz = 0;
  std::optional<temel::Hata> sonHata;
  asio::steady_timer olay;

  void uyandir() { olay.expires_at(asio::steady_timer::time_point::min()); }
  void kapat(std::size_t i) {
    boost::system::error_code yoksay;
    soketler[i]->close(yoksay);
  }
};

asio::awaitable<void> dene(std::shared_ptr<Yaris> y, std::size_t i, tcp::endpoint uc) {
  auto soket = y->soketler[i];
  auto [ec] = co_await soket->async_connect(uc, kTuple);
  // A socket closed meanwhile (the call ended) refuses a late connect.
  if (!ec && !soket->is_open()) ec = asio::error::operation_aborted;
  if (!ec && !y->kazanan) {
    y->kazanan = i;
  } else {
    if (!ec) y->kapat(i);  // connected, but too late
    ++y->basarisiz;
    if (ec) y->sonHata = temel::Hata(fmt::format("tcp: {}", ec.message()));
  }
  y->uyandir();
}

}  // namespace

asio::awaitable<Belki<tcp::socket>> Baglan(temel::BaglamPtr baglam, const std::vector<asio::ip::address>& adresler,
                                          std::uint16_t port) {
  if (auto h = baglam->Hatasi()) co_return temel::Hatali(*h);
  if (adresler.empty()) co_return temel::Hatali("tcp: adres yok");

  auto ex = co_await asio::this_coro::executor;
  auto y = std::make_shared<Yaris>(ex);
  // Every socket but the winner's is closed on every way out, also when
  // this coroutine is destroyed half-way.
  struct Kapatici {
    std::shared_ptr<Yaris> y;
    ~Kapatici() {
      for (std::size_t i = 0; i < y->soketler.size(); ++i) {
        if (y->kazanan != i) y->kapat(i);
      }
    }
  } kapatici{y};
  auto kayit = baglam->BittigindeCagir([ex, zayif = std::weak_ptr<Yaris>(y)] {
    asio::post(ex, [zayif] {
      if (auto yaris = zayif.lock()) yaris->uyandir();
    });
  });

  std::size_t baslayan = 0;
  std::size_t gorulenHata = 0;
  auto sonraki = asio::steady_timer::clock_type::now();
  for (;;) {
    if (auto h = baglam->Hatasi()) co_return temel::Hatali(*h);
    if (y->kazanan) co_return std::move(*y->soketler[*y->kazanan]);
    if (baslayan == adresler.size() && y->basarisiz == baslayan) {
      co_return temel::Hatali(y->sonHata.value_or(temel::Hata("tcp: bağlanılamadı")));
    }
    const auto simdi = asio::steady_timer::clock_type::now();
    const bool hataVar = y->basarisiz > gorulenHata;
    if (baslayan < adresler.size() && (simdi >= sonraki || hataVar)) {
      gorulenHata = y->basarisiz;
      const std::size_t i = baslayan++;
      sonraki = simdi + kSonrakiDenemeGecikmesi;
      const tcp::endpoint uc(adresler[i], port);
      auto soket = std::make_shared<tcp::socket>(ex);
      y->soketler.push_back(soket);
      boost::system::error_code ec;
      soket->open(uc.protocol(), ec);
      if (ec) {
        ++y->basarisiz;
        y->sonHata = temel::Hata(fmt::format("tcp: {}", ec.message()));
      } else {
        asio::co_spawn(ex, dene(y, i, uc), asio::detached);
      }
      continue;
    }
    gorulenHata = y->basarisiz;
    y->olay.expires_at(baslayan < adresler.size() ? sonraki : asio::steady_timer::time_point::max());
    co_await y->olay.async_wait(kTuple);
    auto durum = co_await asio::this_coro::cancellation_state;
    if (durum.cancelled() != asio::cancellation_type::none) co_return temel::Hatali(temel::ErrIptal);
  }
}

}  // namespace ag
