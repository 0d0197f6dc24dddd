// The relay's side of the challenge: checking an agent's Ed25519 signature.
#pragma once

#include <cstdint>
#include <span>

namespace gelistirme {

// True when `imza` (64 bytes) is the Ed25519 signature of `mesaj` by the
// 32-byte public key `genel`.
bool ImzaDogru(std::span<const std::uint8_t> genel, std::span<const std::uint8_t> mesaj,
               std::span<const std::uint8_t> imza);

}  // namespace gelistirme
