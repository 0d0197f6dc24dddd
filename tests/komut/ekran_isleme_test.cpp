// The screenshot's image work on images made by the test: the single-colour
// grid, the Catmull-Rom reduction against stb, PNG against libpng, and the
// budget loop.
#include <gtest/gtest.h>

#include "komut/ekran/ekran_isleme.h"
#include "komut/ekran/ekran_olcum.h"
#include "komut/ekran/simd_secimi.h"
#include "komut/ekran_yardimci.h"
#include "komut/goruntu_referans.h"

namespace {

using komut::Goruntu;
using namespace ekrantest;

// Stores `rgba` top byte first, so 0x123457ff becomes the bytes 12 34 57 ff. x and y count from
// the image's own corner, not from the desktop origin that `Alan` uses. `Nokta` hands out a
// read-only pointer; casting that away is valid only because `g` itself is not const.
void boya(Goruntu& g, int x, int y, std::uint32_t rgba) {
  auto* p = const_cast<std::uint8_t*>(g.Nokta(x, y));
  p[0] = static_cast<std::uint8_t>(rgba >> 24);
  p[1] = static_cast<std::uint8_t>(rgba >> 16);
  p[2] = static_cast<std::uint8_t>(rgba >> 8);
  p[3] = static_cast<std::uint8_t>(rgba);
}

// Each case paints at most one pixel on an opaque black image, so the verdict depends only on
// whether the sampling hits that pixel. 1080 / 32 is cut from 33.75 to 33, which puts a last
// sample row at 32 * 33 = 1056; its last column is 31 * 60 = 1860. At width 31 the division gives
// 0, so the step has to be raised to 1 for pixel (30, 4) to be seen. Alpha counts as colour: fe
// against ff is a difference.
TEST(TekRenk, OrnekNoktalariKarar) {
  struct Durum {
    const char* ad;
    int w, h;
    int x, y;  // the one pixel that differs, or -1
    std::uint32_t renk;
    bool beklenen;
  };
  // 1920 / 32 = 60 and 1080 / 32 = 33: the grid is x = 0, 60, ... and y = 0, 33, ...
  const Durum durumlar[] = {
      {"tamamen siyah", 1920, 1080, -1, -1, 0, true},
      {"örnekler arasında fark", 1920, 1080, 61, 34, 0xffffffff, true},
      {"örnek noktasında fark", 1920, 1080, 60, 33, 0xffffffff, false},
      {"son satırın örneğinde fark", 1920, 1080, 1860, 1056, 0x000001ff, false},
      {"yalnız saydamlıkta fark", 1920, 1080, 120, 66, 0x000000fe, false},
      {"32'den dar: her piksel bakılır", 31, 5, 30, 4, 0x010000ff, false},
      {"köşe farklı", 640, 480, 0, 0, 0x808080ff, false},
  };
  for (const auto& d : durumlar) {
    Goruntu g = duz({0, 0, d.w, d.h}, 0x000000ff);
    if (d.x >= 0) boya(g, d.x, d.y, d.renk);
    EXPECT_EQ(komut::tekRenkMi(g), d.beklenen) << d.ad;
  }
  // An empty image counts as one colour. `Piksel` holds nothing here, so the answer has to come
  // before any sample is read.
  EXPECT_TRUE(komut::tekRenkMi(Goruntu{{0, 0, 0, 1080}, {}})) << "genişlik 0";
  EXPECT_TRUE(komut::tekRenkMi(Goruntu{{0, 0, 1920, 0}, {}})) << "yükseklik 0";
  // The rectangle need not start at the origin.
  Goruntu kaymis = duz({1920, 200, 2720, 800}, 0x123456ff);
  EXPECT_TRUE(komut::tekRenkMi(kaymis));
  // The image is 800x600, so the steps are 800 / 32 = 25 and 600 / 32 = 18, and (25, 18) is a
  // sample point. Only the blue byte differs, by one, which rules out any tolerance. Using desktop
  // coordinates as pixel offsets would miss the buffer.
  boya(kaymis, 25, 18, 0x123457ff);
  EXPECT_FALSE(komut::tekRenkMi(kaymis));
}

TEST(Olcekle, BoyutKurallari) {
  struct Durum {
    int w, h, hedef, beklenenW, beklenenH;
  };
  // Height follows the width's ratio but never drops to 0: 1 * 1920 / 2560 = 0.75 and 3 * 320 /
  // 1000 = 0.96 both give 1. A target equal to the width, above it, or 0 leaves the image as it
  // is.
  const Durum durumlar[] = {
      {3840, 2160, 1920, 1920, 1080}, {2560, 1, 1920, 1920, 1}, {1280, 1024, 1920, 1280, 1024},
      {1920, 1080, 1920, 1920, 1080}, {1000, 3, 320, 320, 1},   {5, 5, 0, 5, 5},
  };
  for (const auto& d : durumlar) {
    const Goruntu g = masaustu({0, 0, d.w, d.h}, 3);
    const Goruntu s = komut::olcekle(g, d.hedef);
    EXPECT_EQ(s.Genislik(), d.beklenenW) << d.w << "x" << d.h << " -> " << d.hedef;
    EXPECT_EQ(s.Yukseklik(), d.beklenenH) << d.w << "x" << d.h << " -> " << d.hedef;
    // Rows are packed without padding, four bytes per pixel.
    EXPECT_EQ(s.Piksel.size(), static_cast<std::size_t>(s.Genislik()) * static_cast<std::size_t>(s.Yukseklik()) * 4);
    if (d.hedef >= d.w || d.hedef <= 0) {
      EXPECT_EQ(s.Piksel, g.Piksel) << "büyütülmez, dokunulmaz";
    }
  }
}

TEST(Olcekle, PiksellerStbCatmullRomaYakin) {
  struct Durum {
    const char* ad;
    Goruntu g;
    int hedef;
  };
  // The ratios cover both fractional and whole-number reductions: 1001 to 333 is slightly over 3,
  // while 2002 to 1001 is exactly 2 and leaves an odd number of output pixels per row.
  const Durum durumlar[] = {
      {"masaüstü 2:1", masaustu({0, 0, 3840, 1000}, 1), 1920},
      {"masaüstü 0.8", masaustu({0, 0, 1920, 700}, 2), 1536},
      {"masaüstü oransız", masaustu({0, 0, 1001, 613}, 4), 333},
      {"gürültü, saydamlık dahil", gurultu(800, 300, 5, false), 628},
      {"bir satır", masaustu({0, 0, 2560, 1}, 6), 1920},
      {"köşeye kaymış dikdörtgen", masaustu({2400, 100, 4800, 1100}, 7), 1920},
      // Whole-number reductions take the even stretch, two pixels per vector.
      {"gürültü 2:1, tek sayılı hedef", gurultu(2002, 40, 13, false), 1001},
      {"gürültü 3:1", gurultu(900, 90, 14), 300},
      {"gürültü 4:1", gurultu(1600, 64, 15, false), 400},
      {"gürültü 2:1, dar", gurultu(34, 34, 16), 17},
  };
  for (const auto& d : durumlar) {
    const Goruntu bizim = komut::olcekle(d.g, d.hedef);
    // The reference takes our output's size, so a wrong height would not show here;
    // `BoyutKurallari` checks that.
    const Goruntu ref = referans::stbOlcekle(d.g, bizim.Genislik(), bizim.Yukseklik());
    const int fark = referans::enBuyukFark(bizim, ref);
    // A negative result would slip through the upper bound below, so it is ruled out first.
    EXPECT_GE(fark, 0) << d.ad;
    EXPECT_LE(fark, 2) << d.ad;
    // The result always starts at 0,0, even when the source rectangle began at 2400,100.
    EXPECT_EQ(bizim.Alan, (komut::Dikdortgen{0, 0, bizim.Genislik(), bizim.Yukseklik()})) << d.ad;
  }
}

// The plain copies of the hot loops, on a machine whose AVX2 copies run by
// default: the same filters (so the same bytes) and the same pixels but for
// the rounding of fused multiply-adds.
TEST(Olcekle, SadeVeAvx2KopyalariUyusur) {
  struct Durum {
    const char* ad;
    Goruntu g;
    int hedef;
  };
  const Durum durumlar[] = {
      {"masaüstü 2:1", masaustu({0, 0, 3840, 200}, 17), 1920},
      {"gürültü oransız", gurultu(1001, 300, 18, false), 613},
      {"gürültü 3:1", gurultu(903, 60, 19), 301},
  };
  for (const auto& d : durumlar) {
    const Goruntu hizli = komut::olcekle(d.g, d.hedef);
    const auto hizliPng = komut::pngKodla(hizli);
    // The switch is global. It is turned back before the first ASSERT, which could leave the test
    // early and keep the plain copies on for later tests.
    komut::avx2Kapali = true;
    const Goruntu sade = komut::olcekle(d.g, d.hedef);
    const auto sadePng = komut::pngKodla(hizli);  // the same raster through the plain filters
    komut::avx2Kapali = false;
    EXPECT_LE(referans::enBuyukFark(sade, hizli), 1) << d.ad;
    EXPECT_LE(referans::enBuyukFark(sade, referans::stbOlcekle(d.g, sade.Genislik(), sade.Yukseklik())), 2) << d.ad;
    ASSERT_TRUE(hizliPng && sadePng) << d.ad;
    EXPECT_EQ(*hizliPng, *sadePng) << d.ad;
  }
}

// The round trip must keep all four channels exactly, colour under partial transparency included.
// Size is compared only for the larger images: in a one-pixel file the fixed PNG chunks outweigh
// the pixel data and the ratio would say little about compression.
TEST(PngKodla, AyniRastereCozulurVeLibpngBoyutunda) {
  struct Durum {
    const char* ad;
    Goruntu g;
    bool boyutKarsilastir;
  };
  const Durum durumlar[] = {
      {"masaüstü", masaustu({0, 0, 1280, 720}, 8), true},
      {"kaymış masaüstü", masaustu({300, 40, 700, 440}, 9), true},
      {"gürültü", gurultu(640, 480, 10), true},
      {"saydam gürültü", gurultu(300, 200, 11, false), true},
      {"tek piksel", duz({0, 0, 1, 1}, 0x10203040), false},
      {"tek sütun", masaustu({0, 0, 1, 500}, 12), false},
      // Widths that leave the RGB packing's four-pixel steps a remainder.
      {"yedi piksel genişlik", masaustu({0, 0, 7, 90}, 20), false},
      {"1003 piksel genişlik", masaustu({0, 0, 1003, 70}, 21), false},
  };
  for (const auto& d : durumlar) {
    const auto png = komut::pngKodla(d.g);
    ASSERT_TRUE(png) << d.ad;
    const auto geri = referans::pngCoz(*png);
    ASSERT_TRUE(geri) << d.ad << ": libpng okuyamadı";
    EXPECT_EQ(geri->Piksel, d.g.Piksel) << d.ad;
    EXPECT_EQ(geri->Genislik(), d.g.Genislik()) << d.ad;
    if (d.boyutKarsilastir) {
      const auto ref = referans::libpngKodla(d.g);
      ASSERT_FALSE(ref.empty());
      // Up to a tenth larger than libpng's file is accepted.
      EXPECT_LE(static_cast<double>(png->size()), 1.10 * static_cast<double>(ref.size())) << d.ad;
    }
  }
  // Both are refused instead of encoded: no pixels at all, and a 4x4 image that needs 64 bytes but
  // holds 8, where encoding would read past the end.
  EXPECT_FALSE(komut::pngKodla(Goruntu{{0, 0, 0, 0}, {}}));
  EXPECT_FALSE(komut::pngKodla(Goruntu{{0, 0, 4, 4}, decltype(Goruntu::Piksel)(8)})) << "eksik piksel";
}

TEST(PngUret, GoruntuYoksaHata) {
  // A null image comes back as an error value, and the exact text is part of the check.
  const auto r = komut::PngUret(nullptr, komut::kHedefGenislik);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Metin(), "komut: görüntü nil");
}

// The decoded PNG, checked to be the capture scaled to that width from the capture itself.
void yakalamadanOlceklendi(const Goruntu& yakalama, const komut::Png& png) {
  const auto geri = referans::pngCoz(png.Bayt);
  ASSERT_TRUE(geri);
  EXPECT_EQ(geri->Genislik(), png.Genislik);
  EXPECT_EQ(geri->Yukseklik(), png.Yukseklik);
  // Byte equality with a single reduction catches a loop that shrinks an already shrunk image,
  // since resampling twice gives other pixels.
  EXPECT_EQ(geri->Piksel, komut::olcekle(yakalama, png.Genislik).Piksel);
  if (png.Genislik < yakalama.Genislik()) {
    EXPECT_LE(referans::enBuyukFark(*geri, referans::stbOlcekle(yakalama, png.Genislik, png.Yukseklik)), 2);
  }
}

// `genislik` and `yukseklik` are the size expected of the PNG, not of `g`. `butceIcinde` set to
// false demands a result over the budget; it does not merely allow one.
struct ButceDurumu {
  const char* ad;
  Goruntu g;
  int genislik, yukseklik;
  bool butceIcinde;
};

// The bench's stage record: one pass per width tried, each stage timed.
void gecislerKaydedildi(const komut::EkranOlcumu& olcum, const std::vector<std::pair<int, bool>>& beklenen) {
  // Must stop here on a mismatch, because the loop indexes `Gecisler` by the expected count.
  ASSERT_EQ(olcum.Gecisler.size(), beklenen.size());
  for (std::size_t i = 0; i < beklenen.size(); ++i) {
    const auto& g = olcum.Gecisler[i];
    EXPECT_EQ(g.Genislik, beklenen[i].first) << i;
    EXPECT_EQ(g.Olceklendi, beklenen[i].second) << i;
    // Scaling time is above zero exactly when the pass scaled; a capture already at the tried
    // width has none.
    EXPECT_EQ(g.Olcek.DuvarMs > 0, beklenen[i].second) << i;
    EXPECT_GT(g.Filtre.DuvarMs, 0) << i;
    EXPECT_GT(g.Deflate.DuvarMs, 0) << i;
    EXPECT_GT(g.Deflate.IslemciMs, 0) << i;
  }
}

void butceDongusu(const ButceDurumu& d, komut::EkranOlcumu* olcum = nullptr) {
  SCOPED_TRACE(d.ad);
  // `PngUret` finds the record through this global pointer. It is cleared straight after the call,
  // before an ASSERT can return, so no later call writes into a caller's local that is gone.
  komut::etkinEkranOlcumu = olcum;
  const auto png = komut::PngUret(&d.g, komut::kHedefGenislik);
  komut::etkinEkranOlcumu = nullptr;
  ASSERT_TRUE(png);
  EXPECT_EQ(png->Genislik, d.genislik);
  EXPECT_EQ(png->Yukseklik, d.yukseklik);
  // Compares two truths, so a file unexpectedly within the budget fails as well.
  EXPECT_EQ(png->Bayt.size() <= komut::kBoyutButcesi, d.butceIcinde) << png->Bayt.size();
  yakalamadanOlceklendi(d.g, *png);
}

TEST(PngUret, MasaustuBirGecis) {
  const ButceDurumu durumlar[] = {
      {"dar masaüstü kendi boyunda", masaustu({0, 0, 1280, 1024}, 13), 1280, 1024, true},
      {"geniş masaüstü 1920'ye", masaustu({0, 0, 2400, 1350}, 14), 1920, 1080, true},
      {"2560x1 yüksekliği 1", masaustu({0, 0, 2560, 1}, 17), 1920, 1, true},
  };
  komut::EkranOlcumu olcum;
  butceDongusu(durumlar[0]);
  // Only this case passes the record, so the single pass checked next belongs to this image alone:
  // 2400x1350 reduced to 1920x1080.
  butceDongusu(durumlar[1], &olcum);
  gecislerKaydedildi(olcum, {{1920, true}});
  butceDongusu(durumlar[2]);
}

TEST(PngUret, GurultuButceDongusu) {
  // Noise compresses to nothing: 1920x1100 is ~6.3 MB, 1536x880 ~4.05 MB (just under 4 MiB).
  const ButceDurumu durumlar[] = {
      {"gürültü 1920 -> 1536", gurultu(1920, 1100, 15), 1536, 880, true},
      {"320 genişlikte bütçe aşılsa da gönderilir", gurultu(320, 5000, 16), 320, 5000, false},
  };
  komut::EkranOlcumu olcum;
  butceDongusu(durumlar[0], &olcum);
  // The source is already 1920 wide, so the first pass encodes it unscaled. Being over budget, it
  // is followed by one at 1920 * 0.8 = 1536, with height 1100 * 0.8 = 880.
  gecislerKaydedildi(olcum, {{1920, false}, {1536, true}});
  // 320 * 5000 * 3 is 4.8 million bytes of noise, over the budget, yet the width stays at 320 and
  // the image is still returned.
  butceDongusu(durumlar[1]);
  // The width tried first was over budget: the loop did not go on without need.
  EXPECT_GT(komut::pngKodla(durumlar[0].g)->size(), komut::kBoyutButcesi);
}

}  // namespace
