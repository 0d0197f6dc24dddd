#include "ajan/secenekler.h"

#include <algorithm>
#include <array>
#include <variant>

#include <fmt/format.h>

#include "temel/tirnak.h"

namespace ajan {

namespace {

using MetinAlani = std::string Secenekler::*;
using BayrakAlani = bool Secenekler::*;
// A count whose value may be left out: then the option's default. A
// following argument is its value unless it is another option ("-kod"), so
// "-gecmis abc" and "-gecmis -3" are refused like "-gecmis=abc".
struct SayiAlani {
  int Secenekler::*alan;
  int varsayilan;
  int enCok;
};

struct Tanim {
  std::string_view ad;
  std::string_view yardim;
  std::variant<MetinAlani, BayrakAlani, SayiAlani> alan;
};

// In the order in which the options are defined.
const std::array<Tanim, 12> kTanimlar{{
    {"relay", "relay WSS adresi", &Secenekler::relay},
    {"kur", "cihazı kur (otomatik başlatma + kurulum anahtarı)", &Secenekler::kur},
    {"kod", "erişim kodunu konsola da bas", &Secenekler::kod},
    {"anahtar-dosya", "kurulum anahtarını bu dosyadan oku (komut satırı yerine)", &Secenekler::anahtarDosya},
    {"ic-ag-izin", "ag_tani yerel (RFC1918) adreslere erişebilsin", &Secenekler::icAgIzin},
    {"yeni-kod", "cihaz anahtarını yenile (yeni erişim kodu), sonra çalış", &Secenekler::yeniKod},
    {"surum", "sürümü yaz ve çık", &Secenekler::surum},
    {"otomatik-baslat", "--kur ile birlikte: oturum açılışında otomatik başlat (varsayılan kapalı)",
     &Secenekler::otomatikBaslat},
    {"takma-ad", "ID yerine söylenebilen takma ad (4-20 harf/rakam; Türkçe harf ASCII'ye çevrilir)",
     &Secenekler::takmaAd},
    {"takma-ad-sil", "kayıtlı takma adı sil", &Secenekler::takmaAdSil},
    {"kaldir", "kurulumu kaldır (kopya, menü ve otomatik başlatma kayıtları, simge; sorarak anahtar ve geçmiş)",
     &Secenekler::kaldir},
    {"gecmis", "son N oturumun geçmişini yaz ve çık", SayiAlani{&Secenekler::gecmis, 10, 100000}},
}};

const Tanim* bul(std::string_view ad) {
  for (const auto& t : kTanimlar) {
    if (t.ad == ad) return &t;
  }
  return nullptr;
}

// The words a flag's explicit value may be, as Go's strconv.ParseBool takes them.
temel::Belki<bool> bayrakDegeri(std::string_view deger, std::string_view ad) {
  for (std::string_view d : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (deger == d) return true;
  }
  for (std::string_view d : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (deger == d) return false;
  }
  return temel::Hataf("geçersiz değer {} (-{}): 1, 0, t, f, true veya false olmalı", temel::Tirnakla(deger),
                      ad);
}

bool secenekGibi(std::string_view s) {
  return s == "-" || (s.size() >= 2 && s[0] == '-' && !(s[1] >= '0' && s[1] <= '9'));
}

bool rakamlar(std::string_view s) {
  return !s.empty() && s.size() <= 9 && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

temel::Belki<int> sayiDegeri(std::string_view deger, std::string_view ad, const SayiAlani& sayi) {
  int n = 0;
  if (rakamlar(deger)) {
    for (char c : deger) n = n * 10 + (c - '0');
  }
  if (n < 1 || n > sayi.enCok) {
    return temel::Hataf("geçersiz değer {} (-{}): 1 ile {} arasında bir sayı olmalı", temel::Tirnakla(deger), ad,
                        sayi.enCok);
  }
  return n;
}

}  // namespace

temel::Belki<Secenekler> secenekleriAyristir(std::span<const std::string_view> argumanlar) {
  Secenekler s;
  for (std::size_t i = 0; i < argumanlar.size(); ++i) {
    const std::string_view arg = argumanlar[i];
    // A plain word or a lone "-" ends the options; so does "--", which is consumed.
    if (arg.size() < 2 || arg[0] != '-') break;
    std::string_view ad = arg.substr(1);
    if (ad[0] == '-') {
      ad.remove_prefix(1);
      if (ad.empty()) break;
    }
    if (ad[0] == '-' || ad[0] == '=') return temel::Hataf("geçersiz seçenek yazımı: {}", arg);

    std::string_view deger;
    const bool degerVar = ad.find('=') != std::string_view::npos;
    if (degerVar) {
      deger = ad.substr(ad.find('=') + 1);
      ad = ad.substr(0, ad.find('='));
    }

    const Tanim* t = bul(ad);
    if (t == nullptr) {
      if (ad == "h" || ad == "help") return temel::Hatali(ErrYardim);
      return temel::Hataf("tanımsız seçenek: -{}", ad);
    }
    if (const auto* alan = std::get_if<BayrakAlani>(&t->alan)) {
      s.*(*alan) = degerVar ? DENE(bayrakDegeri(deger, ad)) : true;
      continue;
    }
    if (const auto* sayi = std::get_if<SayiAlani>(&t->alan)) {
      if (!degerVar && i + 1 < argumanlar.size() && !secenekGibi(argumanlar[i + 1])) {
        deger = argumanlar[++i];
      } else if (!degerVar) {
        s.*(sayi->alan) = sayi->varsayilan;
        continue;
      }
      s.*(sayi->alan) = DENE(sayiDegeri(deger, ad, *sayi));
      continue;
    }
    if (!degerVar) {
      if (i + 1 == argumanlar.size()) return temel::Hataf("seçeneğin değeri eksik: -{}", ad);
      // The next argument is the value even when it begins with a dash.
      deger = argumanlar[++i];
    }
    s.*std::get<MetinAlani>(t->alan) = std::string(deger);
  }
  return s;
}

std::string kullanimMetni() {
  std::array<const Tanim*, kTanimlar.size()> sirali{};
  std::ranges::transform(kTanimlar, sirali.begin(), [](const Tanim& t) { return &t; });
  std::ranges::sort(sirali, {}, [](const Tanim* t) { return t->ad; });

  const Secenekler varsayilan;
  std::string metin = "Kullanım: uzak-destek [seçenekler]\n";
  for (const Tanim* t : sirali) {
    if (const auto* alan = std::get_if<MetinAlani>(&t->alan)) {
      fmt::format_to(std::back_inserter(metin), "  -{} metin\n    \t{}", t->ad, t->yardim);
      const std::string& v = varsayilan.*(*alan);
      if (!v.empty()) fmt::format_to(std::back_inserter(metin), " (varsayılan {})", temel::Tirnakla(v));
    } else if (const auto* sayi = std::get_if<SayiAlani>(&t->alan)) {
      fmt::format_to(std::back_inserter(metin), "  -{} [sayı]\n    \t{} (varsayılan {})", t->ad, t->yardim,
                     sayi->varsayilan);
    } else {
      fmt::format_to(std::back_inserter(metin), "  -{}\n    \t{}", t->ad, t->yardim);
    }
    metin += '\n';
  }
  return metin;
}

}  // namespace ajan
