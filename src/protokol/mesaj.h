// The thirteen wire messages. Each record validates itself (`Dogrula`) and
// names its type (`MesajTipi`); the codec packs and unpacks them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protokol/json.h"
#include "temel/hata.h"

namespace protokol {

// A list on the wire; an absent list is written as null.
using Liste = std::optional<std::vector<std::string>>;

class Mesaj {
 public:
  virtual ~Mesaj() = default;
  // Nothing when the message obeys its field rules, else the first broken rule.
  virtual temel::Belki<> Dogrula() const = 0;
  // The value of `tip`.
  virtual std::string_view MesajTipi() const = 0;
};

using MesajPtr = std::unique_ptr<Mesaj>;

struct Kayit final : Mesaj {
  static constexpr std::string_view kTip = "kayit";
  std::int64_t Proto = 0;
  std::string Pubkey;
  std::string Platform;
  std::string Ad;
  std::string Surum;
  Liste Yetenekler;
  std::string AnahtarOzeti;
  bool UI = false;
  temel::Belki<> Dogrula() const override;
  std::string_view MesajTipi() const override { return kTip; }
};

struct Meydan final : Mesaj {
  static constexpr std::string_view kTip = "meydan";
  std::string Nonce;
  std::string Zaman;
  temel::Belki<> Dogrula() const override;
  std::string_view MesajTipi() const override { return kTip; }
};

struct Imza final : Mesaj {
  static constexpr std::string_view kTip = "imza";
  std::string Imza;
  temel::Belki<> Dogrula() const override;
  std::string_view MesajTipi() const override { return kTip; }
};

struct KayitOk final : Mesaj {
  static constexpr std::string_view kTip = "kayit_ok";
  std::string Kod;
  std::string TakmaAd;
  temel::Belki<> Dogrula() const override;
  std::string_view MesajTipi() const override { return kTip; }
};

struct KayitHata final : Mesaj {
  static constexpr std::string_view kTip = "kayit_hata";
  std::string Neden;
  std::string URL;
  temel::Belki<> Dogrula() const override;
  std::string_view MesajTipi() const override { return kTip; }
};

struct Istek final : Mesaj {
  static constexpr std::string_view kTip = "istek";
  std::string OturumID;
  std::string Metin;
  Liste Komutlar;
  std::int64_t ZamanAsimiSn = 0;
  temel::Belki<> Dogrula() const override;
  std::string_view MesajTipi() const override { return kTip; }
};

struct Karar final : Mesaj {
  static constexpr std::string_view kTip = "karar";
  std::string OturumID;
  bool Onay = false;
  std::string Neden;
  temel::Belki<> Dogrula() const override;
  std::string_view MesajTipi() const override { return kTip; }
};

struct Komut final : Mesaj {
  static constexpr std::string_view kTip = "komut";
  std::string OturumID;
  std::string KomutID;
  std::string Komut;
  json::Nesne Parametreler;
  temel::Belki<> Dogrula() const override;
  std::string_view MesajTipi() const override { return kTip; }
};

struct Sonuc final : Mesaj {
  static constexpr std::string_view kTip = "sonuc";
  std::string OturumID;
  std::string KomutID;
  bool Ok = false;
  std::string Hata;
  json::Nesne Alanlar;
  std::string Ozet;
  std::int64_t EkranNo = 0;
  std::int64_t EkranSayisi = 0;
  std::string VeriB64;
  temel::Belki<> Dogrula() const override;
  std::string_view MesajTipi() const override { return kTip; }
};

struct Kapat final : Mesaj {
  static constexpr std::string_view kTip = "kapat";
  std::string OturumID;
  std::string Neden;
  temel::Belki<> Dogrula() const override;
  std::string_view MesajTipi() const override { return kTip; }
};

struct TakmaAd final : Mesaj {
  static constexpr std::string_view kTip = "takma_ad";
  std::string TakmaAd;
  temel::Belki<> Dogrula() const override;
  std::string_view MesajTipi() const override { return kTip; }
};

struct TakmaAdSonuc final : Mesaj {
  static constexpr std::string_view kTip = "takma_ad_sonuc";
  bool Ok = false;
  std::string TakmaAd;
  std::string Neden;
  temel::Belki<> Dogrula() const override;
  std::string_view MesajTipi() const override { return kTip; }
};

struct KilitAc final : Mesaj {
  static constexpr std::string_view kTip = "kilit_ac";
  temel::Belki<> Dogrula() const override { return {}; }
  std::string_view MesajTipi() const override { return kTip; }
};

inline const temel::HataKimligi ErrBilinmeyenMesajTipi{"protokol: bilinmeyen mesaj tipi"};

// The bytes of one text frame: validated first, `tip` first, keys in their fixed order.
temel::Belki<std::string> Paketle(const Mesaj* mesaj);

// First stage of unpacking: only `tip` is read; `Ham` keeps the whole text.
struct Zarf {
  std::string Tip;
  std::string Ham;
  // Second stage: the typed, validated message.
  temel::Belki<MesajPtr> Mesaj() const;
};

temel::Belki<Zarf> ZarfCoz(std::string_view cerceve);
// ZarfCoz followed by Mesaj of the envelope.
temel::Belki<MesajPtr> Coz(std::string_view cerceve);

}  // namespace protokol
