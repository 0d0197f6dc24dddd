// What the development relay remembers per device key during one run: the
// access code and the nickname. Safe to use from any thread.
#pragma once

#include <cstddef>
#include <deque>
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
  // one (unused by other keys) for a new key; empty when no free code was
  // found in a bounded number of draws (the relay is full).
  std::string Kod(const std::string& pubkey);
  // A connection of the key registered, or went. The codes and nicknames of
  // keys with no connection are remembered for the last kEnCokGiden of
  // them, so an agent that comes back keeps its code while the registry of
  // a long run stays bounded.
  void Baglandi(const std::string& pubkey);
  void Ayrildi(const std::string& pubkey);
  static constexpr std::size_t kEnCokGiden = 1024;
  static constexpr int kKodDenemesi = 64;
  // Keys remembered (connected or not).
  std::size_t AnahtarSayisi() const;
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
  std::map<std::string, int> baglantilar_;         // pubkey → registered connections
  std::deque<std::string> gidenler_;               // keys without a connection, oldest first

  void unut(const std::string& pubkey);  // with kilit_ held
  void gitti(const std::string& pubkey);  // with kilit_ held
};

}  // namespace gelistirme
