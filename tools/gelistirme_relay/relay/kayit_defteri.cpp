#include "gelistirme_relay/relay/kayit_defteri.h"

#include <algorithm>
#include <cstdint>

#include <openssl/rand.h>

#include <fmt/format.h>

#include "protokol/metin_kurallari.h"

namespace gelistirme {

namespace {

constexpr std::uint32_t kKodAraligi = 1'000'000;

// A uniformly drawn six-digit code from the CSPRNG (codes must not be guessable).
std::string rastgeleKod() {
  constexpr std::uint32_t kSinir = UINT32_MAX - UINT32_MAX % kKodAraligi;
  for (;;) {
    std::uint32_t n = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&n), sizeof n) != 1) continue;
    if (n < kSinir) return fmt::format("{:06d}", n % kKodAraligi);
  }
}

}  // namespace

std::string KayitDefteri::Kod(const std::string& pubkey) {
  std::lock_guard k(kilit_);
  if (auto it = kodlar_.find(pubkey); it != kodlar_.end()) return it->second;
  // Codes are few next to a million, so a free one comes at the first draw
  // or so; the bound keeps a full registry from spinning under the lock.
  for (int i = 0; i < kKodDenemesi; ++i) {
    std::string kod = rastgeleKod();
    if (kodSahibi_.contains(kod)) continue;
    kodlar_[pubkey] = kod;
    kodSahibi_[kod] = pubkey;
    gitti(pubkey);  // remembered as a key without a connection until it registers
    return kod;
  }
  return {};
}

void KayitDefteri::gitti(const std::string& pubkey) {
  gidenler_.push_back(pubkey);
  while (gidenler_.size() > kEnCokGiden) {
    const std::string eski = std::move(gidenler_.front());
    gidenler_.pop_front();
    unut(eski);
  }
}

void KayitDefteri::unut(const std::string& pubkey) {
  if (auto it = kodlar_.find(pubkey); it != kodlar_.end()) {
    kodSahibi_.erase(it->second);
    kodlar_.erase(it);
  }
  if (auto it = takmaAdlar_.find(pubkey); it != takmaAdlar_.end()) {
    adSahibi_.erase(it->second);
    takmaAdlar_.erase(it);
  }
}

void KayitDefteri::Baglandi(const std::string& pubkey) {
  std::lock_guard k(kilit_);
  if (++baglantilar_[pubkey] == 1) std::erase(gidenler_, pubkey);
}

void KayitDefteri::Ayrildi(const std::string& pubkey) {
  std::lock_guard k(kilit_);
  auto it = baglantilar_.find(pubkey);
  if (it == baglantilar_.end()) return;
  if (--it->second > 0) return;
  baglantilar_.erase(it);
  gitti(pubkey);
}

std::size_t KayitDefteri::AnahtarSayisi() const {
  std::lock_guard k(kilit_);
  return kodlar_.size();
}

std::string KayitDefteri::TakmaAd(const std::string& pubkey) const {
  std::lock_guard k(kilit_);
  auto it = takmaAdlar_.find(pubkey);
  return it == takmaAdlar_.end() ? std::string() : it->second;
}

TakmaAdCevabi KayitDefteri::TakmaAdIste(const std::string& pubkey, std::string_view istenen) {
  auto normal = protokol::TakmaAdNormalize(istenen);
  std::lock_guard k(kilit_);
  auto mevcut = takmaAdlar_.find(pubkey);
  std::string simdiki = mevcut == takmaAdlar_.end() ? std::string() : mevcut->second;
  if (!normal) return {false, simdiki, "gecersiz"};
  // A nickname that reads like an access code would let one device answer
  // for another's code.
  if (protokol::KodGecerli(*normal)) return {false, simdiki, kodSahibi_.contains(*normal) ? "dolu" : "gecersiz"};
  if (auto sahip = adSahibi_.find(*normal); sahip != adSahibi_.end() && sahip->second != pubkey)
    return {false, simdiki, "dolu"};
  if (!simdiki.empty()) adSahibi_.erase(simdiki);
  if (normal->empty()) {
    takmaAdlar_.erase(pubkey);
    return {true, "", ""};
  }
  takmaAdlar_[pubkey] = *normal;
  adSahibi_[*normal] = pubkey;
  return {true, *normal, ""};
}

}  // namespace gelistirme
