#include "anahtar/anahtarlik.h"

#include <openssl/crypto.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "anahtar/bosluk.h"
#include "anahtar/dosya.h"
#include "protokol/anahtar_islemleri.h"

namespace anahtar {

namespace {

constexpr mode_t kDizinModu = 0700;
constexpr std::string_view kAnahtarDosyasi = "anahtar";
constexpr std::string_view kKurulumDosyasi = "kurulum";

using OzelBaytlar = std::span<const std::uint8_t, Anahtarlik::kOzelBoyu>;

// The caller has checked the size.
OzelBaytlar OzelDilim(const protokol::Bayt& ozel) { return OzelBaytlar(ozel.data(), Anahtarlik::kOzelBoyu); }

std::array<std::uint8_t, Anahtarlik::kGenelBoyu> GenelYari(OzelBaytlar ozel) {
  std::array<std::uint8_t, Anahtarlik::kGenelBoyu> genel{};
  std::copy(ozel.begin() + Anahtarlik::kGenelBoyu, ozel.end(), genel.begin());
  return genel;
}

// Wipes a buffer that held key material when it goes out of scope.
template <class T>
class Silinecek {
 public:
  explicit Silinecek(T& kap) : kap_(kap) {}
  ~Silinecek() { OPENSSL_cleanse(kap_.data(), kap_.size()); }
  Silinecek(const Silinecek&) = delete;
  Silinecek& operator=(const Silinecek&) = delete;

 private:
  T& kap_;
};

temel::Belki<void> DizinHazirla(const std::string& dizin) {
  if (dizin.empty()) return temel::Hatali("anahtar: dizin boş");
  auto olustu = DizinOlustur(dizin, kDizinModu);
  if (!olustu) return temel::Sarf(std::move(olustu).error(), "anahtar: dizin oluşturulamadı");
  return {};
}

// File text to private key: base64 of exactly 64 bytes, white space around it allowed.
temel::Belki<protokol::Bayt> ozelCoz(std::string_view metin) {
  auto bayt = protokol::Base64Coz(BoslukKirp(metin));
  if (!bayt || bayt->size() != Anahtarlik::kOzelBoyu) {
    if (bayt) OPENSSL_cleanse(bayt->data(), bayt->size());
    return temel::Hatali("anahtar: özel anahtar biçimi bozuk");
  }
  return bayt;
}

// Private key to file text: 88 base64 characters, no line break.
std::string ozelKodla(std::span<const std::uint8_t> ozel) { return protokol::Base64Kodla(ozel); }

}  // namespace

Anahtarlik::Anahtarlik(std::string dizin, std::span<const std::uint8_t, kOzelBoyu> ozel)
    : Dizin(std::move(dizin)), Genel(GenelYari(ozel)) {
  std::copy(ozel.begin(), ozel.end(), ozel_.begin());
}

Anahtarlik::~Anahtarlik() { OPENSSL_cleanse(ozel_.data(), ozel_.size()); }

temel::Belki<AnahtarlikPtr> Yukle(const std::string& dizin) {
  DENE_V(DizinHazirla(dizin));
  auto metin = DosyaOku(YolBirlestir(dizin, kAnahtarDosyasi));
  if (!metin) {
    if (metin.error().Is(ErrDosyaYok)) return Yenile(dizin);
    return temel::Sarf(std::move(metin).error(), "anahtar: okunamadı");
  }
  Silinecek metniSil(*metin);
  protokol::Bayt ozel = DENE(ozelCoz(*metin));
  Silinecek ozeliSil(ozel);
  // The public half is taken as stored, not derived again from the seed.
  return AnahtarlikPtr(new Anahtarlik(dizin, OzelDilim(ozel)));
}

temel::Belki<AnahtarlikPtr> Yenile(const std::string& dizin) {
  DENE_V(DizinHazirla(dizin));
  protokol::AnahtarCifti cift = DENE(protokol::AnahtarCiftiUret());
  Silinecek ozeliSil(cift.Ozel);
  if (cift.Ozel.size() != Anahtarlik::kOzelBoyu) return temel::Hatali("anahtar: özel anahtar biçimi bozuk");
  std::string metin = ozelKodla(cift.Ozel);
  Silinecek metniSil(metin);
  DENE_V(yaz(YolBirlestir(dizin, kAnahtarDosyasi), metin));
  return AnahtarlikPtr(new Anahtarlik(dizin, OzelDilim(cift.Ozel)));
}

std::string Anahtarlik::Pubkey() const { return protokol::PubkeyKodla(Genel); }

temel::Belki<std::string> Anahtarlik::Imzala(std::span<const std::uint8_t> mesaj) const {
  return protokol::Imzala(ozel_, mesaj);
}

temel::Belki<std::string> Anahtarlik::KurulumAnahtariKaydet(std::string_view anahtar) const {
  const std::string_view kirpik = BoslukKirp(anahtar);
  const std::string yol = YolBirlestir(Dizin, kKurulumDosyasi);
  if (kirpik.empty()) {
    if (::unlink(yol.c_str()) != 0 && errno != ENOENT) {
      return temel::Sarf(SistemHatasi("remove", yol, errno), "anahtar: kurulum silinemedi");
    }
    return std::string();
  }
  DENE_V(yaz(yol, kirpik));
  return protokol::AnahtarOzeti(kirpik);
}

temel::Belki<std::string> Anahtarlik::KurulumAnahtariOzeti() const {
  auto metin = DosyaOku(YolBirlestir(Dizin, kKurulumDosyasi));
  if (!metin) {
    if (metin.error().Is(ErrDosyaYok)) return std::string();
    return temel::Sarf(std::move(metin).error(), "anahtar: kurulum okunamadı");
  }
  return protokol::AnahtarOzeti(BoslukKirp(*metin));
}

}  // namespace anahtar
