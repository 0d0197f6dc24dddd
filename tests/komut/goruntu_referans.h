// Reference implementations to hold our screenshot code against: stb's
// Catmull-Rom resampler (edges clamped) and libpng for writing at level 1
// with adaptive filters and for decoding. Shared by the tests and the bench.
#pragma once

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

#include "komut/ekran/goruntu.h"

namespace referans {

// stb's Catmull-Rom to exactly w x h, every channel on its own, edges clamped.
inline komut::Goruntu stbOlcekle(const komut::Goruntu& g, int w, int h) {
  komut::Goruntu s;
  s.Alan = {0, 0, w, h};
  s.Piksel.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  stbir_resize_uint8_generic(g.Piksel.data(), g.Genislik(), g.Yukseklik(), g.Genislik() * 4, s.Piksel.data(), w, h,
                             w * 4, 4, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM,
                             STBIR_COLORSPACE_LINEAR, nullptr);
  return s;
}

// The largest difference of one channel between two images of one size; -1 when the sizes differ.
inline int enBuyukFark(const komut::Goruntu& a, const komut::Goruntu& b) {
  if (a.Genislik() != b.Genislik() || a.Yukseklik() != b.Yukseklik() || a.Piksel.size() != b.Piksel.size()) return -1;
  int fark = 0;
  for (std::size_t i = 0; i < a.Piksel.size(); ++i) fark = std::max(fark, std::abs(int{a.Piksel[i]} - int{b.Piksel[i]}));
  return fark;
}

namespace ic {
inline void yaz(png_structp png, png_bytep veri, png_size_t n) {
  auto* hedef = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  hedef->insert(hedef->end(), veri, veri + n);
}
inline void bosalt(png_structp) {}
}  // namespace ic

// libpng at zlib level 1 with its default (adaptive) filters, RGBA; empty on failure.
inline std::vector<std::uint8_t> libpngKodla(const komut::Goruntu& g) {
  std::vector<std::uint8_t> cikti;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop bilgi = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &bilgi);
    return {};
  }
  png_set_write_fn(png, &cikti, ic::yaz, ic::bosalt);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, bilgi, static_cast<png_uint_32>(g.Genislik()), static_cast<png_uint_32>(g.Yukseklik()), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, bilgi);
  for (int y = 0; y < g.Yukseklik(); ++y) png_write_row(png, g.Nokta(0, y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &bilgi);
  return cikti;
}

// Any PNG read back as RGBA; nothing when libpng refuses it.
inline std::optional<komut::Goruntu> pngCoz(const std::vector<std::uint8_t>& veri) {
  png_image resim{};
  resim.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&resim, veri.data(), veri.size())) return std::nullopt;
  resim.format = PNG_FORMAT_RGBA;
  komut::Goruntu g;
  g.Alan = {0, 0, static_cast<int>(resim.width), static_cast<int>(resim.height)};
  g.Piksel.resize(PNG_IMAGE_SIZE(resim));
  if (!png_image_finish_read(&resim, nullptr, g.Piksel.data(), 0, nullptr)) {
    png_image_free(&resim);
    return std::nullopt;
  }
  return g;
}

}  // namespace referans
