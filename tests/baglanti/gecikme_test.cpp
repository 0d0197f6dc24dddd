// The reconnect delay: the jittered doubling with its cap and floor, and the
// text it is logged with.
#include "baglanti/gecikme.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using baglanti::beklemeMetni;
using baglanti::sonrakiGeciken;
using std::chrono::nanoseconds;

TEST(BeklemeMetni, SaniyeVeKesir) {
  struct Durum {
    nanoseconds sure;
    const char* metin;
  };
  for (const auto& d : std::vector<Durum>{{1s, "1s"},
                                          {2400ms, "2.4s"},
                                          {nanoseconds(35'999'999'999), "35.999999999s"},
                                          {30s, "30s"},
                                          {nanoseconds(1'000'000'001), "1.000000001s"},
                                          {nanoseconds(2'229'456'763), "2.229456763s"},
                                          {24050ms, "24.05s"},
                                          {59s, "59s"}}) {
    EXPECT_EQ(beklemeMetni(d.sure), d.metin);
  }
}

// The first draw of the standard generator with its default seed is known
// (14514284786278117030), so the exact result is too: r = 0.78682095…,
// factor 1.11472838…, truncated to whole nanoseconds.
TEST(SonrakiGeciken, BilinenTohumlaKesinDeger) {
  std::mt19937_64 u;
  EXPECT_EQ(sonrakiGeciken(1s, u), nanoseconds(2'229'456'763));
  std::mt19937_64 v;
  EXPECT_EQ(sonrakiGeciken(20s, v), nanoseconds(33'441'851'458));  // doubled delay capped at 30 s first
}

TEST(SonrakiGeciken, IkiKatiCarpanAraliginda) {
  std::mt19937_64 u(42);
  for (int i = 0; i < 1000; ++i) {
    const auto s = sonrakiGeciken(1s, u);
    EXPECT_GE(s, 1600ms);
    EXPECT_LT(s, 2400ms);
    const auto t = sonrakiGeciken(5s, u);
    EXPECT_GE(t, 8s);
    EXPECT_LT(t, 12s);
  }
}

TEST(SonrakiGeciken, TavanCarpandanOnceUygulanir) {
  std::mt19937_64 u(7);
  nanoseconds en_az = 1h, en_cok = 0s;
  for (int i = 0; i < 2000; ++i) {
    const auto s = sonrakiGeciken(29s, u);
    en_az = std::min(en_az, s);
    en_cok = std::max(en_cok, s);
    EXPECT_GE(s, 24s);
    EXPECT_LT(s, 36s);
  }
  // The whole range is used, not just the cap.
  EXPECT_LT(en_az, 25s);
  EXPECT_GT(en_cok, 35s);
}

TEST(SonrakiGeciken, TabanBirSaniye) {
  std::mt19937_64 u(3);
  for (const nanoseconds d : {nanoseconds(0), nanoseconds(1), nanoseconds(100ms), nanoseconds(400ms)})
    EXPECT_EQ(sonrakiGeciken(d, u), 1s);
}

// Each step doubles the previous jittered value, and after a few failures
// the waits settle between 24 s and 36 s.
TEST(SonrakiGeciken, ArdisikBeklemeler) {
  for (std::uint64_t tohum : {1u, 2u, 3u, 99u}) {
    std::mt19937_64 u(tohum);
    std::mt19937_64 ayna(tohum);
    nanoseconds d = baglanti::kIlkGecikme;
    for (int i = 0; i < 12; ++i) {
      const double r = static_cast<double>(ayna() >> 11) * 0x1.0p-53;
      const auto onceki = d;
      d = sonrakiGeciken(d, u);
      const nanoseconds iki = std::min<nanoseconds>(2 * onceki, 30s);
      EXPECT_EQ(d.count(), static_cast<std::int64_t>(static_cast<double>(iki.count()) * (1.0 + (0.4 * r - 0.2))));
      EXPECT_GE(d, 1s);
      EXPECT_LT(d, 36s);
      if (i >= 6) {
        EXPECT_GE(d, 24s);  // 1.6, 2.56, 4.1, 6.6, 10.5, 16.8, then at least 24
      }
    }
  }
}

TEST(SonrakiGeciken, AyniTohumAyniDizi) {
  std::mt19937_64 a(5), b(5), c(6);
  std::vector<nanoseconds> da, db, dc;
  nanoseconds x = 1s, y = 1s, z = 1s;
  for (int i = 0; i < 6; ++i) {
    da.push_back(x = sonrakiGeciken(x, a));
    db.push_back(y = sonrakiGeciken(y, b));
    dc.push_back(z = sonrakiGeciken(z, c));
  }
  EXPECT_EQ(da, db);
  EXPECT_NE(da, dc);
}

}  // namespace
