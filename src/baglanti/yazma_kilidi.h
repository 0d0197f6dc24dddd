// A lock for coroutines of one io thread, held across a suspended write:
// waiters queue in the order they asked and leave the queue when their
// context ends. Our own rather than an Asio channel used as a semaphore,
// because a channel belongs to its io_context's service and must be
// destroyed before it, while the client record may outlive a run's
// io_context (and is made before one exists).
//
// Holding is a value (`Tutma`) that gives the lock on when it goes, and a
// waiter that is destroyed in the queue leaves it (or passes on the lock it
// was just handed): a task destroyed while waiting or writing can never
// leave the lock held by nobody.
#pragma once

#include <deque>
#include <memory>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "temel/baglam.h"
#include "temel/hata.h"

namespace baglanti {

class YazmaKilidi {
 public:
  // The lock, held; dropping it (or Birak) hands it to the first in line.
  class Tutma {
   public:
    Tutma() = default;
    Tutma(Tutma&& o) noexcept : kilit_(std::exchange(o.kilit_, nullptr)) {}
    Tutma& operator=(Tutma&& o) noexcept {
      if (this != &o) {
        Birak();
        kilit_ = std::exchange(o.kilit_, nullptr);
      }
      return *this;
    }
    Tutma(const Tutma&) = delete;
    Tutma& operator=(const Tutma&) = delete;
    ~Tutma() { Birak(); }
    void Birak() {
      if (kilit_) std::exchange(kilit_, nullptr)->birak();
    }

   private:
    friend class YazmaKilidi;
    explicit Tutma(YazmaKilidi* k) : kilit_(k) {}
    YazmaKilidi* kilit_ = nullptr;
  };

  YazmaKilidi() = default;
  YazmaKilidi(const YazmaKilidi&) = delete;
  YazmaKilidi& operator=(const YazmaKilidi&) = delete;

  // Waits in line until the lock is ours; fails with the context's error
  // when `baglam` ends first (or the awaiting coroutine is cancelled).
  boost::asio::awaitable<temel::Belki<Tutma>> Al(temel::BaglamPtr baglam);

 private:
  struct Bekleyen;
  // Hands the lock to the first in line, or frees it.
  void birak();

  bool tutuluyor_ = false;
  std::deque<std::shared_ptr<Bekleyen>> sira_;
};

}  // namespace baglanti
