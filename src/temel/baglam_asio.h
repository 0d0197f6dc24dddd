// Contexts meet Asio coroutines: wait for a context's end as an awaitable,
// and race any awaitable against it.
#pragma once

#include <memory>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "temel/baglam.h"

namespace temel {

// Completes when `baglam` ends, or when the awaiting coroutine is cancelled
// (as the loser of `||`). The context's callback only posts to this executor.
inline boost::asio::awaitable<void> BitisiBekle(BaglamPtr baglam) {
  namespace asio = boost::asio;
  auto ex = co_await asio::this_coro::executor;
  auto saat = std::make_shared<asio::steady_timer>(ex, asio::steady_timer::time_point::max());
  auto kayit = baglam->BittigindeCagir([saat, ex] { asio::post(ex, [saat] { saat->cancel(); }); });
  while (!baglam->Bitti()) {
    boost::system::error_code ec;
    co_await saat->async_wait(asio::redirect_error(asio::use_awaitable, ec));
    auto durum = co_await asio::this_coro::cancellation_state;
    if (durum.cancelled() != asio::cancellation_type::none) co_return;
  }
}

// Runs `is` until it completes or `baglam` ends, whichever is first; the
// other is cancelled. `is` must report its errors as values, not throw.
template <class T>
boost::asio::awaitable<Belki<T>> Sinirla(BaglamPtr baglam, boost::asio::awaitable<T> is) {
  using namespace boost::asio::experimental::awaitable_operators;
  if (auto h = baglam->Hatasi()) co_return Hatali(*h);
  auto b = baglam;
  auto sonuc = co_await (std::move(is) || BitisiBekle(std::move(b)));
  if (sonuc.index() == 1) {
    // Also reached when the caller itself was cancelled from outside, before
    // the context recorded a cause.
    if (auto h = baglam->Hatasi()) co_return Hatali(*h);
    co_return Hatali(ErrIptal);
  }
  if constexpr (std::is_void_v<T>) {
    co_return Belki<T>{};
  } else {
    co_return std::move(std::get<0>(sonuc));
  }
}

}  // namespace temel
