// The screenshot's image work, independent of where the pixels came from:
// the single-colour test, the Catmull-Rom reduction, PNG encoding and the
// loop that fits one shot into the size budget.
#pragma once

#include <cstdint>
#include <vector>

#include "komut/ekran/goruntu.h"
#include "temel/hata.h"

namespace komut {

inline constexpr int kHedefGenislik = 1920;
inline constexpr std::size_t kBoyutButcesi = 4194304;
inline constexpr double kKucultmeOrani = 0.8;
inline constexpr int kEnKucukGenislik = 320;
inline constexpr int kOrnekAdim = 32;

// True when every point of the 32-step sample grid equals the top-left pixel
// on all four channels (a locked or blanked screen), or the image is empty.
bool tekRenkMi(const Goruntu& goruntu);

// True when `olcekle` would change the image (it never enlarges).
bool olceklenir(const Goruntu& goruntu, int hedef);

// The image reduced to `hedef` pixels across with a separable Catmull-Rom
// kernel (edges clamped), or an unchanged copy when it would not shrink.
Goruntu olcekle(const Goruntu& goruntu, int hedef);

// A standard PNG of the image at deflate level 1. An opaque image is written
// as RGB, which every decoder reads back to the same pixels with alpha 255.
temel::Belki<std::vector<std::uint8_t>> pngKodla(const Goruntu& goruntu);

struct Png {
  std::vector<std::uint8_t> Bayt;
  int Genislik = 0;
  int Yukseklik = 0;
};

// The PNG of the capture at `hedef` pixels across or, when that exceeds the
// size budget, at 0.8 of the previous width (down to 320), always scaled from
// the capture itself.
temel::Belki<Png> PngUret(const Goruntu* goruntu, int hedef);

}  // namespace komut
