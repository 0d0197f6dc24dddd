#include "baglanti/gecikme.h"

#include <cstdint>

#include <fmt/format.h>

namespace baglanti {

namespace {

// Uniform in [0, 1): the top 53 bits as a double's mantissa. Never 1.0,
// unlike uniform_real_distribution, which may round up to it.
double kesir(std::mt19937_64& uretec) { return static_cast<double>(uretec() >> 11) * 0x1.0p-53; }

}  // namespace

std::chrono::nanoseconds sonrakiGeciken(std::chrono::nanoseconds d, std::mt19937_64& uretec) {
  using std::chrono::nanoseconds;
  const double r = kesir(uretec);
  nanoseconds iki = 2 * d;
  if (iki > kGecikmeTavani) iki = kGecikmeTavani;
  const double carpan = 1.0 + (0.4 * r - 0.2);
  nanoseconds sonuc{static_cast<std::int64_t>(static_cast<double>(iki.count()) * carpan)};
  if (sonuc < kGecikmeTabani) sonuc = kGecikmeTabani;
  return sonuc;
}

std::string beklemeMetni(std::chrono::nanoseconds d) {
  constexpr std::int64_t kMilyar = 1'000'000'000;
  const std::int64_t ns = d.count();
  const std::int64_t saniye = ns / kMilyar;
  std::int64_t kalan = ns % kMilyar;
  if (kalan == 0) return fmt::format("{}s", saniye);
  int basamak = 9;
  while (kalan % 10 == 0) {
    kalan /= 10;
    --basamak;
  }
  return fmt::format("{}.{:0{}}s", saniye, kalan, basamak);
}

}  // namespace baglanti
