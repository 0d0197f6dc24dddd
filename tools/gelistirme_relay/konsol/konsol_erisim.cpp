#include "gelistirme_relay/konsol/konsol_erisim.h"

#include <array>
#include <optional>

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace gelistirme {

namespace {

constexpr std::size_t kAnahtarBaytlari = 32;
constexpr std::size_t kCerezBaytlari = 4;

std::string_view kirp(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::array<unsigned char, SHA256_DIGEST_LENGTH> ozet(std::string_view s) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> o{};
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), o.data());
  return o;
}

}  // namespace

temel::Belki<KonsolErisim> KonsolErisim::Yeni() {
  std::array<unsigned char, kAnahtarBaytlari + kCerezBaytlari> ham{};
  if (RAND_bytes(ham.data(), static_cast<int>(ham.size())) != 1) return temel::Hatali(std::string("konsol: anahtar üretilemedi"));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string anahtar, cerez(kKonsolCereziOneki);
  for (std::size_t i = 0; i < ham.size(); ++i) {
    std::string& s = i < kAnahtarBaytlari ? anahtar : cerez;
    s.push_back(kHex[ham[i] >> 4]);
    s.push_back(kHex[ham[i] & 0xf]);
  }
  return KonsolErisim(std::move(anahtar), std::move(cerez));
}

// Digests of equal length, compared with CRYPTO_memcmp: neither the content
// nor the length of a guess changes the time the comparison takes.
bool KonsolErisim::esit(std::string_view aday) const {
  const auto a = ozet(aday);
  const auto b = ozet(anahtar_);
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Yetki KonsolErisim::Denetle(const HttpIstegi& istek, AnahtarYeri* yer) const {
  std::optional<std::string> aday = SorguDegeri(istek.Hedef, kKonsolParametresi);
  AnahtarYeri nereden = AnahtarYeri::Adres;
  if (!aday) {
    aday = CerezDegeri(istek, cerezAdi_);
    nereden = AnahtarYeri::Cerez;
  }
  if (yer) *yer = aday ? nereden : AnahtarYeri::Yok;
  if (!aday) return Yetki::Yok;
  return esit(*aday) ? Yetki::Var : Yetki::Yanlis;
}

Yetki KonsolErisim::CanliDenetle(const HttpIstegi& istek) const {
  const Yetki y = Denetle(istek);
  if (y != Yetki::Var) return y;
  // Browsers always send Origin with a WebSocket handshake; other clients may not.
  auto origin = istek.Basliklar.find("origin");
  if (origin == istek.Basliklar.end()) return Yetki::Var;
  auto host = istek.Basliklar.find("host");
  if (host == istek.Basliklar.end() || origin->second != "https://" + host->second) return Yetki::Yanlis;
  return Yetki::Var;
}

std::string_view HedefYolu(std::string_view hedef) {
  const auto soru = hedef.find('?');
  return soru == std::string_view::npos ? hedef : hedef.substr(0, soru);
}

std::optional<std::string> SorguDegeri(std::string_view hedef, std::string_view ad) {
  const auto soru = hedef.find('?');
  if (soru == std::string_view::npos) return std::nullopt;
  std::string_view sorgu = hedef.substr(soru + 1);
  if (const auto diyez = sorgu.find('#'); diyez != std::string_view::npos) sorgu = sorgu.substr(0, diyez);
  while (!sorgu.empty()) {
    const auto amp = sorgu.find('&');
    std::string_view parca = sorgu.substr(0, amp);
    sorgu = amp == std::string_view::npos ? std::string_view{} : sorgu.substr(amp + 1);
    const auto esittir = parca.find('=');
    if (parca.substr(0, esittir) != ad) continue;
    return std::string(esittir == std::string_view::npos ? std::string_view{} : parca.substr(esittir + 1));
  }
  return std::nullopt;
}

std::optional<std::string> CerezDegeri(const HttpIstegi& istek, std::string_view ad) {
  auto [bas, son] = istek.Basliklar.equal_range("cookie");
  for (auto it = bas; it != son; ++it) {
    std::string_view kalan = it->second;
    while (!kalan.empty()) {
      const auto nokta = kalan.find(';');
      std::string_view parca = kirp(kalan.substr(0, nokta));
      kalan = nokta == std::string_view::npos ? std::string_view{} : kalan.substr(nokta + 1);
      const auto esittir = parca.find('=');
      if (esittir == std::string_view::npos || kirp(parca.substr(0, esittir)) != ad) continue;
      return std::string(kirp(parca.substr(esittir + 1)));
    }
  }
  return std::nullopt;
}

}  // namespace gelistirme
