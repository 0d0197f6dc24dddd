// Our own deflate writer: libdeflate and zlib compress a buffer on one thread
// only, and libdeflate cannot leave a stream open for another piece to follow.
// Deflating the halves of a PNG's rows at once halves the encoder's time at
// about the compression of zlib's fastest level.
#include "komut/ekran/deflate_paralel.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <queue>
#include <system_error>
#include <thread>

namespace komut {
namespace {

constexpr int kPencere = 32768;
constexpr int kEnKisa = 4;   // shortest match we look for (deflate allows 3)
constexpr int kEnUzun = 258;
constexpr int kHashBit = 15;
constexpr std::size_t kBlokOge = 1u << 16;  // items per Huffman block

// Length 3..258 -> symbol 257..285 with its extra bits.
struct UzunlukKodu {
  std::uint16_t sembol;
  std::uint8_t ekBit;
  std::uint16_t ekDeger;
};
// Distance 1..32768 -> symbol 0..29 with its extra bits.
constexpr std::array<int, 29> kUzTaban = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kUzEk = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kMesTaban = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                           193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kMesEk = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<int, 19> kKodUzSira = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct Tablolar {
  std::array<UzunlukKodu, 259> uzunluk{};
  std::array<std::uint8_t, 32769> mesafe{};
  Tablolar() {
    for (int s = 0; s < 29; ++s) {
      const int son = s + 1 < 29 ? kUzTaban[static_cast<std::size_t>(s) + 1] : 259;
      for (int l = kUzTaban[static_cast<std::size_t>(s)]; l < son && l <= 258; ++l) {
        uzunluk[static_cast<std::size_t>(l)] = {static_cast<std::uint16_t>(257 + s),
                                                static_cast<std::uint8_t>(kUzEk[static_cast<std::size_t>(s)]),
                                                static_cast<std::uint16_t>(l - kUzTaban[static_cast<std::size_t>(s)])};
      }
    }
    uzunluk[258] = {285, 0, 0};
    for (int s = 0; s < 30; ++s) {
      const int son = s + 1 < 30 ? kMesTaban[static_cast<std::size_t>(s) + 1] : 32769;
      for (int d = kMesTaban[static_cast<std::size_t>(s)]; d < son; ++d) mesafe[static_cast<std::size_t>(d)] = static_cast<std::uint8_t>(s);
    }
  }
};
const Tablolar& tablolar() {
  static const Tablolar t;
  return t;
}

// Bits LSB first into the output, 32 at a time. The caller makes room
// (`yerAc`) before each block, so the hot path only stores.
class BitYazici {
 public:
  explicit BitYazici(std::vector<std::uint8_t>& o) : o_(o), yer_(o.size()) {}
  ~BitYazici() { o_.resize(yer_); }
  BitYazici(const BitYazici&) = delete;
  BitYazici& operator=(const BitYazici&) = delete;

  // At least `bayt` more bytes may be written without another call.
  void yerAc(std::size_t bayt) {
    if (o_.size() < yer_ + bayt + 8) o_.resize(std::max(o_.size() * 2, yer_ + bayt + 8));
  }
  // n at most 32.
  void yaz(std::uint32_t bitler, int n) {
    acc_ |= static_cast<std::uint64_t>(bitler) << n_;
    n_ += n;
    if (n_ >= 32) {
      const std::uint32_t w = static_cast<std::uint32_t>(acc_);
      const std::uint8_t b[4] = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                                 static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 24)};
      std::memcpy(o_.data() + yer_, b, 4);
      yer_ += 4;
      acc_ >>= 32;
      n_ -= 32;
    }
  }
  // Pads to a byte boundary with zero bits.
  void hizala() {
    yerAc(8);
    while (n_ > 0) {
      o_[yer_++] = static_cast<std::uint8_t>(acc_);
      acc_ >>= 8;
      n_ = std::max(0, n_ - 8);
    }
    acc_ = 0;
  }
  void bayt(std::uint8_t b) {
    yerAc(1);
    o_[yer_++] = b;
  }

 private:
  std::vector<std::uint8_t>& o_;
  std::size_t yer_;
  std::uint64_t acc_ = 0;
  int n_ = 0;
};

// Huffman code lengths no longer than `sinir` for the frequencies; at least two codes, so the code is complete.
std::vector<std::uint8_t> uzunluklar(std::vector<std::uint32_t> frekans, int sinir) {
  const std::size_t n = frekans.size();
  std::vector<std::uint8_t> uz(n, 0);
  std::vector<std::size_t> semboller;
  for (std::size_t i = 0; i < n; ++i) {
    if (frekans[i] > 0) semboller.push_back(i);
  }
  for (std::size_t i = 0; semboller.size() < 2 && i < n; ++i) {
    if (frekans[i] == 0) {
      frekans[i] = 1;
      semboller.push_back(i);
    }
  }
  std::sort(semboller.begin(), semboller.end());
  // Plain Huffman over a heap: parents remember their children to give depths.
  struct Dugum {
    std::uint64_t f;
    int sol, sag;
  };
  std::vector<Dugum> d;
  using Oge = std::pair<std::uint64_t, int>;
  std::priority_queue<Oge, std::vector<Oge>, std::greater<>> yigin;
  for (const std::size_t s : semboller) {
    d.push_back({frekans[s], -1, -1});
    yigin.push({frekans[s], static_cast<int>(d.size()) - 1});
  }
  while (yigin.size() > 1) {
    const auto a = yigin.top();
    yigin.pop();
    const auto b = yigin.top();
    yigin.pop();
    d.push_back({a.first + b.first, a.second, b.second});
    yigin.push({a.first + b.first, static_cast<int>(d.size()) - 1});
  }
  std::vector<int> derinlik(d.size(), 0);
  for (int i = static_cast<int>(d.size()) - 1; i >= 0; --i) {
    const auto& x = d[static_cast<std::size_t>(i)];
    if (x.sol >= 0) {
      derinlik[static_cast<std::size_t>(x.sol)] = derinlik[static_cast<std::size_t>(i)] + 1;
      derinlik[static_cast<std::size_t>(x.sag)] = derinlik[static_cast<std::size_t>(i)] + 1;
    }
  }
  // Count per length, folded into the limit and made complete again (Kraft sum exactly 1).
  std::vector<int> sayi(static_cast<std::size_t>(std::max(sinir, 1)) + 64, 0);
  for (std::size_t i = 0; i < semboller.size(); ++i) {
    ++sayi[static_cast<std::size_t>(std::min(derinlik[i], sinir))];
  }
  std::uint64_t toplam = 0;
  for (int l = 1; l <= sinir; ++l) toplam += static_cast<std::uint64_t>(sayi[static_cast<std::size_t>(l)]) << (sinir - l);
  while (toplam > (1ull << sinir)) {
    --sayi[static_cast<std::size_t>(sinir)];
    for (int l = sinir - 1; l > 0; --l) {
      if (sayi[static_cast<std::size_t>(l)] > 0) {
        --sayi[static_cast<std::size_t>(l)];
        sayi[static_cast<std::size_t>(l) + 1] += 2;
        break;
      }
    }
    --toplam;
  }
  // The least frequent symbols take the longest codes.
  std::vector<std::size_t> sirali = semboller;
  std::stable_sort(sirali.begin(), sirali.end(), [&](std::size_t a, std::size_t b) { return frekans[a] < frekans[b]; });
  std::size_t j = 0;
  for (int l = sinir; l >= 1; --l) {
    for (int k = 0; k < sayi[static_cast<std::size_t>(l)]; ++k) uz[sirali[j++]] = static_cast<std::uint8_t>(l);
  }
  return uz;
}

// Canonical codes from lengths, bit-reversed for deflate's LSB-first order.
std::vector<std::uint16_t> kodlar(const std::vector<std::uint8_t>& uz) {
  std::array<int, 16> sayi{};
  for (const auto l : uz) ++sayi[l];
  sayi[0] = 0;
  std::array<int, 16> sonraki{};
  int kod = 0;
  for (int l = 1; l < 16; ++l) {
    kod = (kod + sayi[static_cast<std::size_t>(l) - 1]) << 1;
    sonraki[static_cast<std::size_t>(l)] = kod;
  }
  std::vector<std::uint16_t> k(uz.size(), 0);
  for (std::size_t i = 0; i < uz.size(); ++i) {
    const int l = uz[i];
    if (l == 0) continue;
    int c = sonraki[static_cast<std::size_t>(l)]++;
    int r = 0;
    for (int b = 0; b < l; ++b) {
      r = (r << 1) | (c & 1);
      c >>= 1;
    }
    k[i] = static_cast<std::uint16_t>(r);
  }
  return k;
}

struct Oge {
  std::uint16_t uzunluk;  // 0: literal in `mesafe`
  std::uint16_t mesafe;
};

// One dynamic Huffman block of `ogeler`.
void blokYaz(BitYazici& b, const std::vector<Oge>& ogeler, bool son) {
  const Tablolar& t = tablolar();
  std::vector<std::uint32_t> fl(286, 0), fd(30, 0);
  for (const Oge& o : ogeler) {
    if (o.uzunluk == 0) {
      ++fl[o.mesafe];
    } else {
      ++fl[t.uzunluk[o.uzunluk].sembol];
      ++fd[t.mesafe[o.mesafe]];
    }
  }
  fl[256] = 1;
  const auto ul = uzunluklar(fl, 15);
  const auto ud = uzunluklar(fd, 15);
  const auto kl = kodlar(ul);
  const auto kd = kodlar(ud);
  int hlit = 286;
  while (hlit > 257 && ul[static_cast<std::size_t>(hlit) - 1] == 0) --hlit;
  int hdist = 30;
  while (hdist > 1 && ud[static_cast<std::size_t>(hdist) - 1] == 0) --hdist;
  // The lengths of both codes in one run-length coded sequence.
  std::vector<std::uint8_t> hepsi(ul.begin(), ul.begin() + hlit);
  hepsi.insert(hepsi.end(), ud.begin(), ud.begin() + hdist);
  struct Kl {
    std::uint8_t sembol, ek;
  };
  std::vector<Kl> dizi;
  for (std::size_t i = 0; i < hepsi.size();) {
    const std::uint8_t v = hepsi[i];
    std::size_t n = 1;
    while (i + n < hepsi.size() && hepsi[i + n] == v) ++n;
    std::size_t kalan = n;
    if (v == 0) {
      while (kalan >= 11) {
        const std::size_t m = std::min<std::size_t>(kalan, 138);
        dizi.push_back({18, static_cast<std::uint8_t>(m - 11)});
        kalan -= m;
      }
      if (kalan >= 3) {
        dizi.push_back({17, static_cast<std::uint8_t>(kalan - 3)});
        kalan = 0;
      }
    } else {
      dizi.push_back({v, 0});
      --kalan;
      while (kalan >= 3) {
        const std::size_t m = std::min<std::size_t>(kalan, 6);
        dizi.push_back({16, static_cast<std::uint8_t>(m - 3)});
        kalan -= m;
      }
    }
    for (; kalan > 0; --kalan) dizi.push_back({v, 0});
    i += n;
  }
  std::vector<std::uint32_t> fc(19, 0);
  for (const Kl& k : dizi) ++fc[k.sembol];
  const auto uc = uzunluklar(fc, 7);
  const auto kc = kodlar(uc);
  int hclen = 19;
  while (hclen > 4 && uc[static_cast<std::size_t>(kKodUzSira[static_cast<std::size_t>(hclen) - 1])] == 0) --hclen;

  // Each item takes at most 48 bits; the code tables at most 400 bytes.
  b.yerAc(ogeler.size() * 6 + 512);
  b.yaz(son ? 1 : 0, 1);
  b.yaz(2, 2);
  b.yaz(static_cast<std::uint32_t>(hlit - 257), 5);
  b.yaz(static_cast<std::uint32_t>(hdist - 1), 5);
  b.yaz(static_cast<std::uint32_t>(hclen - 4), 4);
  for (int i = 0; i < hclen; ++i) b.yaz(uc[static_cast<std::size_t>(kKodUzSira[static_cast<std::size_t>(i)])], 3);
  for (const Kl& k : dizi) {
    b.yaz(kc[k.sembol], uc[k.sembol]);
    if (k.sembol == 16) b.yaz(k.ek, 2);
    if (k.sembol == 17) b.yaz(k.ek, 3);
    if (k.sembol == 18) b.yaz(k.ek, 7);
  }
  // A length's code and extra bits in one write, and a distance's likewise.
  std::array<std::uint32_t, 259> uzBit{};
  std::array<std::uint8_t, 259> uzSay{};
  for (int l = 3; l <= 258; ++l) {
    const UzunlukKodu& u = t.uzunluk[static_cast<std::size_t>(l)];
    uzBit[static_cast<std::size_t>(l)] = kl[u.sembol] | (static_cast<std::uint32_t>(u.ekDeger) << ul[u.sembol]);
    uzSay[static_cast<std::size_t>(l)] = static_cast<std::uint8_t>(ul[u.sembol] + u.ekBit);
  }
  for (const Oge& o : ogeler) {
    if (o.uzunluk == 0) {
      b.yaz(kl[o.mesafe], ul[o.mesafe]);
      continue;
    }
    b.yaz(uzBit[o.uzunluk], uzSay[o.uzunluk]);
    const std::size_t ds = t.mesafe[o.mesafe];
    b.yaz(kd[ds] | (static_cast<std::uint32_t>(o.mesafe - kMesTaban[ds]) << ud[ds]), ud[ds] + kMesEk[ds]);
  }
  b.yaz(kl[256], ul[256]);
}

inline std::uint32_t oku32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline std::uint64_t oku64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Deflate blocks for one piece; `son` marks the stream's last piece.
void parcaSikistir(const std::uint8_t* veri, std::size_t n, bool son, std::vector<std::uint8_t>& cikti) {
  cikti.reserve(n / 2 + 1024);
  BitYazici b(cikti);
  std::vector<std::int32_t> tablo(std::size_t{1} << kHashBit, -kPencere - 1);
  std::vector<Oge> ogeler;
  ogeler.reserve(kBlokOge);
  std::size_t i = 0;
  std::size_t iska = 0;  // misses in a row: incompressible data is scanned faster
  auto blokBitti = [&](bool sonBlok) {
    blokYaz(b, ogeler, sonBlok);
    ogeler.clear();
  };
  while (i < n) {
    if (ogeler.size() >= kBlokOge - 1) blokBitti(false);
    if (i + 8 > n) {
      ogeler.push_back({0, veri[i]});
      ++i;
      continue;
    }
    const std::uint32_t dort = oku32(veri + i);
    const std::uint32_t h = (dort * 2654435761u) >> (32 - kHashBit);
    const std::int64_t aday = tablo[h];
    tablo[h] = static_cast<std::int32_t>(i);
    const std::int64_t mesafe = static_cast<std::int64_t>(i) - aday;
    if (mesafe <= kPencere && mesafe > 0 && oku32(veri + aday) == dort) {
      std::size_t l = 4;
      const std::size_t sinir = std::min<std::size_t>(kEnUzun, n - i);
      while (l + 8 <= sinir) {
        const std::uint64_t x = oku64(veri + i + l) ^ oku64(veri + static_cast<std::size_t>(aday) + l);
        if (x != 0) {
          l += static_cast<std::size_t>(__builtin_ctzll(x) >> 3);
          goto bulundu;
        }
        l += 8;
      }
      while (l < sinir && veri[i + l] == veri[static_cast<std::size_t>(aday) + l]) ++l;
    bulundu:
      l = std::min(l, sinir);
      ogeler.push_back({static_cast<std::uint16_t>(l), static_cast<std::uint16_t>(mesafe)});
      // The match's last position goes into the table too, so a repeat right after it is found.
      if (i + l + 4 <= n && l > kEnKisa) {
        const std::size_t s = i + l - 1;
        tablo[(oku32(veri + s) * 2654435761u) >> (32 - kHashBit)] = static_cast<std::int32_t>(s);
      }
      i += l;
      iska = 0;
      continue;
    }
    // After many misses, skip ahead a little: the literals are still written, only not looked up.
    const std::size_t adim = 1 + (iska++ >> 6);
    for (std::size_t k = 0; k < adim && i < n; ++k, ++i) {
      if (ogeler.size() >= kBlokOge - 1) blokBitti(false);
      ogeler.push_back({0, veri[i]});
    }
  }
  blokBitti(son);
  if (!son) {
    // An empty stored block ends the piece on a byte boundary.
    b.yaz(0, 3);
    b.hizala();
    for (const std::uint8_t x : {0x00, 0x00, 0xff, 0xff}) b.bayt(x);
  } else {
    b.hizala();
  }
}

}  // namespace

std::vector<std::uint8_t> zlibParalel(std::span<const std::uint8_t> veri, int parca) {
  std::vector<std::uint8_t> cikti;
  zlibParalelEkle(veri, parca, cikti);
  return cikti;
}

void zlibParalelEkle(std::span<const std::uint8_t> veri, int parca, std::vector<std::uint8_t>& cikti) {
  parca = std::max(1, parca);
  const std::size_t n = veri.size();
  if (n < static_cast<std::size_t>(parca) * 65536) parca = 1;
  std::vector<std::vector<std::uint8_t>> parcalar(static_cast<std::size_t>(parca));
  std::uint32_t adler = 1;
  auto is = [&](int p) {
    const std::size_t bas = n * static_cast<std::size_t>(p) / static_cast<std::size_t>(parca);
    const std::size_t son = n * (static_cast<std::size_t>(p) + 1) / static_cast<std::size_t>(parca);
    parcaSikistir(veri.data() + bas, son - bas, p == parca - 1, parcalar[static_cast<std::size_t>(p)]);
  };
  // The pieces are fixed (the stream does not depend on timing), who
  // deflates them is not: every thread, this one too, takes the next piece
  // left, so a thread that starts late finds less to do instead of keeping
  // the others waiting.
  std::atomic<int> sonraki{0};
  auto calis = [&] {
    for (int p = sonraki.fetch_add(1); p < parca; p = sonraki.fetch_add(1)) is(p);
  };
  std::vector<std::thread> isler;
  for (int p = 1; p < parca; ++p) {
    try {
      isler.emplace_back(calis);
    } catch (const std::system_error&) {
      break;
    }
  }
  calis();
  adler = libdeflate_adler32(adler, veri.data(), n);
  for (auto& t : isler) t.join();

  std::size_t toplam = cikti.size() + 6 + 64;  // 64: room for the caller's trailer
  for (const auto& p : parcalar) toplam += p.size();
  cikti.reserve(toplam);
  cikti.insert(cikti.end(), {0x78, 0x01});
  for (const auto& p : parcalar) cikti.insert(cikti.end(), p.begin(), p.end());
  for (int s = 24; s >= 0; s -= 8) cikti.push_back(static_cast<std::uint8_t>(adler >> s));
}

}  // namespace komut
