#include "protokol/komut_katalogu.h"

#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

using protokol::json::Deger;
using protokol::json::Dizi;
using protokol::json::Nesne;

std::string hataMetni(const temel::Belki<>& r) { return r ? std::string() : r.error().Metin(); }

TEST(Katalog, OnAltiKomutSirasiyla) {
  const std::string_view beklenen[] = {
      "ekran_goruntusu",    "sistem_bilgisi",   "ag_tani",           "outlook_adres_defteri",
      "program_kur",        "ag_surucu_esle",   "kurulu_programlar", "yazici_listesi",
      "disk_durumu",        "web_erisim_tani",  "bekleyen_yeniden_baslatma", "kaynak_kullanimi",
      "olay_gunlugu_ozeti", "posta_istemci_tani", "proxy_hosts_tani", "vpn_durumu",
  };
  ASSERT_EQ(protokol::tumKomutlar.size(), std::size(beklenen));
  for (std::size_t i = 0; i < std::size(beklenen); ++i) {
    EXPECT_EQ(protokol::tumKomutlar[i], beklenen[i]);
    EXPECT_TRUE(protokol::KomutGecerli(beklenen[i]));
    EXPECT_EQ(protokol::KomutSirasi(beklenen[i]), static_cast<int>(i));
    EXPECT_TRUE(protokol::KomutDurumMetni(beklenen[i]).has_value());
    EXPECT_TRUE(protokol::KomutAciklamasi(beklenen[i]).has_value());
  }
  EXPECT_FALSE(protokol::KomutGecerli("Ag_tani"));
  EXPECT_FALSE(protokol::KomutGecerli("ag_tani "));
  EXPECT_FALSE(protokol::KomutGecerli(""));
  EXPECT_EQ(protokol::KomutSirasi("yok"), -1);
}

TEST(Katalog, DurumMetinleri) {
  EXPECT_EQ(protokol::KomutDurumMetni("ekran_goruntusu").value(), "Ekran görüntüsü alınıyor…");
  EXPECT_EQ(protokol::KomutDurumMetni("ag_tani").value(), "Ağ tanısı yapılıyor…");
  EXPECT_EQ(protokol::KomutDurumMetni("program_kur").value(), "Program kuruluyor, lütfen bekleyin…");
  EXPECT_EQ(protokol::KomutDurumMetni("web_erisim_tani").value(), "Web erişimi kontrol ediliyor…");
  EXPECT_EQ(protokol::KomutDurumMetni("proxy_hosts_tani").value(), "Bağlantı ayarları okunuyor…");
  EXPECT_EQ(protokol::KomutDurumMetni("vpn_durumu").value(), "VPN durumu okunuyor…");
  EXPECT_FALSE(protokol::KomutDurumMetni("bilinmeyen").has_value());
}

TEST(Katalog, Paketler) {
  const auto* w = protokol::PaketBul("winscp");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Ad, "WinSCP");
  EXPECT_EQ(w->WingetID, "WinSCP.WinSCP");
  EXPECT_EQ(w->DogrulamaYol, "Programs\\WinSCP\\WinSCP.exe");
  const auto* s = protokol::PaketBul("sumatrapdf");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->DogrulamaYol, "SumatraPDF\\SumatraPDF.exe");
  EXPECT_EQ(protokol::PaketBul("WinSCP"), nullptr);
  EXPECT_EQ(protokol::PaketBul(""), nullptr);
}

struct ListeDurumu {
  const char* ad;
  protokol::Liste liste;
  std::string hata;
};

TEST(KomutListesi, Kurallar) {
  const std::string kirk(40, 'k');
  const ListeDurumu durumlar[] = {
      {"Yok", std::nullopt, "komutlar boş"},
      {"Bos", std::vector<std::string>{}, "komutlar boş"},
      {"Tek", std::vector<std::string>{"ag_tani"}, ""},
      {"Bes", std::vector<std::string>{"ag_tani", "ekran_goruntusu", "sistem_bilgisi", "vpn_durumu", "disk_durumu"}, ""},
      {"Alti", std::vector<std::string>{"ag_tani", "ekran_goruntusu", "sistem_bilgisi", "vpn_durumu", "disk_durumu",
                                         "yazici_listesi"},
       "komutlar fazla: 6 > 5"},
      {"Tekrar", std::vector<std::string>{"ag_tani", "sistem_bilgisi", "ag_tani"}, R"(komut tekrar: "ag_tani")"},
      {"Bilinmeyen", std::vector<std::string>{"ag_tani", "Ag_tani"}, R"(komut bilinmiyor: "Ag_tani")"},
      {"UzunAdKisalir", std::vector<std::string>{kirk}, "komut bilinmiyor: \"" + std::string(32, 'k') + "…\""},
      {"BilinmeyenTekrardanOnce", std::vector<std::string>{"x", "x"}, R"(komut bilinmiyor: "x")"},
      {"KontrolKarakteriKacisli", std::vector<std::string>{"a\nb"}, R"(komut bilinmiyor: "a\nb")"},
  };
  for (const auto& d : durumlar) {
    EXPECT_EQ(hataMetni(protokol::KomutListesiDogrula(d.liste)), d.hata) << d.ad;
  }
}

struct ParametreDurumu {
  const char* komut;
  Nesne parametreler;
  std::string hata;  // empty: passes
};

const std::string kHostHata = "ag_tani.hedef geçersiz (küçük harf host adı/IPv4, ≤253 kr)";
const std::string kPortHata = "ag_tani.port 1..65535 tam sayı olmalı";
const std::string kWebHostHata = "web_erisim_tani.hedef geçersiz (küçük harf host adı/IPv4, ≤253 kr)";
const std::string kWebPortHata = "web_erisim_tani.port 1..65535 tam sayı olmalı";
const std::string kWebYolHata = "web_erisim_tani.yol '/' ile başlamalı (güvenli karakter, ≤120)";
const std::string kProxyHata = "proxy_hosts_tani.hedef geçersiz (küçük harf host adı/IPv4, ≤253 kr)";
const std::string kEkranHata = "ekran_goruntusu.ekran birincil|tum olmalı";
const std::string kHarfHata = "ag_surucu_esle.harf D..Z tek büyük harf olmalı";
const std::string kPaylasimHata = "ag_surucu_esle.yol \\\\sunucu\\paylasim biçiminde olmalı";
const std::string kKaliciHata = "ag_surucu_esle.kalici bool olmalı";

std::vector<ParametreDurumu> parametreDurumlari() {
  const std::string host253 = std::string(249, 'a') + ".com";
  const std::string host254 = std::string(250, 'a') + ".com";
  const std::string yol121 = "/" + std::string(120, 'y');
  const std::string yol122 = "/" + std::string(121, 'y');
  const std::string paylasim = R"(\\dosya-sunucu.local\ortak$)";
  return {
      // ag_tani
      {"ag_tani", {{"hedef", "example.com"}, {"port", 443.0}}, ""},
      {"ag_tani", {{"hedef", "192.0.2.1"}, {"port", 443}}, ""},
      {"ag_tani", {{"hedef", "a"}, {"port", 1.0}}, ""},
      {"ag_tani", {{"hedef", host253}, {"port", 65535.0}}, ""},
      {"ag_tani", {{"hedef", host254}, {"port", 443.0}}, kHostHata},
      {"ag_tani", {{"hedef", "Example.com"}, {"port", 443.0}}, kHostHata},
      {"ag_tani", {{"hedef", "example..com"}, {"port", 443.0}}, kHostHata},
      {"ag_tani", {{"hedef", "exa_mple.com"}, {"port", 443.0}}, kHostHata},
      {"ag_tani", {{"hedef", ""}, {"port", 443.0}}, kHostHata},
      {"ag_tani", {{"hedef", "example.com\n"}, {"port", 443.0}}, kHostHata},
      {"ag_tani", {{"hedef", nullptr}, {"port", 443.0}}, kHostHata},
      {"ag_tani", {{"hedef", 5.0}, {"port", 443.0}}, kHostHata},
      {"ag_tani", {{"port", 443.0}}, kHostHata},
      {"ag_tani", {{"hedef", "example.com"}, {"port", "443"}}, kPortHata},
      {"ag_tani", {{"hedef", "example.com"}, {"port", 0.0}}, kPortHata},
      {"ag_tani", {{"hedef", "example.com"}, {"port", 65536.0}}, kPortHata},
      {"ag_tani", {{"hedef", "example.com"}, {"port", 80.5}}, kPortHata},
      {"ag_tani", {{"hedef", "example.com"}, {"port", -443.0}}, kPortHata},
      {"ag_tani", {{"hedef", "example.com"}, {"port", true}}, kPortHata},
      {"ag_tani", {{"hedef", "example.com"}}, kPortHata},
      {"ag_tani", {{"hedef", "example.com"}, {"port", 443.0}, {"extra", 1.0}}, R"(beklenmeyen parametre: "extra")"},
      // An unexpected key is reported before any value is looked at.
      {"ag_tani", {{"hedef", "BAD"}, {"zzz", 1.0}}, R"(beklenmeyen parametre: "zzz")"},
      {"ag_tani", {{"hedef", "example.com"}, {"port", 443.0}, {std::string(40, 'q'), 1.0}},
       "beklenmeyen parametre: \"" + std::string(32, 'q') + "…\""},
      // web_erisim_tani
      {"web_erisim_tani", {{"hedef", "example.com"}}, ""},
      {"web_erisim_tani", {{"hedef", "example.com"}, {"yol", "/"}}, ""},
      {"web_erisim_tani", {{"hedef", "example.com"}, {"yol", "/a/../b~c_d-e.f"}}, ""},
      {"web_erisim_tani", {{"hedef", "example.com"}, {"yol", yol121}, {"port", 8443.0}}, ""},
      {"web_erisim_tani", {{"hedef", "example.com"}, {"yol", yol122}}, kWebYolHata},
      {"web_erisim_tani", {{"hedef", "example.com"}, {"yol", "a/b"}}, kWebYolHata},
      {"web_erisim_tani", {{"hedef", "example.com"}, {"yol", "/a b"}}, kWebYolHata},
      {"web_erisim_tani", {{"hedef", "example.com"}, {"yol", "/a?b"}}, kWebYolHata},
      {"web_erisim_tani", {{"hedef", "example.com"}, {"yol", ""}}, kWebYolHata},
      {"web_erisim_tani", {{"hedef", "example.com"}, {"yol", nullptr}}, kWebYolHata},
      {"web_erisim_tani", {{"hedef", "example.com"}, {"port", "8443"}}, kWebPortHata},
      {"web_erisim_tani", {{"hedef", "example.com"}, {"port", nullptr}}, kWebPortHata},
      {"web_erisim_tani", {{"yol", "/"}}, kWebHostHata},
      {"web_erisim_tani", {{"hedef", "example.com"}, {"port", 0.0}, {"yol", "bad"}}, kWebPortHata},
      {"web_erisim_tani", {{"hedef", "example.com"}, {"hedef2", 1.0}}, R"(beklenmeyen parametre: "hedef2")"},
      // proxy_hosts_tani
      {"proxy_hosts_tani", {}, ""},
      {"proxy_hosts_tani", {{"hedef", "proxy.local"}}, ""},
      {"proxy_hosts_tani", {{"hedef", nullptr}}, kProxyHata},
      {"proxy_hosts_tani", {{"hedef", "a..b"}}, kProxyHata},
      {"proxy_hosts_tani", {{"port", 1.0}}, R"(beklenmeyen parametre: "port")"},
      // ekran_goruntusu
      {"ekran_goruntusu", {}, ""},
      {"ekran_goruntusu", {{"ekran", "tum"}}, ""},
      {"ekran_goruntusu", {{"ekran", "birincil"}}, ""},
      {"ekran_goruntusu", {{"ekran", "TUM"}}, kEkranHata},
      {"ekran_goruntusu", {{"ekran", 1.0}}, kEkranHata},
      {"ekran_goruntusu", {{"ekran", nullptr}}, kEkranHata},
      // program_kur
      {"program_kur", {{"paket", "winscp"}}, ""},
      {"program_kur", {{"paket", "sumatrapdf"}}, ""},
      {"program_kur", {{"paket", "WinSCP"}}, R"(program_kur.paket katalogda yok: "WinSCP")"},
      {"program_kur", {{"paket", std::string(40, 'p')}},
       "program_kur.paket katalogda yok: \"" + std::string(32, 'p') + "…\""},
      {"program_kur", {{"paket", 5.0}}, "program_kur.paket zorunlu"},
      {"program_kur", {}, "program_kur.paket zorunlu"},
      // ag_surucu_esle
      {"ag_surucu_esle", {{"harf", "E"}, {"yol", paylasim}}, ""},
      {"ag_surucu_esle", {{"harf", "Z"}, {"yol", paylasim}, {"kalici", true}}, ""},
      {"ag_surucu_esle", {{"harf", "D"}, {"yol", paylasim}, {"kalici", false}}, ""},
      {"ag_surucu_esle", {{"harf", "C"}, {"yol", paylasim}}, kHarfHata},
      {"ag_surucu_esle", {{"harf", "d"}, {"yol", paylasim}}, kHarfHata},
      {"ag_surucu_esle", {{"harf", "DE"}, {"yol", paylasim}}, kHarfHata},
      {"ag_surucu_esle", {{"yol", paylasim}}, kHarfHata},
      {"ag_surucu_esle", {{"harf", "E"}, {"yol", R"(\\sunucu\ortak\alt)"}}, kPaylasimHata},
      {"ag_surucu_esle", {{"harf", "E"}, {"yol", R"(\\a..b\ortak)"}}, kPaylasimHata},
      {"ag_surucu_esle", {{"harf", "E"}, {"yol", R"(\\sunucu\or..tak)"}}, kPaylasimHata},
      {"ag_surucu_esle", {{"harf", "E"}, {"yol", R"(\sunucu\ortak)"}}, kPaylasimHata},
      {"ag_surucu_esle", {{"harf", "E"}, {"yol", "//sunucu/ortak"}}, kPaylasimHata},
      {"ag_surucu_esle", {{"harf", "E"}}, kPaylasimHata},
      {"ag_surucu_esle", {{"harf", "E"}, {"yol", paylasim}, {"kalici", "true"}}, kKaliciHata},
      {"ag_surucu_esle", {{"harf", "E"}, {"yol", paylasim}, {"kalici", nullptr}}, kKaliciHata},
      // commands without parameters
      {"sistem_bilgisi", {}, ""},
      {"sistem_bilgisi", {{"a", 1.0}}, "sistem_bilgisi parametre almaz"},
      {"vpn_durumu", {{"hedef", "example.com"}}, "vpn_durumu parametre almaz"},
      // unknown command
      {"Ag_tani", {}, R"(komut bilinmiyor: "Ag_tani")"},
      {"", {}, R"(komut bilinmiyor: "")"},
  };
}

TEST(KomutParametre, Kurallar) {
  for (const auto& d : parametreDurumlari()) {
    std::string anahtarlar;
    for (const auto& [k, v] : d.parametreler) anahtarlar += k.substr(0, 12) + " ";
    EXPECT_EQ(hataMetni(protokol::KomutParametreDogrula(d.komut, d.parametreler)), d.hata)
        << d.komut << " {" << anahtarlar << "}";
  }
}

TEST(KomutParametre, UzunBilinmeyenKomutKisaltilir) {
  EXPECT_EQ(hataMetni(protokol::KomutParametreDogrula(std::string(40, 'z'), {})),
            "komut bilinmiyor: \"" + std::string(32, 'z') + "…\"");
}

TEST(FazlaAnahtar, IlkIzinsizAnahtariAdlandirir) {
  const Nesne p{{"b", 1.0}, {"a", 1.0}, {"c", 1.0}};
  EXPECT_EQ(hataMetni(protokol::fazlaAnahtar(p, {"a", "b", "c"})), "");
  EXPECT_EQ(hataMetni(protokol::fazlaAnahtar(p, {"b"})), R"(beklenmeyen parametre: "a")");
  EXPECT_EQ(hataMetni(protokol::fazlaAnahtar(p, {"a", "b"})), R"(beklenmeyen parametre: "c")");
  EXPECT_EQ(hataMetni(protokol::fazlaAnahtar({}, {})), "");
}

struct TamSayiDurumu {
  const char* ad;
  Deger deger;
  std::int64_t beklenen;
  bool tam;
};

TEST(TamSayi, Degerler) {
  constexpr double kIkiUzeri63 = 9223372036854775808.0;
  const TamSayiDurumu durumlar[] = {
      {"Int64", Deger(std::int64_t{443}), 443, true},
      {"Int64Negatif", Deger(std::int64_t{-7}), -7, true},
      {"Int64EnBuyuk", Deger(std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max(), true},
      {"DoubleTam", Deger(443.0), 443, true},
      {"DoubleUsIle", Deger(4.43e2), 443, true},
      {"EksiSifir", Deger(-0.0), 0, true},
      {"Kesirli", Deger(80.5), 0, false},
      {"KucukKesir", Deger(1e-300), 0, false},
      {"NaN", Deger(std::nan("")), 0, false},
      {"ArtiSonsuz", Deger(std::numeric_limits<double>::infinity()), 0, false},
      {"EksiSonsuz", Deger(-std::numeric_limits<double>::infinity()), 0, false},
      // 9223372036854775807 is not a double: the literal rounds to 2^63, outside the range.
      {"MaxYuvarlanir", Deger(9.223372036854775807e18), 0, false},
      {"IkiUzeri63", Deger(kIkiUzeri63), 0, false},
      {"63AltindakiEnBuyuk", Deger(std::nextafter(kIkiUzeri63, 0.0)), 9223372036854774784, true},
      {"EnKucuk", Deger(-kIkiUzeri63), std::numeric_limits<std::int64_t>::min(), true},
      {"EnKucukAlti", Deger(std::nextafter(-kIkiUzeri63, -1e300)), 0, false},
      {"Buyuk", Deger(1e300), 0, false},
      {"Metin", Deger("443"), 0, false},
      {"Bool", Deger(true), 0, false},
      {"Null", Deger(nullptr), 0, false},
      {"Dizi", Deger(Dizi{Deger(1.0)}), 0, false},
      {"Nesne", Deger(Nesne{{"a", 1.0}}), 0, false},
  };
  for (const auto& d : durumlar) {
    const auto [deger, tam] = protokol::tamSayi(&d.deger);
    EXPECT_EQ(tam, d.tam) << d.ad;
    EXPECT_EQ(deger, d.beklenen) << d.ad;
  }
  const auto [deger, tam] = protokol::tamSayi(nullptr);
  EXPECT_FALSE(tam);
  EXPECT_EQ(deger, 0);
}

TEST(EkranSecimi, YalnizTumMetni) {
  EXPECT_EQ(protokol::EkranSecimi({}), "birincil");
  EXPECT_EQ(protokol::EkranSecimi({{"ekran", "tum"}}), "tum");
  EXPECT_EQ(protokol::EkranSecimi({{"ekran", "birincil"}}), "birincil");
  EXPECT_EQ(protokol::EkranSecimi({{"ekran", "TUM"}}), "birincil");
  EXPECT_EQ(protokol::EkranSecimi({{"ekran", 1.0}}), "birincil");
}

TEST(AgTaniPort, TamSayiYaDaSifir) {
  EXPECT_EQ(protokol::AgTaniPort({}), 0);
  EXPECT_EQ(protokol::AgTaniPort({{"port", 8443.0}}), 8443);
  EXPECT_EQ(protokol::AgTaniPort({{"port", std::int64_t{22}}}), 22);
  EXPECT_EQ(protokol::AgTaniPort({{"port", "443"}}), 0);
  EXPECT_EQ(protokol::AgTaniPort({{"port", 80.5}}), 0);
}

// ---- the hand-written matchers against the patterns themselves ----

using Rastgele = std::mt19937;

// A text of `uzunluk` characters drawn from `harfler`.
std::string rastgeleMetin(Rastgele& r, std::string_view harfler, std::size_t uzunluk) {
  std::string s(uzunluk, ' ');
  for (char& c : s) c = harfler[r() % harfler.size()];
  return s;
}

// Half of the texts get one character replaced by one from `kotu`.
std::string boz(Rastgele& r, std::string s, std::string_view kotu) {
  if (!s.empty() && r() % 2 == 0) s[r() % s.size()] = kotu[r() % kotu.size()];
  return s;
}

// Lengths spread evenly, with a third of them near the limit `sinir`.
std::size_t uzunluk(Rastgele& r, std::size_t sinir) {
  return r() % 3 == 0 ? sinir - std::min<std::size_t>(r() % 5, sinir) : r() % (sinir + 1);
}

std::string hostUret(Rastgele& r) { return boz(r, rastgeleMetin(r, "abz09.-", uzunluk(r, 255)), "A_ \n/\xc3Z"); }
std::string yolUret(Rastgele& r) {
  // GCC 12 misreads "x" + std::string&& at -O2 and above as an overlapping copy
  // of exabytes (-Wrestrict, GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  return boz(r, "/" + rastgeleMetin(r, "aZ09/_.~-", uzunluk(r, 122)), " ?#%\n\\\xc3");
#pragma GCC diagnostic pop
}
std::string harfUret(Rastgele& r) { return rastgeleMetin(r, "ABCDEFYZ[@dz\n", r() % 3); }
std::string paylasimUret(Rastgele& r) {
  return boz(r,
             "\\\\" + rastgeleMetin(r, "sS0.-", uzunluk(r, 65)) + "\\" + rastgeleMetin(r, "pP9_$.-", uzunluk(r, 82)),
             "\\ /\n_$x");
}

struct DesenDurumu {
  const char* ad;
  bool (*eslestir)(std::string_view);
  const char* desen;
  std::string (*uret)(Rastgele&);
};

void PrintTo(const DesenDurumu& d, std::ostream* os) { *os << d.ad; }

class DesenEsdegerligi : public ::testing::TestWithParam<DesenDurumu> {};

// Boost.Regex rather than std::regex: libstdc++'s engine unrolls {1,253} and
// runs out of memory. Its "^" and "$" are line anchors, so the patterns'
// whole-text anchors are written \A and \z for it.
boost::regex tamMetin(std::string desen) {
  desen = "\\A" + desen.substr(1, desen.size() - 2) + "\\z";
  return boost::regex(desen);
}

TEST_P(DesenEsdegerligi, RegexIleAyniSonuc) {
  const auto& d = GetParam();
  const boost::regex desen = tamMetin(d.desen);
  Rastgele r(20260923);
  int uyan = 0;
  int uymayan = 0;
  for (int n = 0; n < 3000; ++n) {
    const std::string s = d.uret(r);
    const bool beklenen = boost::regex_search(s, desen);
    (beklenen ? uyan : uymayan)++;
    EXPECT_EQ(d.eslestir(s), beklenen) << testing::PrintToString(s);
  }
  // Both outcomes must be common, or the comparison proves little.
  EXPECT_GT(uyan, 300);
  EXPECT_GT(uymayan, 300);
}

INSTANTIATE_TEST_SUITE_P(
    Desenler, DesenEsdegerligi,
    ::testing::Values(DesenDurumu{"host", protokol::hostDeseni, "^[a-z0-9.-]{1,253}$", hostUret},
                      DesenDurumu{"yol", protokol::yolDeseni, "^/[A-Za-z0-9/_.~-]{0,120}$", yolUret},
                      DesenDurumu{"harf", protokol::harfDeseni, "^[D-Z]$", harfUret},
                      DesenDurumu{"paylasim", protokol::paylasimDeseni,
                                  R"(^\\\\[A-Za-z0-9.-]{1,63}\\[A-Za-z0-9_$.-]{1,80}$)", paylasimUret}),
    [](const auto& bilgi) { return std::string(bilgi.param.ad); });

TEST(Desenler, SinirDurumlari) {
  EXPECT_TRUE(protokol::hostDeseni(std::string(253, 'a')));
  EXPECT_FALSE(protokol::hostDeseni(std::string(254, 'a')));
  EXPECT_FALSE(protokol::hostDeseni(""));
  EXPECT_TRUE(protokol::yolDeseni("/"));
  // GCC 12 misreads "x" + std::string&& at -O2 and above as an overlapping copy
  // of exabytes (-Wrestrict, GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  EXPECT_TRUE(protokol::yolDeseni("/" + std::string(120, 'a')));
  EXPECT_FALSE(protokol::yolDeseni("/" + std::string(121, 'a')));
#pragma GCC diagnostic pop
  EXPECT_FALSE(protokol::yolDeseni("/a\n"));
  EXPECT_TRUE(protokol::harfDeseni("D"));
  EXPECT_FALSE(protokol::harfDeseni("Z\n"));
  const std::string s63(63, 's');
  const std::string p80(80, 'p');
  EXPECT_TRUE(protokol::paylasimDeseni("\\\\" + s63 + "\\" + p80));
  EXPECT_FALSE(protokol::paylasimDeseni("\\\\" + s63 + "s\\" + p80));
  EXPECT_FALSE(protokol::paylasimDeseni("\\\\" + s63 + "\\" + p80 + "p"));
  EXPECT_FALSE(protokol::paylasimDeseni("\\\\\\p"));
  EXPECT_FALSE(protokol::paylasimDeseni("\\\\s\\"));
  EXPECT_TRUE(protokol::paylasimDeseni("\\\\s\\p"));
}

}  // namespace
