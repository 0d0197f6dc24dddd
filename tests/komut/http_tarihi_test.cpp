#include "komut/http_tarihi.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

constexpr sys_seconds an(int y, unsigned m, unsigned d, int s, int dk, int sn) {
  return sys_days{year{y} / month{m} / day{d}} + hours{s} + minutes{dk} + seconds{sn};
}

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
      {"Tuesday, 06-Nov-69 08:49:37 GMT", an(1969, 11, 6, 8, 49, 37)},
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
    EXPECT_EQ(komut::httpTarihiCoz(d.metin), d.beklenen);
  }
}

}  // namespace
