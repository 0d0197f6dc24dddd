// Blocking work (files, statfs, certificate files) off the io thread.
//
// Each job gets a detached thread of its own: a job stuck on a slow file
// delays nothing else, and nothing ever joins it (not even process exit).
// The waiting coroutine is woken through a context, whose registration
// guarantees no wake-up reaches an executor that is already gone.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "temel/baglam.h"
#include "temel/baglam_asio.h"

namespace komut {

// The value of `is`, run on a thread of its own; nothing when the thread
// could not start, when `baglam` ended first or when the awaiting coroutine
// was cancelled (the job then finishes unobserved).
template <class F>
boost::asio::awaitable<std::optional<std::invoke_result_t<F>>> ayriCalistir(temel::BaglamPtr baglam, F is) {
  using namespace boost::asio::experimental::awaitable_operators;
  using T = std::invoke_result_t<F>;
  struct Durum {
    std::mutex kilit;
    std::optional<T> sonuc;
  };
  auto durum = std::make_shared<Durum>();
  // Structured bindings in coroutines trip GCC 12.
  auto cift = temel::IptalIle(temel::Baglam::Kok());
  auto bitti = cift.first;
  auto bitir = cift.second;
  try {
    std::thread([durum, bitir, is = std::move(is)]() mutable {
      T s = is();
      {
        std::lock_guard k(durum->kilit);
        durum->sonuc.emplace(std::move(s));
      }
      bitir();
    }).detach();
  } catch (const std::system_error&) {
    bitir();
    co_return std::nullopt;
  }
  if (baglam) {
    co_await (temel::BitisiBekle(bitti) || temel::BitisiBekle(baglam));
  } else {
    co_await temel::BitisiBekle(bitti);
  }
  std::lock_guard k(durum->kilit);
  co_return std::move(durum->sonuc);
}

}  // namespace komut
