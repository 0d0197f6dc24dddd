// Finding where a run of plain bytes inside a JSON string ends, so that the
// reader and the writer copy such runs in one piece: 64 bytes a step with SSE2
// (always there on x86-64), else eight bytes a step in a 64-bit word. A base64
// image text of 12 MiB is one such run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace protokol::json::tarama {

// Which bytes end a run.
enum class Kume {
  Okunan,   // reading a kept string: " \ control bytes, and from 0x80 up (UTF-8 to check)
  Atlanan,  // reading a skipped string: " \ control bytes
  Yazilan,  // writing: " \ < > & control bytes, and from 0x80 up
};

template <Kume K>
constexpr bool duz(unsigned char c) {
  if (c < 0x20 || c == '"' || c == '\\') return false;
  if (K == Kume::Atlanan) return true;
  if (c >= 0x80) return false;
  return K == Kume::Okunan || (c != '<' && c != '>' && c != '&');
}

template <Kume K>
inline constexpr std::array<bool, 256> kDuzTablo = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = duz<K>(static_cast<unsigned char>(c));
  return t;
}();

namespace ic {

constexpr std::uint64_t kBirler = 0x0101010101010101ULL;
constexpr std::uint64_t kUstBitler = 0x8080808080808080ULL;

// Non-zero exactly when some byte of v is zero (the lowest flag is exact).
constexpr std::uint64_t sifirBayt(std::uint64_t v) { return (v - kBirler) & ~v; }

template <Kume K>
constexpr bool ozelVar(std::uint64_t w) {
  std::uint64_t t = ((w - kBirler * 0x20) & ~w) | sifirBayt(w ^ (kBirler * '\\'));
  if constexpr (K == Kume::Yazilan) {
    t |= sifirBayt((w | (kBirler * 0x04)) ^ (kBirler * '&'));  // " and &
    t |= sifirBayt((w | (kBirler * 0x02)) ^ (kBirler * '>'));  // < and >
  } else {
    t |= sifirBayt(w ^ (kBirler * '"'));
  }
  if constexpr (K != Kume::Atlanan) t |= w;
  return (t & kUstBitler) != 0;
}

}  // namespace ic

// The number of plain bytes at the start of p[0, n), eight at a time.
template <Kume K>
std::size_t DuzUzunlukSwar(const char* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, sizeof w);
    if (ic::ozelVar<K>(w)) break;
  }
  while (i < n && kDuzTablo<K>[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}

#if defined(__SSE2__)
namespace ic {

// 0xFF in the bytes that end a run.
template <Kume K>
inline __m128i ozelMaske(__m128i x) {
  __m128i m;
  if constexpr (K == Kume::Atlanan) {
    // Unsigned x <= 0x1F.
    m = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x);
  } else {
    // Signed x < 0x20: the control bytes and every byte from 0x80 up.
    m = _mm_cmplt_epi8(x, _mm_set1_epi8(0x20));
  }
  m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8('\\')));
  if constexpr (K == Kume::Yazilan) {
    m = _mm_or_si128(m, _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(0x04)), _mm_set1_epi8('&')));  // " &
    m = _mm_or_si128(m, _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(0x02)), _mm_set1_epi8('>')));  // < >
  } else {
    m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8('"')));
  }
  return m;
}

inline __m128i yukle(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

}  // namespace ic

// The number of plain bytes at the start of p[0, n), 64 at a time.
template <Kume K>
std::size_t DuzUzunlukSse2(const char* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 64; i += 64) {
    const __m128i a = ic::ozelMaske<K>(ic::yukle(p + i));
    const __m128i b = ic::ozelMaske<K>(ic::yukle(p + i + 16));
    const __m128i c = ic::ozelMaske<K>(ic::yukle(p + i + 32));
    const __m128i d = ic::ozelMaske<K>(ic::yukle(p + i + 48));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) break;
  }
  for (; n - i >= 16; i += 16) {
    const int bitler = _mm_movemask_epi8(ic::ozelMaske<K>(ic::yukle(p + i)));
    if (bitler != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(bitler)));
  }
  while (i < n && kDuzTablo<K>[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}
#endif

// The number of plain bytes at the start of p[0, n).
template <Kume K>
std::size_t DuzUzunluk(const char* p, std::size_t n) {
#if defined(__SSE2__)
  return DuzUzunlukSse2<K>(p, n);
#else
  return DuzUzunlukSwar<K>(p, n);
#endif
}

}  // namespace protokol::json::tarama
