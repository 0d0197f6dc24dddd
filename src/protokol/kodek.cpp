// The codec: records to frames and back. Each record's wire keys live in one
// table (key, member, omitted when empty) that both packing and unpacking walk,
// so the two directions cannot drift apart.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "protokol/json_okuyucu.h"
#include "protokol/json_yazici.h"
#include "protokol/mesaj.h"
#include "protokol/metin_kurallari.h"
#include "temel/tirnak.h"

namespace protokol {
namespace {

template <class K>
struct AlanTanimi {
  std::string_view anahtar;
  std::variant<std::string K::*, bool K::*, std::int64_t K::*, Liste K::*, json::Nesne K::*> uye;
  bool bosIseYazilmaz = false;  // omitted when empty
};

constexpr bool kAtlanir = true;

template <class K>
struct Tablo;

template <>
struct Tablo<Kayit> {
  using A = AlanTanimi<Kayit>;
  static constexpr std::array alanlar{
      A{"proto", &Kayit::Proto},       A{"pubkey", &Kayit::Pubkey},
      A{"platform", &Kayit::Platform}, A{"ad", &Kayit::Ad},
      A{"surum", &Kayit::Surum},       A{"yetenekler", &Kayit::Yetenekler},
      A{"anahtar_ozeti", &Kayit::AnahtarOzeti}, A{"ui", &Kayit::UI},
  };
};

template <>
struct Tablo<Meydan> {
  using A = AlanTanimi<Meydan>;
  static constexpr std::array alanlar{A{"nonce", &Meydan::Nonce}, A{"zaman", &Meydan::Zaman}};
};

template <>
struct Tablo<Imza> {
  using A = AlanTanimi<Imza>;
  static constexpr std::array alanlar{A{"imza", &Imza::Imza}};
};

template <>
struct Tablo<KayitOk> {
  using A = AlanTanimi<KayitOk>;
  static constexpr std::array alanlar{A{"kod", &KayitOk::Kod}, A{"takma_ad", &KayitOk::TakmaAd, kAtlanir}};
};

template <>
struct Tablo<KayitHata> {
  using A = AlanTanimi<KayitHata>;
  static constexpr std::array alanlar{A{"neden", &KayitHata::Neden}, A{"url", &KayitHata::URL, kAtlanir}};
};

template <>
struct Tablo<Istek> {
  using A = AlanTanimi<Istek>;
  static constexpr std::array alanlar{
      A{"oturum_id", &Istek::OturumID},
      A{"metin", &Istek::Metin},
      A{"komutlar", &Istek::Komutlar},
      A{"zaman_asimi_sn", &Istek::ZamanAsimiSn},
  };
};

template <>
struct Tablo<Karar> {
  using A = AlanTanimi<Karar>;
  static constexpr std::array alanlar{
      A{"oturum_id", &Karar::OturumID},
      A{"onay", &Karar::Onay},
      A{"neden", &Karar::Neden, kAtlanir},
  };
};

template <>
struct Tablo<Komut> {
  using A = AlanTanimi<Komut>;
  static constexpr std::array alanlar{
      A{"oturum_id", &Komut::OturumID},
      A{"komut_id", &Komut::KomutID},
      A{"komut", &Komut::Komut},
      A{"parametreler", &Komut::Parametreler, kAtlanir},
  };
};

template <>
struct Tablo<Sonuc> {
  using A = AlanTanimi<Sonuc>;
  static constexpr std::array alanlar{
      A{"oturum_id", &Sonuc::OturumID},
      A{"komut_id", &Sonuc::KomutID},
      A{"ok", &Sonuc::Ok},
      A{"hata", &Sonuc::Hata, kAtlanir},
      A{"alanlar", &Sonuc::Alanlar, kAtlanir},
      A{"ozet", &Sonuc::Ozet, kAtlanir},
      A{"ekran_no", &Sonuc::EkranNo, kAtlanir},
      A{"ekran_sayisi", &Sonuc::EkranSayisi, kAtlanir},
      A{"veri_b64", &Sonuc::VeriB64, kAtlanir},
  };
};

template <>
struct Tablo<Kapat> {
  using A = AlanTanimi<Kapat>;
  static constexpr std::array alanlar{A{"oturum_id", &Kapat::OturumID}, A{"neden", &Kapat::Neden}};
};

template <>
struct Tablo<TakmaAd> {
  using A = AlanTanimi<TakmaAd>;
  static constexpr std::array alanlar{A{"takma_ad", &TakmaAd::TakmaAd}};
};

template <>
struct Tablo<TakmaAdSonuc> {
  using A = AlanTanimi<TakmaAdSonuc>;
  static constexpr std::array alanlar{
      A{"ok", &TakmaAdSonuc::Ok},
      A{"takma_ad", &TakmaAdSonuc::TakmaAd},
      A{"neden", &TakmaAdSonuc::Neden, kAtlanir},
  };
};

template <>
struct Tablo<KilitAc> {
  static constexpr std::array<AlanTanimi<KilitAc>, 0> alanlar{};
};

// Bytes to reserve for the packed record: its texts unescaped plus room for
// keys and punctuation, so that a large text is copied once.
template <class K>
std::size_t tahminiBoyut(const K& k) {
  std::size_t n = 32;
  for (const auto& a : Tablo<K>::alanlar) {
    n += a.anahtar.size() + 8;
    std::visit(
        [&](auto uye) {
          using T = std::remove_cvref_t<decltype(k.*uye)>;
          if constexpr (std::is_same_v<T, std::string>) {
            n += (k.*uye).size();
          } else if constexpr (std::is_same_v<T, Liste>) {
            if (k.*uye) {
              for (const auto& s : *(k.*uye)) n += s.size() + 3;
            }
          } else if constexpr (std::is_same_v<T, json::Nesne>) {
            n += 64 * (k.*uye).size();
          } else {
            n += 20;
          }
        },
        a.uye);
  }
  return n;
}

// Appends `,"key":value` for every key the omission rule keeps.
template <class K>
temel::Belki<> govdeYaz(std::string& c, const K& k) {
  for (const auto& a : Tablo<K>::alanlar) {
    temel::Belki<> r = std::visit(
        [&](auto uye) -> temel::Belki<> {
          const auto& v = k.*uye;
          using T = std::remove_cvref_t<decltype(v)>;
          if (a.bosIseYazilmaz) {
            if constexpr (std::is_same_v<T, Liste>) {
              if (!v || v->empty()) return {};
            } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, json::Nesne>) {
              if (v.empty()) return {};
            } else if (v == T{}) {
              return {};
            }
          }
          c.append(",\"", 2).append(a.anahtar).append("\":", 2);
          if constexpr (std::is_same_v<T, std::string>) {
            json::MetinYaz(c, v);
          } else if constexpr (std::is_same_v<T, bool>) {
            v ? c.append("true", 4) : c.append("false", 5);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            json::TamSayiYaz(c, v);
          } else if constexpr (std::is_same_v<T, Liste>) {
            if (!v) {
              c.append("null", 4);
              return {};
            }
            c.push_back('[');
            for (std::size_t i = 0; i < v->size(); ++i) {
              if (i != 0) c.push_back(',');
              json::MetinYaz(c, (*v)[i]);
            }
            c.push_back(']');
          } else {
            c.push_back('{');
            bool ilk = true;
            for (const auto& [anahtar, deger] : v) {
              if (!ilk) c.push_back(',');
              ilk = false;
              json::MetinYaz(c, anahtar);
              c.push_back(':');
              DENE_V(json::DegerYaz(c, deger));
            }
            c.push_back('}');
          }
          return {};
        },
        a.uye);
    DENE_V(std::move(r));
  }
  return {};
}

template <class K>
temel::Belki<> paketle(const Mesaj& m, std::string& c) {
  const auto* k = dynamic_cast<const K*>(&m);
  if (k == nullptr) return temel::Hatali("kayıt türü tipine uymuyor");
  c.reserve(tahminiBoyut(*k));
  c.append("{\"tip\":", 7);
  json::MetinYaz(c, K::kTip);
  DENE_V(govdeYaz(c, *k));
  c.push_back('}');
  return {};
}

// The decoder's places for the keys of record k, and one spare place after them.
template <class K>
std::array<json::Alan, Tablo<K>::alanlar.size() + 1> yerler(K& k) {
  std::array<json::Alan, Tablo<K>::alanlar.size() + 1> alanlar;
  for (std::size_t i = 0; i < Tablo<K>::alanlar.size(); ++i) {
    const auto& a = Tablo<K>::alanlar[i];
    alanlar[i].anahtar = a.anahtar;
    std::visit([&](auto uye) { alanlar[i].yer = &(k.*uye); }, a.uye);
  }
  return alanlar;
}

temel::Belki<MesajPtr> dogrulanmis(MesajPtr m) {
  if (auto r = m->Dogrula(); !r) return temel::Sarf(std::move(r).error(), fmt::format("protokol: {}", m->MesajTipi()));
  return m;
}

// The second stage: the whole text into a fresh record, then its rules.
template <class K>
temel::Belki<MesajPtr> coz(std::string_view ham) {
  auto k = std::make_unique<K>();
  const auto alanlar = yerler(*k);
  if (auto r = json::NesneOku(ham, std::span(alanlar).first(alanlar.size() - 1), K::kTip); !r) {
    return temel::Sarf(std::move(r).error(), fmt::format("protokol: {} gövdesi çözülemedi", K::kTip));
  }
  return dogrulanmis(std::move(k));
}

// Both stages in one reading, with `tip` as one more key of the record. Only
// when that reading meets no fault and `tip` ends as this record's name does
// it give the answer (the two stages would build the very same record); else
// nothing, and the caller runs the two stages for their exact error.
template <class K>
std::optional<temel::Belki<MesajPtr>> tekGecis(std::string_view cerceve) {
  auto k = std::make_unique<K>();
  auto alanlar = yerler(*k);
  std::string tip;
  alanlar.back() = {"tip", &tip};
  if (!json::NesneOku(cerceve, alanlar, K::kTip) || tip != K::kTip) return std::nullopt;
  return dogrulanmis(std::move(k));
}

struct Tur {
  std::string_view tip;
  temel::Belki<> (*paketle)(const Mesaj&, std::string&);
  temel::Belki<MesajPtr> (*coz)(std::string_view);
  std::optional<temel::Belki<MesajPtr>> (*tekGecis)(std::string_view);
};

template <class K>
constexpr Tur tur() {
  return {K::kTip, &paketle<K>, &coz<K>, &tekGecis<K>};
}

constexpr std::array kTurler{
    tur<Kayit>(),  tur<Meydan>(), tur<Imza>(),  tur<KayitOk>(), tur<KayitHata>(),
    tur<Istek>(),  tur<Karar>(),  tur<Komut>(), tur<Sonuc>(),   tur<Kapat>(),
    tur<TakmaAd>(), tur<TakmaAdSonuc>(), tur<KilitAc>(),
};

// Type names compare exactly: "Istek" is not "istek".
const Tur* turBul(std::string_view tip) {
  for (const Tur& t : kTurler) {
    if (t.tip == tip) return &t;
  }
  return nullptr;
}

// The record named at the very start of a frame as both peers pack it,
// `{"tip":"name"`; null for any other start.
const Tur* bastakiTur(std::string_view cerceve) {
  constexpr std::string_view kBas = "{\"tip\":\"";
  if (!cerceve.starts_with(kBas)) return nullptr;
  const std::size_t son = cerceve.find('"', kBas.size());
  if (son == std::string_view::npos) return nullptr;
  return turBul(cerceve.substr(kBas.size(), son - kBas.size()));
}

// The first stage: only `tip`, from the whole text.
temel::Belki<std::string> tipOku(std::string_view cerceve) {
  std::string tip;
  const json::Alan alan{"tip", &tip};
  if (auto r = json::NesneOku(cerceve, {&alan, 1}, "zarf"); !r) {
    return temel::Sarf(std::move(r).error(), "protokol: zarf çözülemedi");
  }
  if (tip.empty()) return temel::Hatali("protokol: `tip` alanı boş");
  return tip;
}

// The second stage, on any text that holds the whole frame.
temel::Belki<MesajPtr> govdeCoz(std::string_view tip, std::string_view ham) {
  const Tur* t = turBul(tip);
  if (t == nullptr) {
    return temel::Hatali(temel::Hata::Sarili(
        fmt::format("{}: {}", ErrBilinmeyenMesajTipi.Metin(), temel::Tirnakla(kisalt(tip, 32))),
        temel::Hata(ErrBilinmeyenMesajTipi)));
  }
  return t->coz(ham);
}

}  // namespace

temel::Belki<std::string> Paketle(const Mesaj* mesaj) {
  if (mesaj == nullptr) return temel::Hatali("protokol: nil mesaj");
  const std::string_view tip = mesaj->MesajTipi();
  if (auto r = mesaj->Dogrula(); !r) {
    return temel::Sarf(std::move(r).error(), fmt::format("protokol: {} paketlenemedi", tip));
  }
  const Tur* t = turBul(tip);
  std::string cikti;
  temel::Belki<> r = t != nullptr ? t->paketle(*mesaj, cikti) : temel::Hatali("kayıt türü bilinmiyor");
  if (!r) return temel::Sarf(std::move(r).error(), fmt::format("protokol: {} paketlenemedi", tip));
  return cikti;
}

temel::Belki<Zarf> ZarfCoz(std::string_view cerceve) {
  std::string tip = DENE(tipOku(cerceve));
  return Zarf{std::move(tip), std::string(cerceve)};
}

temel::Belki<MesajPtr> Zarf::Mesaj() const { return govdeCoz(Tip, Ham); }

// The same as ZarfCoz followed by Mesaj, without copying the frame into Ham
// (the second stage reads the caller's bytes, which Ham would only repeat),
// and for a frame that starts with its `tip`, in one reading instead of two.
temel::Belki<MesajPtr> Coz(std::string_view cerceve) {
  if (const Tur* t = bastakiTur(cerceve)) {
    if (auto m = t->tekGecis(cerceve)) return std::move(*m);
  }
  const std::string tip = DENE(tipOku(cerceve));
  return govdeCoz(tip, cerceve);
}

}  // namespace protokol
