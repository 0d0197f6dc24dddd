// Scratch memory for the screenshot's large intermediate images, mapped in
// 2 MB pages where the kernel allows them. On some virtual machines every
// first touch of a 4 kB page traps to the hypervisor: about 3.5 ms of CPU per
// megabyte, which made a 4K shot's fresh buffers (the scaled image, the
// filtered rows) cost more than the arithmetic done on them. A huge page is one
// fault for 2 MB. The bytes are not cleared: every user writes them all.
#pragma once

#include <cstddef>
#include <cstdint>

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
  void* harita_ = nullptr;  // the whole mapping, aligned start included
  std::size_t haritaBoyut_ = 0;
};

}  // namespace komut
