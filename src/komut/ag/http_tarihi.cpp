// HTTP dates by hand: Boost has no parser for them, and the C library's
// strptime follows the process's locale and accepts far looser input.
// The rules follow the usual strict readers: day and month names in any
// letter case, the weekday not checked against the date, two-digit years
// 69-99 in the 1900s and 00-68 in the 2000s, an RFC 850 zone of letters
// read as UTC (as a zone abbreviation the reader does not know is).
#include "komut/ag/http_tarihi.h"

#include <array>
#include <cctype>
#include <climits>
#include <cstdint>

namespace komut {

namespace {

constexpr std::array<std::string_view, 7> kKisaGunler = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kUzunGunler = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                         "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> kAylar = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool ayniHarfler(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Reads a text with a cursor; every step fails the whole parse by returning false.
struct Okuyucu {
  std::string_view m;

  bool sabit(std::string_view s) {
    if (!m.starts_with(s)) return false;
    m.remove_prefix(s.size());
    return true;
  }
  template <std::size_t N>
  bool ad(const std::array<std::string_view, N>& adlar, int& sira) {
    for (std::size_t i = 0; i < N; ++i) {
      if (m.size() >= adlar[i].size() && ayniHarfler(m.substr(0, adlar[i].size()), adlar[i])) {
        m.remove_prefix(adlar[i].size());
        sira = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }
  bool rakamlar(std::size_t n, int& deger) {
    if (m.size() < n) return false;
    deger = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(m[i]))) return false;
      deger = deger * 10 + (m[i] - '0');
    }
    m.remove_prefix(n);
    return true;
  }
  // "08:49:37"
  bool saat(int& s, int& d, int& sn) {
    return rakamlar(2, s) && sabit(":") && rakamlar(2, d) && sabit(":") && rakamlar(2, sn);
  }
  bool bitti() const { return m.empty(); }
};

constexpr int kIlkYil = 1970;
constexpr int kSonYil = 9998;

std::optional<std::chrono::sys_seconds> zaman(int yil, int ay, int gun, int s, int d, int sn) {
  using namespace std::chrono;
  if (yil < kIlkYil || yil > kSonYil) return std::nullopt;
  const year_month_day tarih{year{yil}, month{static_cast<unsigned>(ay + 1)}, day{static_cast<unsigned>(gun)}};
  if (!tarih.ok() || s > 23 || d > 59 || sn > 59) return std::nullopt;
  return sys_days{tarih} + hours{s} + minutes{d} + seconds{sn};
}

std::optional<std::chrono::sys_seconds> imfFixdate(std::string_view metin) {
  Okuyucu o{metin};
  int gun = 0, ay = 0, yil = 0, s = 0, d = 0, sn = 0, yoksay = 0;
  if (!o.ad(kKisaGunler, yoksay) || !o.sabit(", ") || !o.rakamlar(2, gun) || !o.sabit(" ") || !o.ad(kAylar, ay) ||
      !o.sabit(" ") || !o.rakamlar(4, yil) || !o.sabit(" ") || !o.saat(s, d, sn) || !o.sabit(" GMT") || !o.bitti())
    return std::nullopt;
  return zaman(yil, ay, gun, s, d, sn);
}

std::optional<std::chrono::sys_seconds> rfc850(std::string_view metin) {
  Okuyucu o{metin};
  int gun = 0, ay = 0, yy = 0, s = 0, d = 0, sn = 0, yoksay = 0;
  if (!o.ad(kUzunGunler, yoksay) || !o.sabit(", ") || !o.rakamlar(2, gun) || !o.sabit("-") || !o.ad(kAylar, ay) ||
      !o.sabit("-") || !o.rakamlar(2, yy) || !o.sabit(" ") || !o.saat(s, d, sn) || !o.sabit(" "))
    return std::nullopt;
  // The zone: three or more capital letters.
  if (o.m.size() < 3) return std::nullopt;
  for (char c : o.m) {
    if (c < 'A' || c > 'Z') return std::nullopt;
  }
  return zaman(yy >= 69 ? 1900 + yy : 2000 + yy, ay, gun, s, d, sn);
}

std::optional<std::chrono::sys_seconds> asctime(std::string_view metin) {
  Okuyucu o{metin};
  int gun = 0, ay = 0, yil = 0, s = 0, d = 0, sn = 0, yoksay = 0;
  if (!o.ad(kKisaGunler, yoksay) || !o.sabit(" ") || !o.ad(kAylar, ay) || !o.sabit(" ")) return std::nullopt;
  // The day: two digits, or a blank and one digit.
  if (o.sabit(" ")) {
    if (!o.rakamlar(1, gun)) return std::nullopt;
  } else if (!o.rakamlar(2, gun)) {
    return std::nullopt;
  }
  if (!o.sabit(" ") || !o.saat(s, d, sn) || !o.sabit(" ") || !o.rakamlar(4, yil) || !o.bitti()) return std::nullopt;
  return zaman(yil, ay, gun, s, d, sn);
}

}  // namespace

std::optional<std::chrono::sys_seconds> httpTarihiCoz(std::string_view metin) {
  if (auto t = imfFixdate(metin)) return t;
  if (auto t = rfc850(metin)) return t;
  return asctime(metin);
}

std::int64_t saatSapmasiSn(std::chrono::system_clock::time_point an, std::chrono::sys_seconds sunucu) {
  using namespace std::chrono;
  const auto anSn = floor<seconds>(an);
  const bool kesirli = an != anSn;
  std::int64_t fark = 0;
  if (__builtin_sub_overflow(anSn.time_since_epoch().count(), sunucu.time_since_epoch().count(), &fark)) {
    return anSn.time_since_epoch().count() < 0 ? INT64_MIN : INT64_MAX;
  }
  // The fraction of `an` moves a negative difference toward zero.
  if (fark < 0 && kesirli) ++fark;
  return fark;
}

}  // namespace komut
