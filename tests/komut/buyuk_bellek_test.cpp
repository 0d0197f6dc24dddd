// The screenshot's large blocks kept warm through a session, and rows shared
// by two threads without a fixed split.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "komut/ekran/buyuk_tampon.h"
#include "komut/ekran/iki_uctan.h"

namespace {

using komut::SicakBellek;

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(SicakBellek, OturumBoyuncaAyniBoyuttakiBlokGeriVerilir) {
  ASSERT_EQ(SicakBellek::Tutulan(), 0u) << "an idle process keeps nothing";
  {
    SicakBellek oturum;
    void* ilk = komut::buyukBlokAyir(33 * kMiB);
    ASSERT_NE(ilk, nullptr);
    std::memset(ilk, 0x5a, 33 * kMiB);
    komut::buyukBlokBirak(ilk, 33 * kMiB);
    EXPECT_EQ(SicakBellek::Tutulan(), 34 * kMiB) << "kept in whole 2 MB pages";
    void* ikinci = komut::buyukBlokAyir(33 * kMiB);
    EXPECT_EQ(ikinci, ilk) << "the next shot of the same screen gets the same memory";
    EXPECT_EQ(SicakBellek::Tutulan(), 0u);
    komut::buyukBlokBirak(ikinci, 33 * kMiB);
  }
  EXPECT_EQ(SicakBellek::Tutulan(), 0u) << "the session's end gives everything back";
  // Without a holder nothing is kept at all.
  komut::buyukBlokBirak(komut::buyukBlokAyir(4 * kMiB), 4 * kMiB);
  EXPECT_EQ(SicakBellek::Tutulan(), 0u);
}

TEST(SicakBellek, SinirdaEnEskisiCikar) {
  auto oturum = std::make_unique<SicakBellek>();
  std::vector<void*> bloklar;
  for (std::size_t i = 0; i < SicakBellek::kSicakBlok + 2; ++i) {
    bloklar.push_back(komut::buyukBlokAyir((i + 1) * 2 * kMiB));
    ASSERT_NE(bloklar.back(), nullptr);
  }
  for (std::size_t i = 0; i < bloklar.size(); ++i) komut::buyukBlokBirak(bloklar[i], (i + 1) * 2 * kMiB);
  // Ten blocks of 2 to 20 MB: the two oldest (2 and 4 MB) made room.
  std::size_t beklenen = 0;
  for (std::size_t i = 2; i < bloklar.size(); ++i) beklenen += (i + 1) * 2 * kMiB;
  EXPECT_EQ(SicakBellek::Tutulan(), beklenen);
  EXPECT_EQ(komut::buyukBlokAyir(20 * kMiB), bloklar.back()) << "a kept size is found";
  komut::buyukBlokBirak(bloklar.back(), 20 * kMiB);
  // One larger than the whole bound is never kept.
  const std::size_t dev = SicakBellek::kSicakBayt + 2 * kMiB;
  komut::buyukBlokBirak(komut::buyukBlokAyir(dev), dev);
  EXPECT_LE(SicakBellek::Tutulan(), SicakBellek::kSicakBayt);
  EXPECT_EQ(SicakBellek::Tutulan(), beklenen);
  oturum.reset();
  EXPECT_EQ(SicakBellek::Tutulan(), 0u);
}

TEST(SicakBellek, GoruntuVektoruOlcekliBoyuttaSifirBaslar) {
  // A vector sized once on fresh memory reads zero, as with the standard allocator.
  for (const std::size_t n : {std::size_t{100}, 8 * kMiB + 3}) {
    std::vector<std::uint8_t, komut::BuyukAyirici<std::uint8_t>> v;
    v.resize(n);
    std::size_t sifirDisi = 0;
    for (const auto b : v) sifirDisi += b != 0;
    EXPECT_EQ(sifirDisi, 0u) << n;
  }
}

// Every row once, in pieces of at most `adim`, the calling thread's top down
// and the second's bottom up, for sizes around the piece size.
TEST(IkiUctanPaylas, HerSatirBirKez) {
  for (const int n : {0, 1, 15, 16, 17, 64, 1080, 2161}) {
    for (const bool ikiIs : {false, true}) {
      std::vector<std::atomic<int>> sayac(static_cast<std::size_t>(n));
      std::mutex kilit;
      std::vector<std::pair<int, int>> ustler, altlar;
      bool asti = false;
      komut::ikiUctanPaylas(n, 16, ikiIs, [&](int y0, int y1, bool yukaridan) {
        std::lock_guard k(kilit);
        if (y1 - y0 > 16 && ikiIs) asti = true;
        (yukaridan ? ustler : altlar).emplace_back(y0, y1);
        for (int y = y0; y < y1; ++y) sayac[static_cast<std::size_t>(y)]++;
      });
      for (int y = 0; y < n; ++y) {
        ASSERT_EQ(sayac[static_cast<std::size_t>(y)].load(), 1) << n << " satır " << y;
      }
      EXPECT_FALSE(asti) << n;
      for (std::size_t i = 1; i < ustler.size(); ++i) {
        EXPECT_EQ(ustler[i].first, ustler[i - 1].second) << n;
      }
      for (std::size_t i = 1; i < altlar.size(); ++i) {
        EXPECT_EQ(altlar[i].second, altlar[i - 1].first) << n;
      }
      if (!ikiIs) {
        EXPECT_TRUE(altlar.empty()) << n;
      }
    }
  }
}

// A second thread that never gets going leaves nothing undone: the first
// takes every piece, and the call returns once the second has looked.
TEST(IkiUctanPaylas, GecKalanIkinciIsBekletmez) {
  std::atomic<int> ustSatir{0}, altSatir{0};
  std::atomic<bool> ustBitti{false};
  komut::ikiUctanPaylas(1000, 10, true, [&](int y0, int y1, bool yukaridan) {
    if (yukaridan) {
      ustSatir += y1 - y0;
      if (y1 + 10 >= 1000 - altSatir.load()) ustBitti = true;
      return;
    }
    // The second thread's first piece waits until the first has reached it.
    while (!ustBitti.load()) std::this_thread::yield();
    altSatir += y1 - y0;
  });
  EXPECT_EQ(ustSatir.load() + altSatir.load(), 1000);
  EXPECT_GE(ustSatir.load(), 980) << "the first thread did the second's share";
}

}  // namespace
