// Contexts: a tree of cancellable scopes with deadlines. Cancelling a context
// ends every descendant; a deadline cancels with ErrSureDoldu. Safe to use
// from any thread; baglam_asio.h ties them to Asio coroutines.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "temel/hata.h"

namespace temel {

inline const HataKimligi ErrIptal{"cancelled"};
inline const HataKimligi ErrSureDoldu{"deadline exceeded"};

class Baglam;
using BaglamPtr = std::shared_ptr<Baglam>;
using Saat = std::chrono::steady_clock;
// Cancels its context (with ErrIptal) and detaches it from its parent; idempotent.
using IptalFn = std::function<void()>;

class Baglam : public std::enable_shared_from_this<Baglam> {
 public:
  // A registration made by `BittigindeCagir`; removing it (or destroying it)
  // guarantees the function will not start afterwards.
  class Kayit {
   public:
    Kayit() = default;
    Kayit(Kayit&& o) noexcept : baglam_(std::move(o.baglam_)), no_(o.no_) {}
    Kayit& operator=(Kayit&& o) noexcept;
    Kayit(const Kayit&) = delete;
    Kayit& operator=(const Kayit&) = delete;
    ~Kayit() { Birak(); }
    void Birak();

   private:
    friend class Baglam;
    Kayit(std::weak_ptr<Baglam> b, std::uint64_t no) : baglam_(std::move(b)), no_(no) {}
    std::weak_ptr<Baglam> baglam_;
    std::uint64_t no_ = 0;
  };

  // The root: never cancelled, no deadline.
  static BaglamPtr Kok();

  Baglam(const Baglam&) = delete;
  Baglam& operator=(const Baglam&) = delete;
  ~Baglam();

  // Why the context ended (an error carrying ErrIptal or ErrSureDoldu), or nothing while it lives.
  std::optional<Hata> Hatasi() const;
  bool Bitti() const { return Hatasi().has_value(); }
  std::optional<Saat::time_point> SonTarih() const { return sonTarih_; }

  // Runs `f` once when the context ends: at once on this thread if it already
  // has, else on the thread that ends it. Never call back into the same
  // registration from `f`.
  [[nodiscard]] Kayit BittigindeCagir(std::function<void()> f);

  // Blocks the calling thread until the context ends; with a limit, returns
  // false when the limit passed first.
  void Bekle() const;
  bool Bekle(Saat::duration sinir) const;

  // Ends the context with `neden` unless it already ended. Used by IptalFn and timers.
  void Bitir(Hata neden);

 private:
  friend std::pair<BaglamPtr, IptalFn> IptalIle(const BaglamPtr& ust);
  friend std::pair<BaglamPtr, IptalFn> SonTarihIle(const BaglamPtr& ust, Saat::time_point son);
  friend class Zamanlayici;
  struct Gizli {};

 public:
  explicit Baglam(Gizli) {}

 private:
  static std::pair<BaglamPtr, IptalFn> cocukYap(const BaglamPtr& ust, std::optional<Saat::time_point> son);
  void cocukSil(Baglam* cocuk);

  mutable std::mutex kilit_;
  mutable std::condition_variable bitti_;
  std::optional<Hata> hata_;
  std::optional<Saat::time_point> sonTarih_;  // fixed at creation
  std::weak_ptr<Baglam> ust_;
  std::map<Baglam*, std::weak_ptr<Baglam>> cocuklar_;
  std::map<std::uint64_t, std::function<void()>> cagrilar_;
  std::uint64_t sonrakiNo_ = 1;
  std::uint64_t calisanCagri_ = 0;  // registration whose function runs right now
  std::thread::id calistiran_;
  mutable std::condition_variable cagriBitti_;
};

// A child that ends when its parent ends or when its IptalFn is called.
std::pair<BaglamPtr, IptalFn> IptalIle(const BaglamPtr& ust);
// A child that also ends with ErrSureDoldu at `son` (or at the parent's earlier deadline).
std::pair<BaglamPtr, IptalFn> SonTarihIle(const BaglamPtr& ust, Saat::time_point son);
std::pair<BaglamPtr, IptalFn> ZamanAsimiIle(const BaglamPtr& ust, Saat::duration sure);

}  // namespace temel
