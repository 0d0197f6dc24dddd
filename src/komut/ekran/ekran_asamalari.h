// The image work's stages on pixels held elsewhere than in a Goruntu: the
// budget loop keeps each pass's scaled image in a BuyukTampon.
#pragma once

#include <cstdint>
#include <vector>

#include "komut/ekran/goruntu.h"
#include "temel/hata.h"

namespace komut {

// Packed RGBA rows, Genislik * Yukseklik * 4 bytes.
struct PikselGorunumu {
  const std::uint8_t* Veri = nullptr;
  int Genislik = 0;
  int Yukseklik = 0;
};

// The height `olcekle` gives the image at `hedef` pixels across.
int olcekliYukseklik(const Goruntu& goruntu, int hedef);

// `olcekle` into `cikti`, which holds hedef * olcekliYukseklik * 4 bytes; only
// when `olceklenir` holds.
void olcekleYaz(const Goruntu& goruntu, int hedef, std::uint8_t* cikti);

// `pngKodla` of the pixels.
temel::Belki<std::vector<std::uint8_t>> pngKodla(const PikselGorunumu& g);

}  // namespace komut
