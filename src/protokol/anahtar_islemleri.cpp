#include "protokol/anahtar_islemleri.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <boost/url/parse.hpp>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace protokol {

namespace {

constexpr std::size_t kAnahtarBayt = 32;
constexpr std::size_t kOzelBayt = 64;
constexpr std::size_t kNonceBayt = 32;
constexpr std::string_view kMeydanEtiketi = "tervan-uzak-meydan-v1";

constexpr char kAlfabe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kAtla = 0xFE;     // CR or LF
constexpr std::uint8_t kDolgu = 0xFD;    // '='
constexpr std::uint8_t kYabanci = 0xFF;  // anything else outside the alphabet

constexpr std::array<std::uint8_t, 256> cozTablosu() {
  std::array<std::uint8_t, 256> t{};
  for (auto& d : t) d = kYabanci;
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlfabe[i])] = i;
  t['\r'] = kAtla;
  t['\n'] = kAtla;
  t['='] = kDolgu;
  return t;
}
constexpr auto kCoz = cozTablosu();

inline std::uint8_t coz(char c) { return kCoz[static_cast<unsigned char>(c)]; }

// Sixteen bytes compared at once; GCC and clang lower this to SSE2 (or NEON).
using Blok = unsigned char __attribute__((vector_size(16)));
using Maske = signed char __attribute__((vector_size(16)));
constexpr std::size_t kBlok = sizeof(Blok);
constexpr std::size_t kAdim = 4 * kBlok;

inline Maske alfabede(const char* p) {
  Blok v;
  std::memcpy(&v, p, sizeof v);
  const Blok buyuk = v - static_cast<unsigned char>('A');
  const Blok kucuk = v - static_cast<unsigned char>('a');
  const Blok rakam = v - static_cast<unsigned char>('0');
  return (buyuk < 26) | (kucuk < 26) | (rakam < 10) | (v == '+') | (v == '/');
}

inline bool hepsi(Maske m) {
  std::uint64_t y[2];
  std::memcpy(y, &m, sizeof y);
  return (y[0] & y[1]) == ~std::uint64_t{0};
}

// The byte-by-byte check from position i, `sayi` data characters having
// been seen before it.
bool kuyrukGecerli(std::string_view s, std::size_t i, std::size_t sayi) {
  const std::size_t n = s.size();
  for (; i < n; ++i) {
    const std::uint8_t d = coz(s[i]);
    if (d < 64) {
      ++sayi;
      continue;
    }
    if (d == kAtla) continue;
    if (d != kDolgu) return false;
    // Padding: only after two or three characters of a group, two '=' after
    // two, then nothing but line breaks.
    const std::size_t konum = sayi % 4;
    if (konum < 2) return false;
    ++i;
    if (konum == 2) {
      while (i < n && coz(s[i]) == kAtla) ++i;
      if (i == n || s[i] != '=') return false;
      ++i;
    }
    for (; i < n; ++i) {
      if (coz(s[i]) != kAtla) return false;
    }
    return true;
  }
  return sayi % 4 == 0;
}

// The text of the last OpenSSL error (or a general one), clearing the queue.
std::string opensslHatasi() {
  const unsigned long kod = ERR_get_error();
  ERR_clear_error();
  if (kod == 0) return "openssl hatası";
  char tampon[256];
  ERR_error_string_n(kod, tampon, sizeof tampon);
  return tampon;
}

struct PkeySil {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxSil {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeySil>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxSil>;

PkeyPtr ed25519Ozel(const std::uint8_t* tohum) {
  return PkeyPtr(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, tohum, kAnahtarBayt));
}

constexpr char kHex[] = "0123456789abcdef";

std::string hex(const std::uint8_t* p, std::size_t n) {
  std::string s(2 * n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    s[2 * i] = kHex[p[i] >> 4];
    s[2 * i + 1] = kHex[p[i] & 0x0F];
  }
  return s;
}

temel::Belki<Bayt> tamBaytCoz(std::string_view metin, std::size_t uzunluk, std::string_view hataMetni) {
  auto b = Base64Coz(metin);
  if (!b || b->size() != uzunluk) return temel::Hatali(std::string(hataMetni));
  return b;
}

// The host of a parsed reference without port and brackets, lower-cased;
// empty when it has no authority.
std::string hostAl(const boost::urls::url_view& u) {
  if (!u.has_authority()) return {};
  std::string h = u.host_address();
  for (char& c : h) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return h;
}

}  // namespace

std::string Base64Kodla(std::span<const std::uint8_t> veri) {
  std::string s;
  s.resize((veri.size() + 2) / 3 * 4);
  char* o = s.data();
  std::size_t i = 0;
  for (; i + 3 <= veri.size(); i += 3) {
    const std::uint32_t g = (std::uint32_t{veri[i]} << 16) | (std::uint32_t{veri[i + 1]} << 8) | veri[i + 2];
    *o++ = kAlfabe[g >> 18];
    *o++ = kAlfabe[(g >> 12) & 63];
    *o++ = kAlfabe[(g >> 6) & 63];
    *o++ = kAlfabe[g & 63];
  }
  const std::size_t kalan = veri.size() - i;
  if (kalan > 0) {
    std::uint32_t g = std::uint32_t{veri[i]} << 16;
    if (kalan == 2) g |= std::uint32_t{veri[i + 1]} << 8;
    *o++ = kAlfabe[g >> 18];
    *o++ = kAlfabe[(g >> 12) & 63];
    *o++ = kalan == 2 ? kAlfabe[(g >> 6) & 63] : '=';
    *o++ = '=';
  }
  return s;
}

bool Base64Gecerli(std::string_view metin) {
  const char* p = metin.data();
  std::size_t i = 0;
  std::size_t sayi = 0;  // data characters so far
  while (i + kAdim <= metin.size()) {
    const Maske m = alfabede(p + i) & alfabede(p + i + kBlok) & alfabede(p + i + 2 * kBlok) &
                    alfabede(p + i + 3 * kBlok);
    if (hepsi(m)) {
      i += kAdim;
      sayi += kAdim;
      continue;
    }
    // A step with line breaks is counted byte by byte; padding or a foreign
    // character hands over to the full check.
    for (const std::size_t son = i + kAdim; i < son; ++i) {
      const std::uint8_t d = coz(p[i]);
      if (d < 64) {
        ++sayi;
      } else if (d != kAtla) {
        return kuyrukGecerli(metin, i, sayi);
      }
    }
  }
  return kuyrukGecerli(metin, i, sayi);
}

temel::Belki<Bayt> Base64Coz(std::string_view metin) {
  if (!Base64Gecerli(metin)) return temel::Hatali(std::string("protokol: base64 geçersiz"));
  Bayt cikti;
  cikti.reserve(metin.size() / 4 * 3);
  std::uint32_t birikim = 0;
  int n = 0;
  for (const char c : metin) {
    const std::uint8_t d = coz(c);
    if (d < 64) {
      birikim = (birikim << 6) | d;
      if (++n == 4) {
        cikti.push_back(static_cast<std::uint8_t>(birikim >> 16));
        cikti.push_back(static_cast<std::uint8_t>(birikim >> 8));
        cikti.push_back(static_cast<std::uint8_t>(birikim));
        birikim = 0;
        n = 0;
      }
    } else if (d == kDolgu) {
      break;  // already validated: the padding ends the data
    }
  }
  // The low bits of a short last group carry no data and are ignored.
  if (n == 2) {
    cikti.push_back(static_cast<std::uint8_t>(birikim >> 4));
  } else if (n == 3) {
    cikti.push_back(static_cast<std::uint8_t>(birikim >> 10));
    cikti.push_back(static_cast<std::uint8_t>(birikim >> 2));
  }
  return cikti;
}

AnahtarCifti AnahtarCiftiTohumdan(std::span<const std::uint8_t, 32> tohum) {
  const PkeyPtr k = ed25519Ozel(tohum.data());
  Bayt genel(kAnahtarBayt);
  std::size_t uzunluk = genel.size();
  if (!k || EVP_PKEY_get_raw_public_key(k.get(), genel.data(), &uzunluk) != 1 || uzunluk != kAnahtarBayt) {
    ERR_clear_error();
    return {};
  }
  Bayt ozel(kOzelBayt);
  std::copy(tohum.begin(), tohum.end(), ozel.begin());
  std::copy(genel.begin(), genel.end(), ozel.begin() + kAnahtarBayt);
  return {std::move(genel), std::move(ozel)};
}

AnahtarCifti::~AnahtarCifti() { OPENSSL_cleanse(Ozel.data(), Ozel.capacity()); }

temel::Belki<AnahtarCifti> AnahtarCiftiUret() {
  std::array<std::uint8_t, kAnahtarBayt> tohum;
  if (RAND_bytes(tohum.data(), static_cast<int>(tohum.size())) != 1) {
    return temel::Sarf(temel::Hata(opensslHatasi()), "protokol: anahtar üretilemedi");
  }
  AnahtarCifti cift = AnahtarCiftiTohumdan(tohum);
  OPENSSL_cleanse(tohum.data(), tohum.size());
  if (cift.Genel.empty()) {
    return temel::Sarf(temel::Hata("ed25519 anahtarı türetilemedi"), "protokol: anahtar üretilemedi");
  }
  return cift;
}

std::string PubkeyKodla(std::span<const std::uint8_t> genel) { return Base64Kodla(genel); }

temel::Belki<Bayt> PubkeyCoz(std::string_view metin) {
  return tamBaytCoz(metin, kAnahtarBayt, "protokol: pubkey 32 bayt base64 olmalı");
}

std::string ParmakIzi(std::string_view pubkey) {
  const auto b = PubkeyCoz(pubkey);
  if (!b) return {};
  return hex(b->data(), 4);
}

std::string AnahtarOzeti(std::string_view metin) {
  if (metin.empty()) return {};
  unsigned char ozet[EVP_MAX_MD_SIZE];
  unsigned int uzunluk = 0;
  if (EVP_Digest(metin.data(), metin.size(), ozet, &uzunluk, EVP_sha256(), nullptr) != 1) {
    ERR_clear_error();
    return {};
  }
  return hex(ozet, uzunluk);
}

temel::Belki<Bayt> NonceCoz(std::string_view metin) {
  return tamBaytCoz(metin, kNonceBayt, "protokol: nonce 32 bayt base64 olmalı");
}

temel::Belki<std::string> RelayHost(std::string_view adres) {
  const auto ilk = boost::urls::parse_uri_reference(adres);
  if (!ilk) {
    return temel::Sarf(temel::Hata(ilk.error().message()), "protokol: relay adresi çözülemedi");
  }
  std::string host = hostAl(*ilk);
  if (host.empty()) {
    // A bare host name (with or without port) has no authority: read it as one.
    std::string ikinciMetin = "wss://";
    ikinciMetin.append(adres);
    if (const auto ikinci = boost::urls::parse_uri_reference(ikinciMetin)) host = hostAl(*ikinci);
  }
  if (host.empty()) return temel::Hatali(std::string("protokol: relay adresi host içermiyor"));
  return host;
}

Bayt MeydanMesaji(std::span<const std::uint8_t> nonce, std::string_view host, std::string_view zaman) {
  // Sized once and filled in place: GCC 12 misreads vector::insert after
  // reserve as an overflow (-Wstringop-overflow, GCC bug 106199).
  Bayt m(kMeydanEtiketi.size() + 3 + nonce.size() + host.size() + zaman.size());
  auto yer = std::copy(kMeydanEtiketi.begin(), kMeydanEtiketi.end(), m.begin());
  *yer++ = 0;
  yer = std::copy(nonce.begin(), nonce.end(), yer);
  *yer++ = 0;
  yer = std::copy(host.begin(), host.end(), yer);
  *yer++ = 0;
  std::copy(zaman.begin(), zaman.end(), yer);
  return m;
}

temel::Belki<std::string> Imzala(std::span<const std::uint8_t> ozel, std::span<const std::uint8_t> mesaj) {
  if (ozel.size() != kOzelBayt) return temel::Hatali(std::string("protokol: özel anahtar 64 bayt olmalı"));
  const PkeyPtr k = ed25519Ozel(ozel.data());
  const MdCtxPtr ctx(EVP_MD_CTX_new());
  std::array<std::uint8_t, kImzaBayt> imza;
  std::size_t uzunluk = imza.size();
  if (!k || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) != 1 ||
      EVP_DigestSign(ctx.get(), imza.data(), &uzunluk, mesaj.data(), mesaj.size()) != 1 ||
      uzunluk != kImzaBayt) {
    return temel::Sarf(temel::Hata(opensslHatasi()), "protokol: imzalanamadı");
  }
  return Base64Kodla(imza);
}

}  // namespace protokol
