// The device's Ed25519 key pair, kept in the key directory, and the optional
// installation key stored beside it. A record never changes once made:
// renewing the key makes a new one and holders swap their reference.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "temel/hata.h"

namespace anahtar {

class Anahtarlik;
using AnahtarlikPtr = std::shared_ptr<const Anahtarlik>;

// Loads the key pair from `dizin` (created 0700 with its parents), or makes
// one when there is no key file yet. A damaged key file is an error.
temel::Belki<AnahtarlikPtr> Yukle(const std::string& dizin);
// Makes a new key pair and stores it over the old one (a new identity).
temel::Belki<AnahtarlikPtr> Yenile(const std::string& dizin);

class Anahtarlik {
 public:
  static constexpr std::size_t kGenelBoyu = 32;
  static constexpr std::size_t kOzelBoyu = 64;

  ~Anahtarlik();
  Anahtarlik(const Anahtarlik&) = delete;
  Anahtarlik& operator=(const Anahtarlik&) = delete;

  // The key directory holding the key files.
  const std::string Dizin;
  // The Ed25519 public key.
  const std::array<std::uint8_t, kGenelBoyu> Genel;

  // The public key in standard base64 (44 characters).
  std::string Pubkey() const;
  // The Ed25519 signature of `mesaj` in standard base64.
  temel::Belki<std::string> Imzala(std::span<const std::uint8_t> mesaj) const;
  // Stores the trimmed installation key and returns its digest; an empty key
  // removes the stored one and returns the empty digest.
  temel::Belki<std::string> KurulumAnahtariKaydet(std::string_view anahtar) const;
  // The digest of the stored installation key, empty when there is none.
  temel::Belki<std::string> KurulumAnahtariOzeti() const;

 private:
  Anahtarlik(std::string dizin, std::span<const std::uint8_t, kOzelBoyu> ozel);
  friend temel::Belki<AnahtarlikPtr> Yukle(const std::string& dizin);
  friend temel::Belki<AnahtarlikPtr> Yenile(const std::string& dizin);

  // Seed then public key; never leaves this record except as a signature.
  std::array<std::uint8_t, kOzelBoyu> ozel_;
};

}  // namespace anahtar
