// Ed25519 keys, base64, fingerprints, digests and the signed challenge text.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "temel/hata.h"

namespace protokol {

using Bayt = std::vector<std::uint8_t>;

// Standard base64 with padding.
std::string Base64Kodla(std::span<const std::uint8_t> veri);
// Requires padding, skips CR and LF anywhere, refuses any other character
// outside the alphabet; non-zero trailing bits are accepted.
temel::Belki<Bayt> Base64Coz(std::string_view metin);

struct AnahtarCifti {
  Bayt Genel;  // 32 bytes
  Bayt Ozel;   // 64 bytes: seed then public key
};

AnahtarCifti AnahtarCiftiTohumdan(std::span<const std::uint8_t, 32> tohum);
temel::Belki<AnahtarCifti> AnahtarCiftiUret();
std::string PubkeyKodla(std::span<const std::uint8_t> genel);
temel::Belki<Bayt> PubkeyCoz(std::string_view metin);
// 8 lower-case hex characters of the first 4 bytes, or empty for a bad key.
std::string ParmakIzi(std::string_view pubkey);
// SHA-256 of the exact bytes as 64 lower-case hex characters; empty for empty.
std::string AnahtarOzeti(std::string_view metin);
temel::Belki<Bayt> NonceCoz(std::string_view metin);
// The relay's host name, lower-cased, without port or IPv6 brackets.
temel::Belki<std::string> RelayHost(std::string_view adres);
// label, 0, nonce, 0, host, 0, time stamp.
Bayt MeydanMesaji(std::span<const std::uint8_t> nonce, std::string_view host, std::string_view zaman);
// The Ed25519 signature of `mesaj` in standard base64.
temel::Belki<std::string> Imzala(std::span<const std::uint8_t> ozel, std::span<const std::uint8_t> mesaj);

}  // namespace protokol
