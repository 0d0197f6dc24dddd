// A lock for coroutines of one io thread, held across a suspended write:
// waiters queue in the order they asked and leave the queue when their
// context ends. Our own rather than an Asio channel used as a semaphore,
// because a channel belongs to its io_context's service and must be
// destroyed before it, while the client record may outlive a run's
// io_context (and is made before one exists).
#pragma once

#include <deque>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "temel/baglam.h"
#include "temel/hata.h"

namespace baglanti {

class YazmaKilidi {
 public:
  YazmaKilidi() = default;
  YazmaKilidi(const YazmaKilidi&) = delete;
  YazmaKilidi& operator=(const YazmaKilidi&) = delete;

  // Waits in line until the lock is ours; fails with the context's error
  // when `baglam` ends first (or the awaiting coroutine is cancelled).
  boost::asio::awaitable<temel::Belki<>> Al(temel::BaglamPtr baglam);
  // Hands the lock to the first in line, or frees it.
  void Birak();

 private:
  struct Bekleyen;
  bool tutuluyor_ = false;
  std::deque<std::shared_ptr<Bekleyen>> sira_;
};

}  // namespace baglanti
