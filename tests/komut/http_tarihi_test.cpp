/*
 * Checks httpTarihiCoz, which turns an HTTP date text into a UTC second or nothing, and
 * saatSapmasiSn, which subtracts a server's second from a local clock reading. Both tests walk a
 * table and compare one result per row, with the row's text or name in the trace so that a failing
 * row can be told apart. The helper `an` builds the expected instants from calendar fields, so
 * they do not depend on the parser.
 */
#include "komut/ag/http_tarihi.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

constexpr sys_seconds an(int y, unsigned m, unsigned d, int s, int dk, int sn) {
  return sys_days{year{y} / month{m} / day{d}} + hours{s} + minutes{dk} + seconds{sn};
}

// Small differences between rows mark the limits. The dashed form takes UTC but not lower-case
// gmt, while the comma form refuses UTC. A two-digit 68 means 2068, 70 means 1970, and 69 falls to
// 1969, below the floor. "Nov  6" needs its padding space.
TEST(HttpTarihi, UcBicim) {
  const struct {
    std::string metin;
    std::optional<sys_seconds> beklenen;
  } durumlar[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", an(1994, 11, 6, 8, 49, 37)},
      {"Sunday, 06-Nov-94 08:49:37 GMT", an(1994, 11, 6, 8, 49, 37)},
      {"Sun Nov  6 08:49:37 1994", an(1994, 11, 6, 8, 49, 37)},
      {"Sun Nov 16 08:49:37 1994", an(1994, 11, 16, 8, 49, 37)},
      {"Mon, 14 Dec 2026 23:59:59 GMT", an(2026, 12, 14, 23, 59, 59)},
      {"Thu, 29 Feb 2024 00:00:00 GMT", an(2024, 2, 29, 0, 0, 0)},
      {"sun, 06 nov 1994 08:49:37 GMT", an(1994, 11, 6, 8, 49, 37)},
      {"Mon, 06 Nov 1994 08:49:37 GMT", an(1994, 11, 6, 8, 49, 37)},  // the weekday is not checked
      {"Tuesday, 06-Nov-68 08:49:37 GMT", an(2068, 11, 6, 8, 49, 37)},
      {"Tuesday, 06-Nov-70 08:49:37 GMT", an(1970, 11, 6, 8, 49, 37)},
      // years before 1970 or from 9999 on: no server's clock
      {"Thu, 01 Jan 1970 00:00:00 GMT", an(1970, 1, 1, 0, 0, 0)},
      {"Wed, 31 Dec 1969 23:59:59 GMT", std::nullopt},
      {"Tuesday, 06-Nov-69 08:49:37 GMT", std::nullopt},
      {"Thu, 31 Dec 9998 23:59:59 GMT", an(9998, 12, 31, 23, 59, 59)},
      {"Fri, 01 Jan 9999 00:00:00 GMT", std::nullopt},
      {"Fri, 31 Dec 9999 23:59:59 GMT", std::nullopt},
      {"Mon, 01 Jan 0001 00:00:00 GMT", std::nullopt},
      {"Sat, 01 Jan 0000 00:00:00 GMT", std::nullopt},
      {"Fri Dec 31 23:59:59 9999", std::nullopt},
      {"Mon Jan  1 00:00:00 0001", std::nullopt},
      {"Sunday, 06-Nov-94 08:49:37 UTC", an(1994, 11, 6, 8, 49, 37)},
      // not dates
      {"", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 94 08:49:37 GMT", std::nullopt},
      {"Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 29 Feb 2023 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
      {"Sun, 06 Xyz 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
      {"Sunday, 06-Nov-94 08:49:37 gmt", std::nullopt},
      {"Sun Nov 6 08:49:37 1994", std::nullopt},
      {"1994-11-06T08:49:37Z", std::nullopt},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.metin);
    // Compares optionals: an empty expectation matches nothing but a refused text, never some
    // default instant.
    EXPECT_EQ(komut::httpTarihiCoz(d.metin), d.beklenen);
  }
}

// The skew in seconds, truncated toward zero, never wrapping.
TEST(SaatSapmasi, SaniyedeVeDoymali) {
  using Zaman = system_clock::time_point;
  // The fraction shows the rounding: 12:00:00.900 minus 13:00:00 is -3599.1 s, which truncates to
  // -3599, where a floor would give -3600.
  const auto t = [](sys_seconds s, milliseconds kesir = {}) { return Zaman(s) + kesir; };
  const sys_seconds sifir{};
  // These ends exist in whole seconds alone; turned into a finer clock unit they would overflow. 1
  // - INT64_MIN lies above the int64 range and must give INT64_MAX; -2 - INT64_MAX lies one below
  // INT64_MIN and must give INT64_MIN.
  const sys_seconds enUc{seconds(INT64_MAX)}, enAlt{seconds(INT64_MIN)};
  const struct {
    const char* ad;
    Zaman an;
    sys_seconds sunucu;
    std::int64_t beklenen;
  } durumlar[] = {
      {"eşit", t(an(2026, 12, 14, 12, 0, 0)), an(2026, 12, 14, 12, 0, 0), 0},
      {"ileri", t(an(2026, 12, 14, 12, 0, 0), 900ms), an(2026, 12, 14, 11, 0, 0), 3600},
      {"geri", t(an(2026, 12, 14, 12, 0, 0), 900ms), an(2026, 12, 14, 13, 0, 0), -3599},
      {"kesirsiz geri", t(an(2026, 12, 14, 12, 0, 0)), an(2026, 12, 14, 13, 0, 0), -3600},
      {"9998", t(an(2026, 12, 14, 0, 0, 0)), an(9998, 12, 14, 0, 0, 0),
       (an(2026, 12, 14, 0, 0, 0) - an(9998, 12, 14, 0, 0, 0)).count()},
      {"alttan doyar", t(sifir + seconds(1)), enAlt, INT64_MAX},
      {"üstten doyar", t(sifir - seconds(2)), enUc, INT64_MIN},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(komut::saatSapmasiSn(d.an, d.sunucu), d.beklenen);
  }
}

}  // namespace
