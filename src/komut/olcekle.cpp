// Catmull-Rom reduction, our own: general resamplers (stb, Pillow) run several
// times slower and Pillow rounds its intermediate to 8 bits. This one is the
// standard separable convolution (kernel radius 2 widened by the reduction,
// weights normalised, taps outside the image clamped to the edge) with float
// arithmetic throughout. Each output row is built from the source rows it
// needs (vertical pass into one float row, then the horizontal pass), so no
// intermediate image is held; the rows are shared between two threads.
#include <algorithm>
#include <cmath>
#include <thread>

#include "komut/ekran_isleme.h"
#include "komut/simd_secimi.h"

namespace komut {
namespace {

using v4 = float __attribute__((vector_size(16)));
using i4 = std::int32_t __attribute__((vector_size(16)));
using u8x4 = std::uint8_t __attribute__((vector_size(4)));

float catmullRom(double x) {
  x = std::fabs(x);
  if (x < 1) return static_cast<float>(1 - x * x * (2.5 - 1.5 * x));
  if (x < 2) return static_cast<float>(2 - x * (4 + x * (0.5 * x - 2.5)));
  return 0;
}

// For each output position: the first source position and `adet` weights
// (the same count for every position, padded with zeros).
struct Agirliklar {
  int adet = 0;
  std::vector<int> bas;
  std::vector<float> w;
};

Agirliklar agirlikHesapla(int kaynak, int hedef) {
  const double s = static_cast<double>(hedef) / kaynak;
  const double r = s < 1 ? 2 / s : 2.0;
  const double k = s < 1 ? s : 1.0;  // kernel scale: widened in proportion to the reduction
  Agirliklar a;
  a.adet = std::min(kaynak, static_cast<int>(std::ceil(2 * r)) + 1);
  a.bas.resize(static_cast<std::size_t>(hedef));
  a.w.assign(static_cast<std::size_t>(hedef) * static_cast<std::size_t>(a.adet), 0.0f);
  std::vector<double> ham;
  for (int o = 0; o < hedef; ++o) {
    const double c = (o + 0.5) / s;
    const int sol = static_cast<int>(std::ceil(c - r - 0.5));
    const int sag = static_cast<int>(std::floor(c + r - 0.5));
    const int bas = std::clamp(sol, 0, kaynak - a.adet);
    ham.assign(static_cast<std::size_t>(a.adet), 0.0);
    double toplam = 0;
    for (int x = sol; x <= sag; ++x) {
      const double wx = catmullRom((x + 0.5 - c) * k);
      if (wx == 0) continue;
      const int yer = std::clamp(x, 0, kaynak - 1) - bas;
      ham[static_cast<std::size_t>(yer)] += wx;
      toplam += wx;
    }
    a.bas[static_cast<std::size_t>(o)] = bas;
    for (int j = 0; j < a.adet; ++j) {
      a.w[static_cast<std::size_t>(o) * static_cast<std::size_t>(a.adet) + static_cast<std::size_t>(j)] =
          static_cast<float>(toplam != 0 ? ham[static_cast<std::size_t>(j)] / toplam : 0.0);
    }
  }
  return a;
}

// One output row from the rows bas .. bas + adet of the source: the vertical
// taps into the float row, then the horizontal taps of each output pixel, four
// channels in one vector.
[[gnu::always_inline]] inline void satirYapGovde(const std::uint8_t* __restrict kaynak, std::size_t kaynakSatir,
                                                const float* __restrict wy, int adet, float* __restrict ara,
                                                std::size_t araUzunluk, const Agirliklar& yatay,
                                                std::uint8_t* __restrict cikti, int hedefGenislik) {
  // Four source rows per pass over the float row: fewer trips through it.
  auto satir = [&](int k) { return kaynak + static_cast<std::size_t>(k) * kaynakSatir; };
  for (std::size_t i = 0; i < araUzunluk; ++i) ara[i] = 0;
  int k = 0;
  for (; k + 4 <= adet; k += 4) {
    const std::uint8_t *s0 = satir(k), *s1 = satir(k + 1), *s2 = satir(k + 2), *s3 = satir(k + 3);
    const float w0 = wy[k], w1 = wy[k + 1], w2 = wy[k + 2], w3 = wy[k + 3];
    for (std::size_t i = 0; i < araUzunluk; ++i) {
      ara[i] += w0 * static_cast<float>(s0[i]) + w1 * static_cast<float>(s1[i]) + w2 * static_cast<float>(s2[i]) +
                w3 * static_cast<float>(s3[i]);
    }
  }
  for (; k < adet; ++k) {
    const std::uint8_t* s0 = satir(k);
    const float w0 = wy[k];
    for (std::size_t i = 0; i < araUzunluk; ++i) ara[i] += w0 * static_cast<float>(s0[i]);
  }
  const int n = yatay.adet;
  const float* wx = yatay.w.data();
  const v4 yarim = {0.5f, 0.5f, 0.5f, 0.5f};
  const v4 sifir = {0, 0, 0, 0};
  const v4 tavan = {255, 255, 255, 255};
  for (int o = 0; o < hedefGenislik; ++o, wx += n) {
    const float* p = ara + static_cast<std::size_t>(yatay.bas[static_cast<std::size_t>(o)]) * 4;
    v4 t = yarim;
    for (int j = 0; j < n; ++j) {
      v4 piksel;
      __builtin_memcpy(&piksel, p + static_cast<std::size_t>(j) * 4, sizeof piksel);
      t += wx[j] * piksel;
    }
    t = t < sifir ? sifir : t;
    t = t > tavan ? tavan : t;
    const auto tam = __builtin_convertvector(t, i4);
    const u8x4 bayt = __builtin_convertvector(tam, u8x4);
    __builtin_memcpy(cikti + static_cast<std::size_t>(o) * 4, &bayt, sizeof bayt);
  }
}

KOMUT_SIMD_SECIMLI(satirYap, satirYapGovde,
                   (const std::uint8_t* kaynak, std::size_t kaynakSatir, const float* wy, int adet, float* ara,
                    std::size_t araUzunluk, const Agirliklar& yatay, std::uint8_t* cikti, int hedefGenislik),
                   (kaynak, kaynakSatir, wy, adet, ara, araUzunluk, yatay, cikti, hedefGenislik))

}  // namespace

bool olceklenir(const Goruntu& goruntu, int hedef) {
  return goruntu.Genislik() > 0 && goruntu.Yukseklik() > 0 && hedef > 0 && hedef < goruntu.Genislik();
}

Goruntu olcekle(const Goruntu& goruntu, int hedef) {
  if (!olceklenir(goruntu, hedef)) return goruntu;
  const int w = goruntu.Genislik();
  const int h = goruntu.Yukseklik();
  const int yeniH = std::max(1, static_cast<int>(static_cast<double>(h) * hedef / w));

  Goruntu sonuc;
  sonuc.Alan = {0, 0, hedef, yeniH};
  sonuc.Piksel.resize(static_cast<std::size_t>(hedef) * static_cast<std::size_t>(yeniH) * 4);

  const Agirliklar yatay = agirlikHesapla(w, hedef);
  const Agirliklar dikey = agirlikHesapla(h, yeniH);
  const std::size_t satir = static_cast<std::size_t>(w) * 4;
  const std::size_t hedefSatir = static_cast<std::size_t>(hedef) * 4;

  auto bant = [&](int y0, int y1) {
    std::vector<float> ara(satir);
    for (int y = y0; y < y1; ++y) {
      const int bas = dikey.bas[static_cast<std::size_t>(y)];
      satirYap(goruntu.Piksel.data() + static_cast<std::size_t>(bas) * satir, satir,
               dikey.w.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(dikey.adet), dikey.adet,
               ara.data(), satir, yatay, sonuc.Piksel.data() + static_cast<std::size_t>(y) * hedefSatir, hedef);
    }
  };
  // A second thread pays off only on large images.
  if (yeniH >= 64 && std::thread::hardware_concurrency() > 1) {
    const int orta = yeniH / 2;
    std::thread ikinci(bant, orta, yeniH);
    bant(0, orta);
    ikinci.join();
  } else {
    bant(0, yeniH);
  }
  return sonuc;
}

}  // namespace komut
