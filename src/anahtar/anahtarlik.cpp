#include "anahtar/anahtarlik.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "anahtar/bosluk.h"
#include "anahtar/dosya.h"
#include "anahtar/silme.h"
#include "anahtar/yol_denetimi.h"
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

constexpr mode_t kBaskalariYazar = S_IWGRP | S_IWOTH;

// The key directory must be ours and writable by us alone: whoever else can
// write in it can put in a key they know and take over the device's identity.
// Group or world write bits on our own directory are taken away.
temel::Belki<void> dizinGuvenli(const std::string& dizin) {
  Tanimlayici fd(::open(dizin.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.fd() < 0) return temel::Hatali(SistemHatasi("open", dizin, errno));
  return DizinDenetle(fd.fd(), dizin, kBaskalariYazar);
}

// A key file must be ours; one readable or writable by others is put back to 0600.
temel::Belki<void> anahtarDosyasiDenetimi(int fd, const struct stat& durum, const std::string& yol) {
  return DosyaDenetle(fd, durum, yol, kGizliDosyaModu);
}

temel::Belki<std::string> anahtarDosyasiOku(const std::string& yol) {
  return DosyaOku(yol, [&](int fd, const struct stat& durum) { return anahtarDosyasiDenetimi(fd, durum, yol); });
}

temel::Belki<void> DizinHazirla(const std::string& dizin) {
  if (dizin.empty()) return temel::Hatali("anahtar: dizin boş");
  auto olustu = DizinOlustur(dizin, kDizinModu);
  if (!olustu) return temel::Sarf(std::move(olustu).error(), "anahtar: dizin oluşturulamadı");
  if (auto guvenli = dizinGuvenli(dizin); !guvenli) {
    return temel::Sarf(std::move(guvenli).error(), "anahtar: dizin güvensiz");
  }
  return {};
}

// File text to private key: base64 of exactly 64 bytes, white space around
// it allowed, whose second half is the public key of its seed. A flipped bit
// that stays valid base64 would otherwise load and fail every registration.
temel::Belki<protokol::Bayt> ozelCoz(std::string_view metin) {
  auto bayt = protokol::Base64Coz(BoslukKirp(metin));
  if (!bayt) return temel::Hatali("anahtar: özel anahtar biçimi bozuk");
  Silinecek baytSil(*bayt);
  if (bayt->size() != Anahtarlik::kOzelBoyu) return temel::Hatali("anahtar: özel anahtar biçimi bozuk");
  const OzelBaytlar ozel = OzelDilim(*bayt);
  const protokol::AnahtarCifti tureyen = protokol::AnahtarCiftiTohumdan(ozel.first<Anahtarlik::kGenelBoyu>());
  if (tureyen.Genel.empty()) return temel::Hatali("anahtar: genel anahtar türetilemedi");
  if (!std::equal(tureyen.Genel.begin(), tureyen.Genel.end(), ozel.begin() + Anahtarlik::kGenelBoyu)) {
    return temel::Hatali("anahtar: özel anahtar biçimi bozuk");
  }
  return protokol::Bayt(ozel.begin(), ozel.end());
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
  auto metin = anahtarDosyasiOku(YolBirlestir(dizin, kAnahtarDosyasi));
  if (!metin) {
    if (metin.error().Is(ErrDosyaYok)) return Yenile(dizin);
    return temel::Sarf(std::move(metin).error(), "anahtar: okunamadı");
  }
  Silinecek metniSil(*metin);
  protokol::Bayt ozel = DENE(ozelCoz(*metin));
  Silinecek ozeliSil(ozel);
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
  auto metin = anahtarDosyasiOku(YolBirlestir(Dizin, kKurulumDosyasi));
  if (!metin) {
    if (metin.error().Is(ErrDosyaYok)) return std::string();
    return temel::Sarf(std::move(metin).error(), "anahtar: kurulum okunamadı");
  }
  return protokol::AnahtarOzeti(BoslukKirp(*metin));
}

}  // namespace anahtar
