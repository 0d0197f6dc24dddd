// Runs a coroutine to its end on a fresh io_context on this thread: what it
// returns, or what it threw, rethrown here.
#pragma once

#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

namespace testler {

template <class T>
T Calistir(boost::asio::awaitable<T> is) {
  boost::asio::io_context io;
  auto sonuc = boost::asio::co_spawn(io, std::move(is), boost::asio::use_future);
  io.run();
  return sonuc.get();
}

}  // namespace testler
