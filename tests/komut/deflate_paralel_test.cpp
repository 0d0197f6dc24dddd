// Our deflate writer against libdeflate's decoder: every piece count and
// kind of data comes back byte for byte.
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <random>

#include "komut/ekran/deflate_paralel.h"

namespace {

std::vector<std::uint8_t> coz(const std::vector<std::uint8_t>& z, std::size_t boyut) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::vector<std::uint8_t> cikti(boyut);
  std::size_t n = 0;
  const auto r = libdeflate_zlib_decompress(d, z.data(), z.size(), cikti.data(), cikti.size(), &n);
  libdeflate_free_decompressor(d);
  if (r != LIBDEFLATE_SUCCESS) return {0xde, 0xad};
  cikti.resize(n);
  return cikti;
}

TEST(DeflateParalel, GeriCozulur) {
  std::mt19937 rng(7);
  struct Durum {
    const char* ad;
    std::vector<std::uint8_t> veri;
  };
  std::vector<Durum> durumlar;
  durumlar.push_back({"boş", {}});
  durumlar.push_back({"tek bayt", {42}});
  durumlar.push_back({"yedi bayt", {1, 2, 3, 4, 1, 2, 3}});
  durumlar.push_back({"uzun sıfır", std::vector<std::uint8_t>(300000, 0)});
  std::vector<std::uint8_t> rastgele(400000);
  for (auto& b : rastgele) b = static_cast<std::uint8_t>(rng());
  durumlar.push_back({"rastgele", rastgele});
  std::vector<std::uint8_t> desen(500000);
  for (std::size_t i = 0; i < desen.size(); ++i) desen[i] = static_cast<std::uint8_t>((i % 7919) * 31 / 7 + (i / 40000));
  durumlar.push_back({"uzak tekrarlar", desen});
  std::vector<std::uint8_t> karisik(1 << 20);
  for (std::size_t i = 0; i < karisik.size(); ++i) {
    // Runs, short repeats and noise in turn, with every byte value and match length.
    const std::size_t bolum = (i / 5000) % 3;
    karisik[i] = bolum == 0 ? 0 : bolum == 1 ? static_cast<std::uint8_t>(i % (3 + (i / 5000) % 250)) : static_cast<std::uint8_t>(rng());
  }
  durumlar.push_back({"karışık", karisik});
  // More than one block of items in a piece: literals only.
  std::vector<std::uint8_t> cokOge(200000);
  for (auto& b : cokOge) b = static_cast<std::uint8_t>(rng() % 3);
  durumlar.push_back({"çok öğe", cokOge});

  for (const auto& d : durumlar) {
    for (int parca : {1, 2, 3, 4}) {
      const auto z = komut::zlibParalel(d.veri, parca);
      EXPECT_EQ(coz(z, d.veri.size() + 16), d.veri) << d.ad << " / " << parca;
    }
  }
}

}  // namespace
