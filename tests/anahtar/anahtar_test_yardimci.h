// Independent checks of key material with OpenSSL, so the key store's tests do
// not trust the code they test.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testler {

using Baytlar = std::vector<std::uint8_t>;

// Strict standard base64 to bytes; nullopt when it is not that.
inline std::optional<Baytlar> Base64Ac(const std::string& metin) {
  if (metin.empty() || metin.size() % 4 != 0) return std::nullopt;
  Baytlar cikti(metin.size() / 4 * 3);
  const int n = EVP_DecodeBlock(cikti.data(), reinterpret_cast<const unsigned char*>(metin.data()),
                                static_cast<int>(metin.size()));
  if (n < 0) return std::nullopt;
  std::size_t dolgu = 0;
  if (metin.ends_with("==")) {
    dolgu = 2;
  } else if (metin.ends_with("=")) {
    dolgu = 1;
  }
  cikti.resize(static_cast<std::size_t>(n) - dolgu);
  return cikti;
}

inline std::string Base64Yap(const Baytlar& veri) {
  std::string cikti(4 * ((veri.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(cikti.data()), veri.data(),
                                static_cast<int>(veri.size()));
  cikti.resize(static_cast<std::size_t>(n));
  return cikti;
}

// The Ed25519 public key that belongs to a 32-byte seed.
inline Baytlar TohumdanGenel(const std::uint8_t* tohum) {
  EVP_PKEY* k = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, tohum, 32);
  Baytlar genel(32);
  std::size_t boy = genel.size();
  EVP_PKEY_get_raw_public_key(k, genel.data(), &boy);
  EVP_PKEY_free(k);
  return genel;
}

// True when `imza` (raw bytes) is a valid Ed25519 signature of `mesaj` by `genel`.
inline bool ImzaDogru(const std::uint8_t* genel, const Baytlar& mesaj, const Baytlar& imza) {
  EVP_PKEY* k = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, genel, 32);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool dogru = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, k) == 1 &&
                     EVP_DigestVerify(ctx, imza.data(), imza.size(), mesaj.data(), mesaj.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(k);
  return dogru;
}

// SHA-256 as 64 lower-case hex digits.
inline std::string Sha256Hex(const std::string& metin) {
  unsigned char ozet[EVP_MAX_MD_SIZE];
  unsigned int boy = 0;
  EVP_Digest(metin.data(), metin.size(), ozet, &boy, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (unsigned int i = 0; i < boy; ++i) {
    s.push_back(kHex[ozet[i] >> 4]);
    s.push_back(kHex[ozet[i] & 0xf]);
  }
  return s;
}

}  // namespace testler
