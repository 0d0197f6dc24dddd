// Memory for the screenshot's large images (the capture, the scaled image,
// the filtered rows), mapped in 2 MB pages where the kernel allows them and
// kept warm through a session. On some virtual machines every first touch of
// a 4 kB page traps to the hypervisor: about 3.5 ms of CPU per fresh
// megabyte, which made a 4K shot's fresh buffers cost more than the
// arithmetic done on them. A huge page is one fault for 2 MB; a kept one is
// none. Without transparent huge pages the hint does nothing and the blocks
// work in small pages. BuyukTampon's bytes are not cleared: every user
// writes them all.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>

#include "temel/hata.h"

namespace komut {

class BuyukTampon {
 public:
  // `boyut` bytes (0 gives an empty buffer), or an error when no memory is left.
  static temel::Belki<BuyukTampon> Ayir(std::size_t boyut);

  BuyukTampon() = default;
  BuyukTampon(BuyukTampon&& o) noexcept;
  BuyukTampon& operator=(BuyukTampon&& o) noexcept;
  BuyukTampon(const BuyukTampon&) = delete;
  BuyukTampon& operator=(const BuyukTampon&) = delete;
  ~BuyukTampon();

  std::uint8_t* Veri() const { return veri_; }
  std::size_t Boyut() const { return boyut_; }

 private:
  void birak();

  std::uint8_t* veri_ = nullptr;
  std::size_t boyut_ = 0;
};

// While one of these lives, large blocks (2 MB and more) that are freed are
// kept for the next ones of the same size instead of going back to the
// kernel: a session's executor holds one, so its second and later
// screenshots write into memory that is already there (a fresh 4K capture
// cost 8,500 page faults in small pages, and the kernel still clears every
// fresh huge page). At most kSicakBlok blocks and kSicakBayt bytes are kept;
// when the last holder goes, so do they, and an idle agent keeps nothing.
class SicakBellek {
 public:
  static constexpr std::size_t kSicakBlok = 8;
  static constexpr std::size_t kSicakBayt = std::size_t{192} << 20;
  SicakBellek();
  ~SicakBellek();
  SicakBellek(const SicakBellek&) = delete;
  SicakBellek& operator=(const SicakBellek&) = delete;

  // Bytes kept now (for tests).
  static std::size_t Tutulan();
  // Waits at most `sure` until `kosul(Tutulan())` holds; false when it did not (for tests).
  static bool TutulanBekle(const std::function<bool(std::size_t)>& kosul, std::chrono::milliseconds sure);
};

// The memory behind a large vector (a capture's pixels): blocks of 2 MB and
// more as above, smaller ones from calloc. An element made without a value
// is left as it is, so sizing a vector costs no pass over its memory: every
// user of a capture writes all of its bytes, and a kept block still holds
// the last shot's.
void* buyukBlokAyir(std::size_t bayt);
void buyukBlokBirak(void* p, std::size_t bayt) noexcept;

template <class T>
struct BuyukAyirici {
  using value_type = T;
  BuyukAyirici() = default;
  template <class U>
  BuyukAyirici(const BuyukAyirici<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    void* p = buyukBlokAyir(n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept { buyukBlokBirak(p, n * sizeof(T)); }

  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(static_cast<A&&>(a)...);
  }

  template <class U>
  bool operator==(const BuyukAyirici<U>&) const noexcept {
    return true;
  }
};

}  // namespace komut
