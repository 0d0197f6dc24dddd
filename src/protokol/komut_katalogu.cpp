// The command catalog and its parameter rules. The four value patterns are
// matched by small hand-written functions rather than a regular-expression
// engine: a command must decode and validate in well under a microsecond, and
// std::regex (or any general engine) costs more than that for one match. Each
// function is exactly its pattern, whole-text, and the tests hold them against
// std::regex on generated texts.
#include "protokol/komut_katalogu.h"

#include <cmath>
#include <variant>

#include "protokol/metin_kurallari.h"
#include "temel/tirnak.h"

namespace protokol {

const std::array<std::string_view, 16> tumKomutlar = {
    "ekran_goruntusu",       "sistem_bilgisi",   "ag_tani",           "outlook_adres_defteri",
    "program_kur",           "ag_surucu_esle",   "kurulu_programlar", "yazici_listesi",
    "disk_durumu",           "web_erisim_tani",  "bekleyen_yeniden_baslatma",
    "kaynak_kullanimi",      "olay_gunlugu_ozeti", "posta_istemci_tani", "proxy_hosts_tani",
    "vpn_durumu",
};

namespace {

// In catalog order, beside `tumKomutlar`.
constexpr std::array<std::string_view, 16> komutAciklamalari = {
    "Ekran görüntüsü alınması",
    "Sistem bilgisinin okunması (işletim sistemi, disk doluluğu, açık kalma süresi)",
    "Ağ bağlantı tanısı (tek adrese DNS ve TCP denemesi)",
    "Outlook adres defteri dosyalarının kontrolü",
    "Program kurulması (yalnız Tervan onaylı katalogdan, kullanıcı hesabına; yönetici parolası istemez)",
    "Ağ paylaşımının sürücü harfine bağlanması (ağ sürücüsü eşleme)",
    "Kurulu programların listelenmesi (ad ve sürüm; yalnız okuma)",
    "Yazıcıların listelenmesi (kurulu yazıcılar ve varsayılan; yalnız okuma)",
    "Disk doluluk durumunun okunması (sürücü başına boş/toplam alan)",
    "Web adresine erişim tanısı (adres çözümü, bağlantı, sertifika ve saat kontrolü)",
    "Bekleyen yeniden başlatma denetimi (yalnız okuma)",
    "Bellek ve işlemci kullanımının okunması (yalnız okuma)",
    "Son sistem hatalarının sayılması (yalnız okuma)",
    "Posta istemcisi kurulumunun okunması (yalnız okuma)",
    "Vekil sunucu ve hosts kaydının okunması (yalnız okuma)",
    "VPN bağlantı durumunun okunması (yalnız okuma)",
};

constexpr std::array<std::string_view, 16> komutDurumMetinleri = {
    "Ekran görüntüsü alınıyor…",
    "Sistem bilgisi okunuyor…",
    "Ağ tanısı yapılıyor…",
    "Outlook adres defteri kontrol ediliyor…",
    "Program kuruluyor, lütfen bekleyin…",
    "Ağ sürücüsü bağlanıyor…",
    "Kurulu programlar okunuyor…",
    "Yazıcılar okunuyor…",
    "Disk durumu okunuyor…",
    "Web erişimi kontrol ediliyor…",
    "Yeniden başlatma denetleniyor…",
    "Kaynak kullanımı okunuyor…",
    "Sistem hataları sayılıyor…",
    "Posta istemcisi okunuyor…",
    "Bağlantı ayarları okunuyor…",
    "VPN durumu okunuyor…",
};

struct KatalogPaketi {
  std::string_view anahtar;
  Paket paket;
};

const KatalogPaketi paketKatalogu[] = {
    {"winscp", {"WinSCP", "WinSCP.WinSCP", R"(Programs\WinSCP\WinSCP.exe)"}},
    {"sumatrapdf", {"SumatraPDF", "SumatraPDF.SumatraPDF", R"(SumatraPDF\SumatraPDF.exe)"}},
};

constexpr std::size_t kAdKisaltma = 32;
constexpr std::size_t kHostEnCok = 253;
constexpr std::size_t kYolEnCok = 120;
constexpr std::size_t kSunucuEnCok = 63;
constexpr std::size_t kPaylasimEnCok = 80;
constexpr std::int64_t kPortEnAz = 1;
constexpr std::int64_t kPortEnCok = 65535;

enum Sira : int {
  kEkranGoruntusu = 0,
  kAgTani = 2,
  kProgramKur = 4,
  kAgSurucuEsle = 5,
  kWebErisimTani = 9,
  kProxyHostsTani = 14,
};

constexpr bool kucukHarf(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool harf(char c) { return kucukHarf(c) || (c >= 'A' && c <= 'Z'); }

bool ikiNokta(std::string_view s) { return s.find("..") != std::string_view::npos; }

const json::Deger* bul(const json::Nesne& n, std::string_view anahtar) {
  const auto it = n.find(anahtar);
  return it == n.end() ? nullptr : &it->second;
}

const std::string* metin(const json::Deger* d) { return d ? std::get_if<std::string>(&d->v) : nullptr; }

// A host text: the pattern and no two dots in a row.
bool hostMetni(const json::Deger* d) {
  const std::string* s = metin(d);
  return s && hostDeseni(*s) && !ikiNokta(*s);
}

bool portSayisi(const json::Deger* d) {
  const auto [deger, tam] = tamSayi(d);
  return tam && deger >= kPortEnAz && deger <= kPortEnCok;
}

std::string tirnakli(std::string_view ad) { return temel::Tirnakla(kisalt(ad, kAdKisaltma)); }

temel::Belki<> agTani(const json::Nesne& p) {
  DENE_V(fazlaAnahtar(p, {"hedef", "port"}));
  if (!hostMetni(bul(p, "hedef"))) {
    return temel::Hatali(std::string("ag_tani.hedef geçersiz (küçük harf host adı/IPv4, ≤253 kr)"));
  }
  if (!portSayisi(bul(p, "port"))) return temel::Hatali(std::string("ag_tani.port 1..65535 tam sayı olmalı"));
  return {};
}

temel::Belki<> webErisimTani(const json::Nesne& p) {
  DENE_V(fazlaAnahtar(p, {"hedef", "port", "yol"}));
  if (!hostMetni(bul(p, "hedef"))) {
    return temel::Hatali(std::string("web_erisim_tani.hedef geçersiz (küçük harf host adı/IPv4, ≤253 kr)"));
  }
  if (const auto* port = bul(p, "port"); port && !portSayisi(port)) {
    return temel::Hatali(std::string("web_erisim_tani.port 1..65535 tam sayı olmalı"));
  }
  if (const auto* yol = bul(p, "yol"); yol && !(metin(yol) && yolDeseni(*metin(yol)))) {
    return temel::Hatali(std::string("web_erisim_tani.yol '/' ile başlamalı (güvenli karakter, ≤120)"));
  }
  return {};
}

temel::Belki<> proxyHostsTani(const json::Nesne& p) {
  DENE_V(fazlaAnahtar(p, {"hedef"}));
  if (const auto* hedef = bul(p, "hedef"); hedef && !hostMetni(hedef)) {
    return temel::Hatali(std::string("proxy_hosts_tani.hedef geçersiz (küçük harf host adı/IPv4, ≤253 kr)"));
  }
  return {};
}

temel::Belki<> ekranGoruntusu(const json::Nesne& p) {
  DENE_V(fazlaAnahtar(p, {"ekran"}));
  if (const auto* ekran = bul(p, "ekran")) {
    const std::string* s = metin(ekran);
    if (!s || (*s != "birincil" && *s != "tum")) {
      return temel::Hatali(std::string("ekran_goruntusu.ekran birincil|tum olmalı"));
    }
  }
  return {};
}

temel::Belki<> programKur(const json::Nesne& p) {
  DENE_V(fazlaAnahtar(p, {"paket"}));
  const std::string* paket = metin(bul(p, "paket"));
  if (!paket) return temel::Hatali(std::string("program_kur.paket zorunlu"));
  if (!PaketBul(*paket)) return temel::Hataf("program_kur.paket katalogda yok: {}", tirnakli(*paket));
  return {};
}

temel::Belki<> agSurucuEsle(const json::Nesne& p) {
  DENE_V(fazlaAnahtar(p, {"harf", "yol", "kalici"}));
  const std::string* h = metin(bul(p, "harf"));
  if (!h || !harfDeseni(*h)) return temel::Hatali(std::string("ag_surucu_esle.harf D..Z tek büyük harf olmalı"));
  const std::string* yol = metin(bul(p, "yol"));
  if (!yol || !paylasimDeseni(*yol) || ikiNokta(*yol)) {
    return temel::Hatali(std::string(R"(ag_surucu_esle.yol \\sunucu\paylasim biçiminde olmalı)"));
  }
  if (const auto* kalici = bul(p, "kalici"); kalici && !std::holds_alternative<bool>(kalici->v)) {
    return temel::Hatali(std::string("ag_surucu_esle.kalici bool olmalı"));
  }
  return {};
}

}  // namespace

bool hostDeseni(std::string_view s) {
  if (s.empty() || s.size() > kHostEnCok) return false;
  for (const char c : s) {
    if (!(kucukHarf(c) || AsciiRakam(c) || c == '.' || c == '-')) return false;
  }
  return true;
}

bool yolDeseni(std::string_view s) {
  if (s.empty() || s.size() > 1 + kYolEnCok || s[0] != '/') return false;
  for (const char c : s.substr(1)) {
    if (!(harf(c) || AsciiRakam(c) || c == '/' || c == '_' || c == '.' || c == '~' || c == '-')) return false;
  }
  return true;
}

bool harfDeseni(std::string_view s) { return s.size() == 1 && s[0] >= 'D' && s[0] <= 'Z'; }

bool paylasimDeseni(std::string_view s) {
  if (s.size() < 2 || s[0] != '\\' || s[1] != '\\') return false;
  // The server name ends at the first character outside its class, which
  // must be the one backslash before the share name.
  std::size_t i = 2;
  while (i < s.size() && (harf(s[i]) || AsciiRakam(s[i]) || s[i] == '.' || s[i] == '-')) ++i;
  const std::size_t sunucu = i - 2;
  if (sunucu < 1 || sunucu > kSunucuEnCok || i == s.size() || s[i] != '\\') return false;
  const std::string_view paylasim = s.substr(i + 1);
  if (paylasim.empty() || paylasim.size() > kPaylasimEnCok) return false;
  for (const char c : paylasim) {
    if (!(harf(c) || AsciiRakam(c) || c == '_' || c == '$' || c == '.' || c == '-')) return false;
  }
  return true;
}

int KomutSirasi(std::string_view ad) {
  for (std::size_t i = 0; i < tumKomutlar.size(); ++i) {
    if (tumKomutlar[i] == ad) return static_cast<int>(i);
  }
  return -1;
}

bool KomutGecerli(std::string_view ad) { return KomutSirasi(ad) >= 0; }

temel::Belki<> KomutListesiDogrula(const Liste& komutlar) {
  if (!komutlar || komutlar->empty()) return temel::Hatali(std::string("komutlar boş"));
  if (komutlar->size() > kIstekKomutEnCok) {
    return temel::Hataf("komutlar fazla: {} > {}", komutlar->size(), kIstekKomutEnCok);
  }
  std::uint32_t gorulen = 0;
  for (const auto& ad : *komutlar) {
    const int sira = KomutSirasi(ad);
    if (sira < 0) return temel::Hataf("komut bilinmiyor: {}", tirnakli(ad));
    const std::uint32_t bit = std::uint32_t{1} << sira;
    if (gorulen & bit) return temel::Hataf("komut tekrar: {}", temel::Tirnakla(ad));
    gorulen |= bit;
  }
  return {};
}

temel::Belki<> fazlaAnahtar(const json::Nesne& parametreler, std::initializer_list<std::string_view> izinli) {
  for (const auto& [anahtar, deger] : parametreler) {
    bool var = false;
    for (const auto& a : izinli) {
      if (a == anahtar) {
        var = true;
        break;
      }
    }
    if (!var) return temel::Hataf("beklenmeyen parametre: {}", tirnakli(anahtar));
  }
  return {};
}

temel::Belki<> KomutParametreDogrula(std::string_view ad, const json::Nesne& parametreler) {
  switch (KomutSirasi(ad)) {
    case -1:
      return temel::Hataf("komut bilinmiyor: {}", tirnakli(ad));
    case kAgTani:
      return agTani(parametreler);
    case kWebErisimTani:
      return webErisimTani(parametreler);
    case kProxyHostsTani:
      return proxyHostsTani(parametreler);
    case kEkranGoruntusu:
      return ekranGoruntusu(parametreler);
    case kProgramKur:
      return programKur(parametreler);
    case kAgSurucuEsle:
      return agSurucuEsle(parametreler);
    default:
      if (!parametreler.empty()) return temel::Hataf("{} parametre almaz", ad);
      return {};
  }
}

std::pair<std::int64_t, bool> tamSayi(const json::Deger* deger) {
  if (!deger) return {0, false};
  if (const auto* i = std::get_if<std::int64_t>(&deger->v)) return {*i, true};
  if (const auto* d = std::get_if<double>(&deger->v)) {
    const double x = *d;
    // 2^63 is exact as a double; 9223372036854775807.0 rounds up to it, so
    // the upper bound must be exclusive.
    constexpr double kSinir = 9223372036854775808.0;
    if (!std::isfinite(x) || std::trunc(x) != x || x < -kSinir || x >= kSinir) return {0, false};
    return {static_cast<std::int64_t>(x), true};
  }
  return {0, false};
}

std::optional<std::string_view> KomutAciklamasi(std::string_view ad) {
  const int sira = KomutSirasi(ad);
  if (sira < 0) return std::nullopt;
  return komutAciklamalari[static_cast<std::size_t>(sira)];
}

std::optional<std::string_view> KomutDurumMetni(std::string_view ad) {
  const int sira = KomutSirasi(ad);
  if (sira < 0) return std::nullopt;
  return komutDurumMetinleri[static_cast<std::size_t>(sira)];
}

std::string_view EkranSecimi(const json::Nesne& parametreler) {
  const std::string* s = metin(bul(parametreler, "ekran"));
  return s && *s == "tum" ? "tum" : "birincil";
}

std::int64_t AgTaniPort(const json::Nesne& parametreler) { return tamSayi(bul(parametreler, "port")).first; }

const Paket* PaketBul(std::string_view anahtar) {
  for (const auto& p : paketKatalogu) {
    if (p.anahtar == anahtar) return &p.paket;
  }
  return nullptr;
}

}  // namespace protokol
