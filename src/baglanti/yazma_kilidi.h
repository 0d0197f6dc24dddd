// A lock for coroutines of one io thread, held across a suspended write:
// waiters queue in the order they asked and leave the queue when their
// context ends. With more than one place it is a counting semaphore in
// arrival order (a session's commands, two at a time). Our own rather than an Asio channel used as a semaphore,
// because a channel belongs to its io_context's service and must be
// destroyed before it, while the client record may outlive a run's
// io_context (and is made before one exists).
//
// Holding is a value (`Tutma`) that gives the lock on when it goes, and a
// waiter that is destroyed in the queue leaves it (or passes on the lock it
// was just handed): a task destroyed while waiting or writing can never
// leave the lock held by nobody.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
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

  // `yer` holders at once (at least one).
  explicit YazmaKilidi(std::size_t yer = 1) : yer_(yer == 0 ? 1 : yer) {}
  YazmaKilidi(const YazmaKilidi&) = delete;
  YazmaKilidi& operator=(const YazmaKilidi&) = delete;

  // Waits in line until the lock is ours; fails with the context's error
  // when `baglam` ends first (or the awaiting coroutine is cancelled).
  boost::asio::awaitable<temel::Belki<Tutma>> Al(temel::BaglamPtr baglam);

  // A place at once, when one is free and nobody waits; nothing otherwise.
  std::optional<Tutma> HemenAl() {
    if (tutan_ >= yer_ || !sira_.empty()) return std::nullopt;
    al();
    return Tutma(this);
  }

  // How many hold a place now, how many wait, and the most that ever held at once.
  std::size_t Tutan() const { return tutan_; }
  std::size_t Bekleyenler() const { return sira_.size(); }
  std::size_t EnCokTutan() const { return enCok_; }

 private:
  struct Bekleyen;
  // Hands the lock to the first in line, or frees it.
  void birak();

  void al() {
    ++tutan_;
    if (tutan_ > enCok_) enCok_ = tutan_;
  }

  std::size_t yer_;
  std::size_t tutan_ = 0;
  std::size_t enCok_ = 0;
  std::deque<std::shared_ptr<Bekleyen>> sira_;
};

}  // namespace baglanti
