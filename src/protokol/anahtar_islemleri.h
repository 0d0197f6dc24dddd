// Ed25519 keys, base64, fingerprints, digests and the signed challenge text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "temel/hata.h"

namespace protokol {

using Bayt = std::vector<std::uint8_t>;

// An Ed25519 signature's length in bytes.
inline constexpr std::size_t kImzaBayt = 64;

// Base64 is our own, table-driven code: the decoding rules here (padding
// required, CR and LF skipped anywhere, any other foreign character refused,
// non-zero trailing bits accepted) are not OpenSSL's. EVP_DecodeBlock trims
// white space only at the ends, refuses line breaks inside and counts padding
// as data bytes; EVP_DecodeUpdate also skips tabs and spaces. A 12 MiB image
// text is validated for every screenshot result, so the check runs 64 bytes a
// step with vector compares and never allocates.

// Standard base64 with padding.
std::string Base64Kodla(std::span<const std::uint8_t> veri);
// Requires padding, skips CR and LF anywhere, refuses any other character
// outside the alphabet; non-zero trailing bits are accepted.
temel::Belki<Bayt> Base64Coz(std::string_view metin);
// Whether Base64Coz would accept the text, without decoding or allocating.
bool Base64Gecerli(std::string_view metin);

// The private half is wiped when the record ends. Without a move constructor
// a move copies, and each copy wipes its own buffer in turn.
struct AnahtarCifti {
  Bayt Genel;  // 32 bytes
  Bayt Ozel;   // 64 bytes: seed then public key
  ~AnahtarCifti();
};

// The key pair of a 32-byte seed (RFC 8032); both halves empty only when
// OpenSSL cannot allocate. The private key is made at its final size, so no
// block holding the seed is given back unwiped.
AnahtarCifti AnahtarCiftiTohumdan(std::span<const std::uint8_t, 32> tohum);
// A fresh key pair from the system's secure random source.
temel::Belki<AnahtarCifti> AnahtarCiftiUret();
// The 32 bytes in standard base64 (44 characters).
std::string PubkeyKodla(std::span<const std::uint8_t> genel);
// Exactly 32 bytes of base64, else "protokol: pubkey 32 bayt base64 olmalı".
temel::Belki<Bayt> PubkeyCoz(std::string_view metin);
// 8 lower-case hex characters of the first 4 bytes, or empty for a bad key.
std::string ParmakIzi(std::string_view pubkey);
// SHA-256 of the exact bytes as 64 lower-case hex characters; empty for empty.
std::string AnahtarOzeti(std::string_view metin);
// Exactly 32 bytes of base64, else "protokol: nonce 32 bayt base64 olmalı".
temel::Belki<Bayt> NonceCoz(std::string_view metin);
// The relay's host name, lower-cased, without port or IPv6 brackets.
temel::Belki<std::string> RelayHost(std::string_view adres);
// label, 0, nonce, 0, host, 0, time stamp.
Bayt MeydanMesaji(std::span<const std::uint8_t> nonce, std::string_view host, std::string_view zaman);
// The Ed25519 signature of `mesaj` in standard base64. The key is seed then
// public half; the signature is computed from the seed alone (OpenSSL derives
// the public half), so it is the canonical signature for that seed.
temel::Belki<std::string> Imzala(std::span<const std::uint8_t> ozel, std::span<const std::uint8_t> mesaj);

}  // namespace protokol
