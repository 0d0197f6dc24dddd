// What the development relay remembers per device key during one run: the
// access code and the nickname. Safe to use from any thread.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace gelistirme {

// The outcome of a nickname request, as the relay answers it.
struct TakmaAdCevabi {
  bool Ok = false;
  std::string TakmaAd;  // the nickname now registered (normalised), or empty
  std::string Neden;    // "dolu" or "gecersiz" when refused
};

class KayitDefteri {
 public:
  KayitDefteri() = default;
  KayitDefteri(const KayitDefteri&) = delete;
  KayitDefteri& operator=(const KayitDefteri&) = delete;

  // The key's six-digit code: the same one every time for a key, a fresh
  // one (unused by other keys) for a new key.
  std::string Kod(const std::string& pubkey);
  // The key's nickname, or empty.
  std::string TakmaAd(const std::string& pubkey) const;
  // Sets (normalised) or, for an empty wish, deletes the key's nickname.
  TakmaAdCevabi TakmaAdIste(const std::string& pubkey, std::string_view istenen);

 private:
  mutable std::mutex kilit_;
  std::map<std::string, std::string> kodlar_;      // pubkey → code
  std::map<std::string, std::string> kodSahibi_;   // code → pubkey
  std::map<std::string, std::string> takmaAdlar_;  // pubkey → nickname
  std::map<std::string, std::string> adSahibi_;    // nickname → pubkey
};

}  // namespace gelistirme
