// The field rules of every message, each tested in its fixed order so that a
// caller always sees the first broken rule.
#include <array>
#include <cstdint>

#include "protokol/alan_kurallari.h"
#include "protokol/anahtar_islemleri.h"
#include "protokol/komut_katalogu.h"
#include "protokol/mesaj.h"
#include "protokol/metin_kurallari.h"
#include "temel/tirnak.h"

namespace protokol {

namespace {

constexpr std::size_t kIdEnCok = 64;
constexpr std::size_t kAdEnCok = 64;
constexpr std::size_t kSurumEnCok = 32;
constexpr std::size_t kZamanEnCok = 40;
constexpr std::size_t kUrlEnCok = 256;
constexpr std::size_t kIstekMetniEnCok = 1000;
constexpr std::int64_t kZamanAsimiEnAz = 1;
constexpr std::int64_t kZamanAsimiEnCok = 600;
constexpr std::size_t kTakmaAdMetniEnCok = 64;
constexpr std::size_t kHataEnCok = 120;
constexpr std::size_t kOzetEnCok = 500;
constexpr std::size_t kAlanEnCok = 32;
constexpr std::int64_t kEkranEnCok = 16;
constexpr std::size_t kVeriB64EnCok = 12 * 1024 * 1024;
constexpr std::size_t kKisaltma = 32;
constexpr std::size_t kPlatformKisaltma = 16;

constexpr std::array<std::string_view, 6> kayitHataNedenleri = {"dolu",     "imza",     "cakisma",
                                                                "gecersiz", "guncelle", "zaten_bagli"};
constexpr std::array<std::string_view, 4> kararRetNedenleri = {"kilitli", "kullanici", "zaman_asimi",
                                                               "gosterilemedi"};
constexpr std::array<std::string_view, 5> kapatNedenleri = {"ajan", "bakim", "tamam", "kullanici", "sahip_kayip"};
constexpr std::array<std::string_view, 2> takmaAdRetNedenleri = {"dolu", "gecersiz"};

template <std::size_t N>
bool listede(const std::array<std::string_view, N>& liste, std::string_view s) {
  for (const auto& k : liste) {
    if (k == s) return true;
  }
  return false;
}

std::unexpected<temel::Hata> nedenGecersiz(std::string_view neden) {
  return temel::Hataf("neden geçersiz: {}", temel::Tirnakla(kisalt(neden, kKisaltma)));
}

std::unexpected<temel::Hata> hata(std::string_view metin) { return temel::Hatali(std::string(metin)); }

}  // namespace

temel::Belki<> Kayit::Dogrula() const {
  if (Proto < 1) return temel::Hataf("proto geçersiz: {}", Proto);
  if (auto r = PubkeyCoz(Pubkey); !r) return temel::Hatali(std::move(r).error());
  if (!PlatformGecerli(Platform)) {
    return temel::Hataf("platform geçersiz: {}", temel::Tirnakla(kisalt(Platform, kPlatformKisaltma)));
  }
  DENE_V(metinSinir("ad", Ad, kAdEnCok, false));
  DENE_V(metinSinir("surum", Surum, kSurumEnCok, false));
  if (Yetenekler) {
    if (Yetenekler->size() > tumKomutlar.size()) return temel::Hataf("yetenekler fazla: {}", Yetenekler->size());
    std::uint32_t gorulen = 0;
    for (const auto& y : *Yetenekler) {
      const int sira = KomutSirasi(y);
      if (sira < 0) return temel::Hataf("yetenek bilinmiyor: {}", temel::Tirnakla(kisalt(y, kKisaltma)));
      const std::uint32_t bit = std::uint32_t{1} << sira;
      if (gorulen & bit) return temel::Hataf("yetenek tekrar: {}", temel::Tirnakla(y));
      gorulen |= bit;
    }
  }
  if (!AnahtarOzetiGecerli(AnahtarOzeti)) return hata("anahtar_ozeti 64 hex ya da boş olmalı");
  return {};
}

temel::Belki<> Meydan::Dogrula() const {
  if (auto r = NonceCoz(Nonce); !r) return temel::Hatali(std::move(r).error());
  if (Zaman.empty() || Zaman.size() > kZamanEnCok) return hata("zaman geçersiz");
  return {};
}

temel::Belki<> Imza::Dogrula() const {
  const auto b = Base64Coz(Imza);
  if (!b || b->size() != kImzaBayt) return hata("imza 64 bayt base64 olmalı");
  return {};
}

temel::Belki<> KayitOk::Dogrula() const {
  if (!KodGecerli(Kod)) return hata("kod 6 hane olmalı");
  if (!TakmaAd.empty() && !TakmaAdGecerli(TakmaAd)) return hata("takma_ad normalize biçimde değil");
  return {};
}

temel::Belki<> KayitHata::Dogrula() const {
  if (!listede(kayitHataNedenleri, Neden)) return nedenGecersiz(Neden);
  if (!URL.empty()) {
    if (Neden != "guncelle") return hata("url yalnız guncelle ile");
    if (URL.size() > kUrlEnCok || !URL.starts_with("https://")) return hata("url https ve kısa olmalı");
  }
  return {};
}

temel::Belki<> Istek::Dogrula() const {
  DENE_V(idSinir("oturum_id", OturumID, kIdEnCok));
  if (Metin.empty()) return hata("metin boş");
  DENE_V(metinSinir("metin", Metin, kIstekMetniEnCok, true));
  DENE_V(KomutListesiDogrula(Komutlar));
  if (ZamanAsimiSn < kZamanAsimiEnAz || ZamanAsimiSn > kZamanAsimiEnCok) {
    return temel::Hataf("zaman_asimi_sn aralık dışı: {}", ZamanAsimiSn);
  }
  return {};
}

temel::Belki<> Karar::Dogrula() const {
  DENE_V(idSinir("oturum_id", OturumID, kIdEnCok));
  if (Onay) {
    if (!Neden.empty()) return hata("onay=true iken neden boş olmalı");
  } else if (!listede(kararRetNedenleri, Neden)) {
    return nedenGecersiz(Neden);
  }
  return {};
}

temel::Belki<> Komut::Dogrula() const {
  DENE_V(idSinir("oturum_id", OturumID, kIdEnCok));
  DENE_V(idSinir("komut_id", KomutID, kIdEnCok));
  return KomutParametreDogrula(Komut, Parametreler);
}

temel::Belki<> Sonuc::Dogrula() const {
  DENE_V(idSinir("oturum_id", OturumID, kIdEnCok));
  DENE_V(idSinir("komut_id", KomutID, kIdEnCok));
  if (!Ok && Hata.empty()) return hata("ok=false iken hata boş olamaz");
  DENE_V(metinSinir("hata", Hata, kHataEnCok, false));
  DENE_V(metinSinir("ozet", Ozet, kOzetEnCok, false));
  if (Alanlar.size() > kAlanEnCok) return hata("alanlar fazla");
  if (EkranNo < 0 || EkranNo > kEkranEnCok || EkranSayisi < 0 || EkranSayisi > kEkranEnCok) {
    return hata("ekran_no/ekran_sayisi aralık dışı");
  }
  if ((EkranNo == 0) != (EkranSayisi == 0) || EkranNo > EkranSayisi) {
    return hata("ekran_no ile ekran_sayisi tutarsız");
  }
  if (!VeriB64.empty()) {
    if (EkranSayisi == 0) return hata("veri_b64 yalnız ekran görüntüsüyle");
    if (VeriB64.size() > kVeriB64EnCok) return hata("veri_b64 çok büyük");
    if (!Base64Gecerli(VeriB64)) return hata("veri_b64 std base64 değil");
  }
  return {};
}

temel::Belki<> Kapat::Dogrula() const {
  DENE_V(idSinir("oturum_id", OturumID, kIdEnCok));
  if (!listede(kapatNedenleri, Neden)) return nedenGecersiz(Neden);
  return {};
}

temel::Belki<> TakmaAd::Dogrula() const { return metinSinir("takma_ad", TakmaAd, kTakmaAdMetniEnCok, false); }

temel::Belki<> TakmaAdSonuc::Dogrula() const {
  if (!TakmaAd.empty() && !TakmaAdGecerli(TakmaAd)) return hata("takma_ad normalize biçimde değil");
  if (Ok) {
    if (!Neden.empty()) return hata("ok=true iken neden boş olmalı");
  } else if (!listede(takmaAdRetNedenleri, Neden)) {
    return nedenGecersiz(Neden);
  }
  return {};
}

}  // namespace protokol
