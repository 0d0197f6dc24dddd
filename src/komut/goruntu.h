// A screen image as the screenshot keeps it: 8-bit RGBA, rows packed without
// padding, with its rectangle in desktop coordinates (right and bottom exclusive).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace komut {

struct Dikdortgen {
  int Sol = 0;
  int Ust = 0;
  int Sag = 0;
  int Alt = 0;

  int Genislik() const { return Sag - Sol; }
  int Yukseklik() const { return Alt - Ust; }
  bool operator==(const Dikdortgen&) const = default;
};

struct Goruntu {
  Dikdortgen Alan;
  std::vector<std::uint8_t> Piksel;  // Genislik() * Yukseklik() * 4 bytes, R G B A

  int Genislik() const { return Alan.Genislik(); }
  int Yukseklik() const { return Alan.Yukseklik(); }
  // The first byte of pixel (x, y), counted from the image's own top-left corner.
  const std::uint8_t* Nokta(int x, int y) const {
    return Piksel.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(Genislik()) + static_cast<std::size_t>(x)) * 4;
  }
};

}  // namespace komut
