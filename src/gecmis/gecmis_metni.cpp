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
#include "gecmis/gecmis_yolu.h"
#include "protokol/json.h"
#include "protokol/json_okuyucu.h"
#include "protokol/json_yazici.h"
#include "temel/tirnak.h"
#include "temel/utf8.h"

namespace gecmis {

namespace {

namespace json = protokol::json;

// The most read of one file: its end, when a file grew beyond what the
// writer ever leaves (someone else wrote it).
constexpr std::size_t kOkumaSiniri = 4 * 1024 * 1024;

struct Okunan {
  bool dizinYok = false;
  bool dosyaVar = false;
  std::string hata;              // why (part of) the history could not be read
  std::vector<std::string> icerik;  // the older file first
};

temel::Belki<std::optional<std::string>> dosyaOku(int dizinFd, const std::string& dizin, std::string_view ad) {
  const std::string yol = anahtar::YolBirlestir(dizin, ad);
  anahtar::Tanimlayici fd(
      ::openat(dizinFd, std::string(ad).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.fd() < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return temel::Hatali(anahtar::SistemHatasi("open", yol, errno));
  }
  struct stat durum {};
  if (::fstat(fd.fd(), &durum) != 0) return temel::Hatali(anahtar::SistemHatasi("stat", yol, errno));
  if (!S_ISREG(durum.st_mode)) return temel::Hataf("{}: düzenli bir dosya değil", yol);
  // Ours only; reading changes nothing, so its bits stay as they are.
  DENE_V(anahtar::DosyaDenetle(fd.fd(), durum, yol, durum.st_mode & 07777));
  const off_t boyut = durum.st_size;
  const off_t bas = boyut > static_cast<off_t>(kOkumaSiniri) ? boyut - static_cast<off_t>(kOkumaSiniri) : 0;
  std::string icerik(static_cast<std::size_t>(boyut - bas), '\0');
  std::size_t okunan = 0;
  while (okunan < icerik.size()) {
    const ssize_t n = ::pread(fd.fd(), icerik.data() + okunan, icerik.size() - okunan, bas + static_cast<off_t>(okunan));
    if (n < 0) {
      if (errno == EINTR) continue;
      return temel::Hatali(anahtar::SistemHatasi("read", yol, errno));
    }
    if (n == 0) break;
    okunan += static_cast<std::size_t>(n);
  }
  icerik.resize(okunan);
  // A cut first line is no event of ours.
  if (bas > 0) icerik.erase(0, std::min(icerik.size(), icerik.find('\n') + 1));
  return std::optional<std::string>(std::move(icerik));
}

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
  for (std::string_view ad : {kEskiDosyaAdi, kDosyaAdi}) {
    auto icerik = dosyaOku(dizinFd.fd(), dizin, ad);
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
  return tur == "istek" || tur == "karar" || tur == "komut" || tur == "sonuc" || tur == "oturum_sonu";
}

// One session as the history shows it: its request (when the file still
// holds it) and what followed, in the file's order.
struct Oturum {
  std::string kimlik;
  std::optional<json::Nesne> istek;
  std::vector<json::Nesne> olaylar;
  bool bitti = false;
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
      {"kullanici", "siz reddettiniz"},
      {"zaman_asimi", "süre doldu, cevap verilmedi"},
      {"gosterilemedi", "soru ekranda gösterilemedi"},
      {"kilitli", "ekran kilitliydi"},
  };
  const auto it = kNedenler.find(neden);
  return fmt::format("Karar: reddedildi ({})", it != kNedenler.end() ? it->second : temel::Tirnakla(neden));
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
    if (const auto* s = std::get_if<std::string>(&deger.v)) {
      m += temel::Tirnakla(*s);
    } else {
      m += GuvenliSatir(json::Yaz(deger).value_or("?"));
    }
  }
  return m + ")";
}

std::string sonucMetni(const json::Nesne& o, const std::map<std::string, std::string>& komutAdlari) {
  const auto ad = komutAdlari.find(metinYa(o, "komut_id"));
  std::string m = "Gönderilen: ";
  m += ad != komutAdlari.end() ? GuvenliSatir(ad->second) + " sonucu" : "sonuç";
  if (bayrak(o, "ok")) {
    m += ", başarılı";
  } else {
    m += fmt::format(", başarısız ({})", GuvenliSatir(metinYa(o, "hata")));
  }
  const auto no = sayi(o, "ekran_no");
  const auto ekranlar = sayi(o, "ekran_sayisi");
  if (no && ekranlar) m += fmt::format(", ekran {}/{}", *no, *ekranlar);
  const auto gen = sayi(o, "genislik");
  const auto yuk = sayi(o, "yukseklik");
  if (gen && yuk) m += fmt::format(", {}×{} görüntü", *gen, *yuk);
  if (const auto b = sayi(o, "bayt")) m += fmt::format(", {} bayt", *b);
  return m;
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

void oturumYaz(std::string& cikti, const Oturum& o) {
  const json::Nesne& ilk = o.istek ? *o.istek : o.olaylar.front();
  const auto [tarih, saat] = zamanParcalari(metinYa(ilk, "zaman"));
  fmt::format_to(std::back_inserter(cikti), "\n{} {} · oturum {}{}\n", tarih, saat, temel::Tirnakla(o.kimlik),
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
          if (!komutlar.empty()) komutlar += ", ";
          const auto* s = std::get_if<std::string>(&k.v);
          komutlar += s ? GuvenliSatir(*s) : "?";
        }
      }
    }
    fmt::format_to(std::back_inserter(cikti), "  İstenen işlemler: {}", komutlar.empty() ? "-" : komutlar);
    if (const auto sure = sayi(i, "zaman_asimi_sn")) fmt::format_to(std::back_inserter(cikti), " (karar için {} sn)", *sure);
    cikti += kesildi(i);
    cikti += '\n';
  }
  std::map<std::string, std::string> komutAdlari;
  for (const auto& olay : o.olaylar) {
    const std::string tur = metinYa(olay, "olay");
    std::string satir;
    if (tur == "karar") {
      satir = kararMetni(olay);
    } else if (tur == "komut") {
      komutAdlari[metinYa(olay, "komut_id")] = metinYa(olay, "komut");
      satir = "Komut: " + GuvenliSatir(metinYa(olay, "komut")) + parametreMetni(olay);
    } else if (tur == "sonuc") {
      satir = sonucMetni(olay, komutAdlari);
    } else if (tur == "oturum_sonu") {
      satir = sonMetni(olay);
    }
    fmt::format_to(std::back_inserter(cikti), "  {}  {}{}\n", zamanParcalari(metinYa(olay, "zaman")).second, satir,
                   kesildi(olay));
  }
}

}  // namespace

std::string GuvenliSatir(std::string_view metin) {
  std::string s;
  s.reserve(metin.size());
  for (std::size_t i = 0; i < metin.size();) {
    const auto k = temel::utf8::Coz(metin, i);
    if (!k.gecerli) {
      fmt::format_to(std::back_inserter(s), "\\x{:02x}", static_cast<unsigned char>(metin[i]));
    } else if (temel::utf8::Yazdirilabilir(k.nokta)) {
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
        oturumlar.push_back(Oturum{*kimlik, std::move(*olay), {}, false});
        continue;
      }
      // The latest session of that identifier still open takes it; else it starts one of its own.
      auto it = std::find_if(oturumlar.rbegin(), oturumlar.rend(),
                             [&](const Oturum& o) { return o.kimlik == *kimlik && !o.bitti; });
      if (it == oturumlar.rend()) {
        oturumlar.push_back(Oturum{*kimlik, std::nullopt, {}, false});
        it = oturumlar.rbegin();
      }
      const bool kapanir = *tur == "oturum_sonu" || (*tur == "karar" && !bayrak(*olay, "onay"));
      it->olaylar.push_back(std::move(*olay));
      it->bitti = kapanir;
    }
  }

  if (oturumlar.empty()) {
    cikti += "Geçmişte kayıtlı oturum yok.\n";
  } else {
    const std::size_t gosterilecek = std::min(oturumlar.size(), static_cast<std::size_t>(std::max(n, 1)));
    fmt::format_to(std::back_inserter(cikti), "Oturum geçmişi, son {} oturum (eskiden yeniye):\n", gosterilecek);
    for (std::size_t i = oturumlar.size() - gosterilecek; i < oturumlar.size(); ++i) oturumYaz(cikti, oturumlar[i]);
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
