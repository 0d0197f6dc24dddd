// Test helpers for the screenshot: drawing on the shared Xvfb server
// (tests/ortak/sanal_ekran.h) split into RandR monitors, a private D-Bus
// daemon, and images to draw.
#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "komut/ekran/goruntu.h"
#include "ortak/cocuk_surec.h"
#include "ortak/is_parcaciklari.h"
#include "ortak/ortam_degiskeni.h"
#include "ortak/ozel_veri_yolu.h"
#include "ortak/sanal_ekran.h"

namespace ekrantest {

using Saat = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Generous: a loaded machine may take seconds to answer.
inline constexpr auto kKomutSiniri = 20s;
inline constexpr auto kYoklama = 20ms;

// The shared helpers these tests use by their short names.
using testler::Cocuk;
using testler::komutCalistir;
using testler::OrtamDegiskeni;
using testler::OzelVeriYolu;
using testler::programBul;
using testler::SanalEkran;
using testler::SanalEkranAyari;
using testler::SanalMonitor;

// The screenshot tests' screens: kept alive between clients, so the monitors
// made with xrandr stay when the last client leaves.
inline SanalEkranAyari EkranAyari(int w, int h, std::vector<SanalMonitor> monitorler = {},
                                  std::vector<std::string> ek = {}) {
  return {.Genislik = w,
          .Yukseklik = h,
          .Sifirlanmaz = true,
          .Monitorler = std::move(monitorler),
          .Ek = std::move(ek)};
}

// A monitor over `r`: `cikti` "none", or "screen" to take over the automatic one.
inline SanalMonitor MonitorAlani(std::string ad, const komut::Dikdortgen& r, std::string cikti) {
  return {.Ad = std::move(ad),
          .Sol = r.Sol,
          .Ust = r.Ust,
          .Genislik = r.Genislik(),
          .Yukseklik = r.Yukseklik(),
          .Cikti = std::move(cikti)};
}

// Draws `g` on the screen's root window at its rectangle.
inline bool Ciz(const SanalEkran& ekran, const komut::Goruntu& g) {
  xcb_connection_t* c = xcb_connect(ekran.Ad().c_str(), nullptr);
  bool tamam = !xcb_connection_has_error(c);
  if (tamam) {
    xcb_screen_t* kok = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, kok->root, 0, nullptr);
    const int w = g.Genislik();
    const int satirSayisi = std::max(1, 65536 / (w * 4));
    std::vector<std::uint8_t> bgrx;
    for (int y = 0; y < g.Yukseklik() && tamam; y += satirSayisi) {
      const int n = std::min(satirSayisi, g.Yukseklik() - y);
      bgrx.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(n) * 4);
      for (std::size_t i = 0; i < bgrx.size(); i += 4) {
        const std::uint8_t* p = g.Nokta(0, y) + i;
        bgrx[i] = p[2];
        bgrx[i + 1] = p[1];
        bgrx[i + 2] = p[0];
        bgrx[i + 3] = 0;
      }
      auto* hata = xcb_request_check(
          c, xcb_put_image_checked(c, XCB_IMAGE_FORMAT_Z_PIXMAP, kok->root, gc, static_cast<std::uint16_t>(w),
                                   static_cast<std::uint16_t>(n), static_cast<std::int16_t>(g.Alan.Sol),
                                   static_cast<std::int16_t>(g.Alan.Ust + y), 0, 24,
                                   static_cast<std::uint32_t>(bgrx.size()), bgrx.data()));
      if (hata != nullptr) tamam = false;
      std::free(hata);
    }
    xcb_free_gc(c, gc);
    xcb_flush(c);
  }
  xcb_disconnect(c);
  return tamam;
}

using testler::isParcacigiSayisi;

// Waits up to `sinir` for the process to have at most `hedef` threads; how long it took, or nothing.
inline std::optional<Saat::duration> isParcaciklariAzalir(int hedef, Saat::duration sinir) {
  const auto bas = Saat::now();
  while (isParcacigiSayisi() > hedef) {
    if (Saat::now() - bas > sinir) return std::nullopt;
    std::this_thread::sleep_for(kYoklama);
  }
  return Saat::now() - bas;
}

// A desktop-like image: a gradient, flat panels, thin lines and a noisy patch,
// so that the scaler's every tap and the encoder's every filter matter.
inline komut::Goruntu masaustu(const komut::Dikdortgen& alan, unsigned tohum) {
  komut::Goruntu g;
  g.Alan = alan;
  const int w = alan.Genislik(), h = alan.Yukseklik();
  g.Piksel.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  std::mt19937 rng(tohum);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      auto* p = const_cast<std::uint8_t*>(g.Nokta(x, y));
      p[0] = static_cast<std::uint8_t>((x * 255) / std::max(1, w - 1));
      p[1] = static_cast<std::uint8_t>((y * 255) / std::max(1, h - 1));
      p[2] = static_cast<std::uint8_t>(tohum * 37);
      p[3] = 255;
      if ((x / 40 + y / 30) % 7 == 0) p[0] = p[1] = p[2] = 230;
      if (x % 97 == 3 || y % 61 == 5) p[0] = p[1] = p[2] = 0;
      if (x > w / 2 && x < w / 2 + 120 && y > h / 3 && y < h / 3 + 80) {
        p[0] = static_cast<std::uint8_t>(rng());
        p[1] = static_cast<std::uint8_t>(rng());
        p[2] = static_cast<std::uint8_t>(rng());
      }
    }
  }
  return g;
}

// Every byte random: incompressible, with alpha 255 or random as asked.
inline komut::Goruntu gurultu(int w, int h, unsigned tohum, bool opak = true) {
  komut::Goruntu g;
  g.Alan = {0, 0, w, h};
  g.Piksel.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  std::mt19937 rng(tohum);
  for (std::size_t i = 0; i < g.Piksel.size(); i += 4) {
    const std::uint32_t r = rng();
    std::memcpy(&g.Piksel[i], &r, 4);
    if (opak) g.Piksel[i + 3] = 255;
  }
  return g;
}

// One colour everywhere.
inline komut::Goruntu duz(const komut::Dikdortgen& alan, std::uint32_t rgba) {
  komut::Goruntu g;
  g.Alan = alan;
  g.Piksel.resize(static_cast<std::size_t>(alan.Genislik()) * static_cast<std::size_t>(alan.Yukseklik()) * 4);
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(rgba >> 24), static_cast<std::uint8_t>(rgba >> 16),
                             static_cast<std::uint8_t>(rgba >> 8), static_cast<std::uint8_t>(rgba)};
  for (std::size_t i = 0; i < g.Piksel.size(); i += 4) std::memcpy(&g.Piksel[i], b, 4);
  return g;
}

// Xvfb split into `sayi` monitors side by side, of noise (about a megabyte
// of base64 each at 800x600) or of a desktop-like picture that compresses
// well; null when it cannot start. Made while the search path still finds
// Xvfb and xrandr.
inline std::unique_ptr<SanalEkran> CiziliEkran(int w, int h, int sayi, bool gurultulu) {
  std::vector<SanalMonitor> monitorler;
  for (int i = 0; sayi > 1 && i < sayi; ++i) {
    const komut::Dikdortgen alan{i * w, 0, (i + 1) * w, h};
    // GCC 12 misreads "x" + std::string&& at -O2 and above as an overlapping copy
    // of exabytes (-Wrestrict, GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    monitorler.push_back(MonitorAlani("m" + std::to_string(i), alan, i == 0 ? "screen" : "none"));
#pragma GCC diagnostic pop
  }
  auto ekran = SanalEkran::Baslat(EkranAyari(w * sayi, h, std::move(monitorler)));
  if (!ekran) return nullptr;
  for (int i = 0; i < sayi; ++i) {
    const komut::Dikdortgen alan{i * w, 0, (i + 1) * w, h};
    auto g = gurultulu ? gurultu(w, h, 70 + static_cast<unsigned>(i))
                       : masaustu(alan, 70 + static_cast<unsigned>(i));
    g.Alan = alan;
    if (!Ciz(*ekran, g)) return nullptr;
  }
  return ekran;
}


}  // namespace ekrantest
