#include "gecmis/gecmis_metni.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "anahtar/dosya.h"
#include "anahtar/yol_denetimi.h"
#include "gecmis/gecmis_dosyasi.h"
#include "gecmis/gecmis_yolu.h"
#include "gecmis/hata_cumleleri.h"
#include "protokol/komut_katalogu.h"
#include "protokol/json.h"
#include "protokol/json_okuyucu.h"
#include "protokol/json_yazici.h"
#include "temel/tirnak.h"
#include "temel/utf8.h"

namespace gecmis {

namespace {

namespace json = protokol::json;

struct Okunan {
  bool dizinYok = false;
  bool dosyaVar = false;
  std::string hata;              // why (part of) the history could not be read
  std::vector<std::string> icerik;  // the older file first
};

Okunan oku(const std::string& dizin) {
  Okunan o;
  anahtar::Tanimlayici dizinFd(::open(dizin.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dizinFd.fd() < 0) {
    if (errno == ENOENT) {
      o.dizinYok = true;
    } else {
      o.hata = anahtar::SistemHatasi("open", dizin, errno).Metin();
    }
    return o;
  }
  if (auto r = anahtar::DizinDenetle(dizinFd.fd(), dizin, 0); !r) {
    o.hata = r.error().Metin();
    return o;
  }
  for (std::string_view ad : {kTutulanDosyaAdi, kEskiDosyaAdi, kDosyaAdi}) {
    auto icerik = DosyaOku(dizinFd.fd(), dizin, ad);
    if (!icerik) {
      o.hata = icerik.error().Metin();
      continue;
    }
    if (!*icerik) continue;
    o.dosyaVar = true;
    o.icerik.push_back(std::move(**icerik));
  }
  return o;
}

const std::string* metin(const json::Nesne& n, std::string_view ad) {
  const auto it = n.find(ad);
  return it == n.end() ? nullptr : std::get_if<std::string>(&it->second.v);
}

std::optional<std::int64_t> sayi(const json::Nesne& n, std::string_view ad) {
  const auto it = n.find(ad);
  if (it == n.end()) return std::nullopt;
  if (const auto* d = std::get_if<double>(&it->second.v); d && *d >= -1e15 && *d <= 1e15) {
    return static_cast<std::int64_t>(*d);
  }
  return std::nullopt;
}

bool bayrak(const json::Nesne& n, std::string_view ad) {
  const auto it = n.find(ad);
  const bool* b = it == n.end() ? nullptr : std::get_if<bool>(&it->second.v);
  return b != nullptr && *b;
}

std::string metinYa(const json::Nesne& n, std::string_view ad) {
  const std::string* m = metin(n, ad);
  return m ? *m : std::string();
}

bool olayTuruBilinir(std::string_view tur) {
  return tur == "istek" || tur == "karar" || tur == "komut" || tur == "sonuc" || tur == "oturum_sonu" ||
         tur == "onaysiz_komutlar" || tur == "gosterilmeyen_istekler";
}

bool sayimMi(const json::Nesne& n) {
  const std::string tur = metinYa(n, "olay");
  return tur == "onaysiz_komutlar" || tur == "gosterilmeyen_istekler";
}

// A count that follows another of its kind joins it: one span, the sum.
bool sayimaKat(json::Nesne& onceki, const json::Nesne& yeni) {
  if (!sayimMi(onceki) || metinYa(onceki, "olay") != metinYa(yeni, "olay")) return false;
  onceki["sayi"] = static_cast<double>(sayi(onceki, "sayi").value_or(0) + sayi(yeni, "sayi").value_or(0));
  onceki["zaman"] = metinYa(yeni, "zaman");
  return true;
}

// One session as the history shows it: its request (when the file still
// holds it) and what followed, in the file's order.
struct Oturum {
  std::string kimlik;
  std::optional<json::Nesne> istek;
  std::vector<json::Nesne> olaylar;
  bool bitti = false;
  bool sayim = false;  // requests answered without a dialog, between sessions
};

// "2026-12-14T23:01:02.123+01:00" as "14.12.2026" and "23:01:02"; any other text shown as it is, escaped.
std::pair<std::string, std::string> zamanParcalari(const std::string& zaman) {
  const bool bicimli = zaman.size() >= 19 && zaman[4] == '-' && zaman[7] == '-' && zaman[10] == 'T' &&
                       zaman[13] == ':' && zaman[16] == ':' &&
                       std::all_of(zaman.begin(), zaman.begin() + 19, [](char c) {
                         return (c >= '0' && c <= '9') || c == '-' || c == 'T' || c == ':';
                       });
  if (!bicimli) {
    const std::string g = temel::Tirnakla(zaman);
    return {g, g};
  }
  return {fmt::format("{}.{}.{}", zaman.substr(8, 2), zaman.substr(5, 2), zaman.substr(0, 4)), zaman.substr(11, 8)};
}

std::string kararMetni(const json::Nesne& o) {
  if (bayrak(o, "onay")) return "Karar: kabul edildi";
  const std::string neden = metinYa(o, "neden");
  static const std::map<std::string, std::string, std::less<>> kNedenler{
      {"kullanici", "Karar: reddedildi (siz reddettiniz)"},
      {"zaman_asimi", "Karar: süre doldu, cevap verilmedi"},
      {"gosterilemedi", "Karar: soru ekranda gösterilemedi, cevap verilmedi"},
      {"kilitli", "Karar: ekran kilitliydi, soru gösterilmedi"},
  };
  const auto it = kNedenler.find(neden);
  return it != kNedenler.end() ? it->second : fmt::format("Karar: reddedildi ({})", temel::Tirnakla(neden));
}

// A command as the user saw it in the question: the catalog's description.
std::string komutAdi(const std::string& ad) {
  if (auto aciklama = protokol::KomutAciklamasi(ad)) return std::string(*aciklama);
  return GuvenliSatir(ad);
}

std::string degerMetni(const json::Deger& deger) {
  if (const auto* s = std::get_if<std::string>(&deger.v)) return temel::Tirnakla(*s);
  return GuvenliSatir(json::Yaz(deger).value_or("?"));
}

const json::Nesne* nesneAlani(const json::Nesne& o, std::string_view ad) {
  const auto it = o.find(ad);
  return it == o.end() ? nullptr : std::get_if<json::Nesne>(&it->second.v);
}

std::string parametreMetni(const json::Nesne& o) {
  const auto it = o.find("parametreler");
  const json::Nesne* p = it == o.end() ? nullptr : std::get_if<json::Nesne>(&it->second.v);
  if (p == nullptr || p->empty()) return {};
  std::string m;
  for (const auto& [ad, deger] : *p) {
    m += m.empty() ? " (" : ", ";
    m += GuvenliSatir(ad);
    m += '=';
    m += degerMetni(deger);
  }
  return m + ")";
}

// What left the machine: the command it answered, its outcome in words, and
// what it carried (a screenshot's screen and size; every other result's
// fields with the values sent; for a diagnosis its target), and its size.
std::string sonucMetni(const json::Nesne& o, const std::map<std::string, const json::Nesne*>& komutlar) {
  const auto k = komutlar.find(metinYa(o, "komut_id"));
  const json::Nesne* komut = k != komutlar.end() ? k->second : nullptr;
  std::string m = "Gönderilen: ";
  m += komut ? komutAdi(metinYa(*komut, "komut")) + " sonucu" : "bir komutun sonucu";
  if (const json::Nesne* p = komut ? nesneAlani(*komut, "parametreler") : nullptr) {
    if (const auto h = p->find("hedef"); h != p->end()) {
      m += " (hedef " + degerMetni(h->second);
      if (const auto port = p->find("port"); port != p->end()) m += ", port " + degerMetni(port->second);
      m += ")";
    }
  }
  if (bayrak(o, "ok")) {
    m += ", başarılı";
  } else {
    const std::string kod = metinYa(o, "hata");
    const auto cumle = HataCumlesi(kod);
    m += cumle ? fmt::format(", başarısız: {}", *cumle)
               : fmt::format(", başarısız: bilinmeyen hata kodu {}", temel::Tirnakla(kod));
  }
  const auto no = sayi(o, "ekran_no");
  const auto ekranlar = sayi(o, "ekran_sayisi");
  if (no && ekranlar) m += fmt::format("; ekran {}/{}", *no, *ekranlar);
  const auto gen = sayi(o, "genislik");
  const auto yuk = sayi(o, "yukseklik");
  if (gen && yuk) m += fmt::format(", {}×{} piksel görüntü", *gen, *yuk);
  if (const json::Nesne* alanlar = nesneAlani(o, "alanlar"); alanlar && !alanlar->empty()) {
    std::string a;
    for (const auto& [ad, deger] : *alanlar) {
      a += a.empty() ? "; giden bilgiler: " : ", ";
      a += GuvenliSatir(ad) + "=" + degerMetni(deger);
    }
    m += a;
  }
  if (const auto b = sayi(o, "bayt")) m += fmt::format(" ({} bayt)", *b);
  return m;
}

std::string saatAraligi(const json::Nesne& o) {
  const std::string ilk = zamanParcalari(metinYa(o, "ilk")).second;
  const std::string son = zamanParcalari(metinYa(o, "zaman")).second;
  return ilk == son ? son : ilk + "–" + son;
}

std::string sonMetni(const json::Nesne& o) {
  const std::string neden = metinYa(o, "neden");
  if (neden == "relay") {
    const std::string* relay = metin(o, "relay_nedeni");
    return relay ? fmt::format("Oturum bitti: destek tarafı kapattı ({})", GuvenliSatir(*relay))
                 : std::string("Oturum bitti: destek tarafı kapattı");
  }
  static const std::map<std::string, std::string, std::less<>> kNedenler{
      {"kullanici", "siz “Kes” ile kestiniz"},
      {"yeni_istek", "yeni bir istek kabul edildi"},
      {"yeni_kod", "yeni erişim kodu istendi"},
      {"baglanti", "bağlantı kesildi ya da ajan kapandı"},
  };
  const auto it = kNedenler.find(neden);
  return "Oturum bitti: " + (it != kNedenler.end() ? it->second : temel::Tirnakla(neden));
}

void oturumYaz(std::string& cikti, const Oturum& o, std::size_t sira) {
  const json::Nesne& ilk = o.istek ? *o.istek : o.olaylar.front();
  if (o.sayim) {
    const std::string tarih = zamanParcalari(metinYa(ilk, "ilk")).first;
    fmt::format_to(std::back_inserter(cikti),
                   "\n{}) {} {} · {} destek isteği size gösterilmeden geri çevrildi (o sırada başka bir onay sorusu "
                   "açıktı ya da soru ekranda gösterilemedi)\n",
                   sira, tarih, saatAraligi(ilk), sayi(ilk, "sayi").value_or(0));
    return;
  }
  const auto [tarih, saat] = zamanParcalari(metinYa(ilk, "zaman"));
  fmt::format_to(std::back_inserter(cikti), "\n{}) {} {} · destek isteği{}\n", sira, tarih, saat,
                 o.istek ? "" : " (isteğin kaydı yok)");
  const auto kesildi = [](const json::Nesne& n) {
    return bayrak(n, "kesildi") ? " [kayıt 64 KiB sınırında kısaltıldı]" : "";
  };
  if (o.istek) {
    const json::Nesne& i = *o.istek;
    cikti += "  Operatörün yazdığı:\n";
    const std::string yazi = metinYa(i, "metin");
    std::size_t bas = 0;
    for (;;) {
      const auto son = yazi.find('\n', bas);
      cikti += "    | ";
      cikti += GuvenliSatir(std::string_view(yazi).substr(bas, son == std::string::npos ? son : son - bas));
      cikti += '\n';
      if (son == std::string::npos) break;
      bas = son + 1;
    }
    std::string komutlar;
    if (const auto it = i.find("komutlar"); it != i.end()) {
      if (const auto* d = std::get_if<json::Dizi>(&it->second.v)) {
        for (const auto& k : *d) {
          const auto* s = std::get_if<std::string>(&k.v);
          komutlar += "\n    - ";
          komutlar += s ? komutAdi(*s) : "?";
        }
      }
    }
    fmt::format_to(std::back_inserter(cikti), "  İstenen işlemler");
    if (const auto sure = sayi(i, "zaman_asimi_sn")) fmt::format_to(std::back_inserter(cikti), " (karar için {} sn)", *sure);
    cikti += ":";
    cikti += komutlar.empty() ? " -" : komutlar;
    cikti += kesildi(i);
    cikti += '\n';
  }
  std::map<std::string, const json::Nesne*> komutlar;
  for (const auto& olay : o.olaylar) {
    const std::string tur = metinYa(olay, "olay");
    std::string satir;
    std::string an = zamanParcalari(metinYa(olay, "zaman")).second;
    if (tur == "karar") {
      satir = kararMetni(olay);
    } else if (tur == "komut") {
      komutlar[metinYa(olay, "komut_id")] = &olay;
      satir = "Komut: " + komutAdi(metinYa(olay, "komut")) + parametreMetni(olay);
    } else if (tur == "sonuc") {
      satir = sonucMetni(olay, komutlar);
    } else if (tur == "oturum_sonu") {
      satir = sonMetni(olay);
    } else if (tur == "onaysiz_komutlar") {
      an = saatAraligi(olay);
      const auto kac = sayi(olay, "sayi").value_or(0);
      satir = kac == 1 ? std::string("Onaylamadığınız bir komut istendi; çalıştırılmadı, geri çevrildi")
                       : fmt::format("Onaylamadığınız {} komut istendi; hiçbiri çalıştırılmadı, her biri geri çevrildi",
                                     kac);
    }
    fmt::format_to(std::back_inserter(cikti), "  {}  {}{}\n", an, satir, kesildi(olay));
  }
}

// Printed as they are, whatever the script: letters, marks, emoji with
// their joiners and selectors. Only what moves the cursor or reorders the
// line is escaped: controls, line and paragraph separators, bidi controls.
bool olduguGibiBasilir(char32_t c) {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return false;
  if (c == 0x2028 || c == 0x2029) return false;
  if (c == 0x061C || c == 0x200E || c == 0x200F) return false;
  if (c >= 0x202A && c <= 0x202E) return false;
  if (c >= 0x2066 && c <= 0x2069) return false;
  return true;
}

}  // namespace

std::string GuvenliSatir(std::string_view metin) {
  std::string s;
  s.reserve(metin.size());
  for (std::size_t i = 0; i < metin.size();) {
    const auto k = temel::utf8::Coz(metin, i);
    if (!k.gecerli) {
      fmt::format_to(std::back_inserter(s), "\\x{:02x}", static_cast<unsigned char>(metin[i]));
    } else if (olduguGibiBasilir(k.nokta)) {
      s.append(metin.substr(i, static_cast<std::size_t>(k.uzunluk)));
    } else if (k.nokta < 0x80) {
      fmt::format_to(std::back_inserter(s), "\\x{:02x}", static_cast<unsigned>(k.nokta));
    } else if (k.nokta < 0x10000) {
      fmt::format_to(std::back_inserter(s), "\\u{:04x}", static_cast<unsigned>(k.nokta));
    } else {
      fmt::format_to(std::back_inserter(s), "\\U{:08x}", static_cast<unsigned>(k.nokta));
    }
    i += static_cast<std::size_t>(k.uzunluk);
  }
  return s;
}

std::string GecmisMetni(const std::string& dizin, int n) {
  const Okunan okunan = oku(dizin);
  std::string cikti;
  if (!okunan.hata.empty()) {
    cikti += fmt::format("Oturum geçmişi okunamadı: {}\n", GuvenliSatir(okunan.hata));
  }
  if (!okunan.dosyaVar) {
    if (okunan.hata.empty()) cikti += "Henüz oturum geçmişi yok.\n";
    return cikti;
  }

  std::vector<Oturum> oturumlar;
  std::size_t hasarli = 0;
  for (const auto& icerik : okunan.icerik) {
    std::size_t bas = 0;
    while (bas < icerik.size()) {
      auto son = icerik.find('\n', bas);
      if (son == std::string::npos) son = icerik.size();
      const std::string_view satir = std::string_view(icerik).substr(bas, son - bas);
      bas = son + 1;
      if (satir.empty()) continue;
      auto deger = json::DegerOku(satir);
      const json::Nesne* olay = deger ? std::get_if<json::Nesne>(&deger->v) : nullptr;
      const std::string* tur = olay ? metin(*olay, "olay") : nullptr;
      const std::string* kimlik = olay ? metin(*olay, "oturum") : nullptr;
      if (tur == nullptr || kimlik == nullptr || metin(*olay, "zaman") == nullptr || !olayTuruBilinir(*tur)) {
        ++hasarli;
        continue;
      }
      if (*tur == "istek") {
        oturumlar.push_back(Oturum{*kimlik, std::move(*olay), {}, false, false});
        continue;
      }
      if (*tur == "gosterilmeyen_istekler") {
        if (oturumlar.empty() || !oturumlar.back().sayim || !sayimaKat(oturumlar.back().olaylar.front(), *olay)) {
          oturumlar.push_back(Oturum{{}, std::nullopt, {std::move(*olay)}, true, true});
        }
        continue;
      }
      // The latest session of that identifier still open takes it; else it starts one of its own.
      auto it = std::find_if(oturumlar.rbegin(), oturumlar.rend(),
                             [&](const Oturum& o) { return o.kimlik == *kimlik && !o.bitti; });
      if (it == oturumlar.rend()) {
        oturumlar.push_back(Oturum{*kimlik, std::nullopt, {}, false, false});
        it = oturumlar.rbegin();
      }
      const bool kapanir = *tur == "oturum_sonu" || (*tur == "karar" && !bayrak(*olay, "onay"));
      if (!it->olaylar.empty() && sayimaKat(it->olaylar.back(), *olay)) continue;
      it->olaylar.push_back(std::move(*olay));
      it->bitti = kapanir;
    }
  }

  // The last N sessions; the counts of requests never shown go with the
  // sessions they came between, and do not take a session's place.
  std::size_t gosterilecek = 0;
  std::size_t bas = oturumlar.size();
  while (bas > 0 && gosterilecek < static_cast<std::size_t>(std::max(n, 1))) {
    --bas;
    if (!oturumlar[bas].sayim) ++gosterilecek;
  }
  if (gosterilecek == 0) {
    cikti += "Geçmişte kayıtlı oturum yok.\n";
    for (std::size_t i = 0; i < oturumlar.size(); ++i) oturumYaz(cikti, oturumlar[i], i + 1);
  } else {
    fmt::format_to(std::back_inserter(cikti), "Oturum geçmişi, son {} oturum (eskiden yeniye):\n", gosterilecek);
    for (std::size_t i = bas; i < oturumlar.size(); ++i) oturumYaz(cikti, oturumlar[i], i - bas + 1);
  }
  if (hasarli > 0) fmt::format_to(std::back_inserter(cikti), "\nOkunamayan {} satır atlandı.\n", hasarli);
  return cikti;
}

std::string GecmisiGoster(int n) {
  auto dizin = GecmisDizini();
  if (!dizin) return fmt::format("Oturum geçmişi okunamadı: {}\n", GuvenliSatir(dizin.error().Metin()));
  return GecmisMetni(*dizin, n);
}

}  // namespace gecmis
