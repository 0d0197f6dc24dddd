// The history writer on real files: the lines it writes, the checks of its
// directory and file, rotation at 1 MiB, the 64 KiB line cap, and a write
// that fails (a refused path, a file that cannot grow) warning once.
#include "gecmis/kaydedici.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gecmis/gecmis_metni.h"
#include "gecmis/gecmis_yardim.h"
#include "gecmis/gecmis_yolu.h"
#include "gecmis/olay_satiri.h"
#include "ortak/gecici_dizin.h"
#include "protokol/json_okuyucu.h"
#include "protokol/json_yazici.h"
#include "protokol/mesaj.h"

namespace {

using namespace gecmistest;
namespace json = protokol::json;

constexpr const char* kAn = "2026-12-14T22:00:00.000Z";

std::chrono::system_clock::time_point sabitKayitAni() {
  return std::chrono::sys_days{std::chrono::year{2026} / 12 / 14} + std::chrono::hours{22};
}

std::size_t kacKez(const std::string& metin, std::string_view parca) {
  std::size_t n = 0;
  for (auto p = metin.find(parca); p != std::string::npos; p = metin.find(parca, p + 1)) ++n;
  return n;
}

class KaydediciTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kUtc); }

  std::unique_ptr<gecmis::Kaydedici> kaydedici(const std::string& d) {
    auto log = std::make_shared<temel::Gunlukcu>([this](std::string_view s) { gunluk += s; });
    return std::make_unique<gecmis::Kaydedici>(d, log, sabitKayitAni);
  }

 public:
  testler::GeciciDizin ev;
  const std::string dizin = ev / "durum/tervan-uzak";
  const std::string dosya = dizin + "/gecmis.jsonl";
  std::string gunluk;
};

TEST_F(KaydediciTest, HerOlayBirSatirSirasiylaVeGorunturuSaklamadan) {
  auto k = kaydedici(dizin);
  k->IstekGeldi(Istek("s1", "Merhaba", {"ag_tani", "ekran_goruntusu"}));
  k->KararVerildi(Karar("s1", true));
  k->KomutGeldi(Komut("s1", "k1", "ag_tani", {{"host", "ornek.test"}, {"port", 443}}));
  k->Gonderildi(Sonuc("s1", "k1", false, "hedef_yasak"), 321);
  k->KomutGeldi(Komut("s1", "k2", "ekran_goruntusu", {{"ekran", "tumu"}}));
  auto ekran = Sonuc("s1", "k2", true);
  ekran.VeriB64 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk";
  ekran.Alanlar = {{"genislik", std::int64_t{1920}}, {"yukseklik", std::int64_t{1080}}};
  ekran.EkranNo = 1;
  ekran.EkranSayisi = 2;
  k->Gonderildi(ekran, 5000);
  k->Gonderildi(Karar("s1", true), 60);  // only results are recorded as sent
  k->OturumBitti("s1", baglanti::OturumSonu::Relay, "tamam");
  k->OturumBitti("s1", baglanti::OturumSonu::Kullanici, "");

  const std::vector<std::string> beklenen = {
      R"({"komutlar":["ag_tani","ekran_goruntusu"],"metin":"Merhaba","olay":"istek","oturum":"s1","zaman":"2026-12-14T22:00:00.000Z","zaman_asimi_sn":30})",
      R"({"olay":"karar","onay":true,"oturum":"s1","zaman":"2026-12-14T22:00:00.000Z"})",
      R"({"komut":"ag_tani","komut_id":"k1","olay":"komut","oturum":"s1","parametreler":{"host":"ornek.test","port":443},"zaman":"2026-12-14T22:00:00.000Z"})",
      R"({"bayt":321,"hata":"hedef_yasak","komut_id":"k1","ok":false,"olay":"sonuc","oturum":"s1","zaman":"2026-12-14T22:00:00.000Z"})",
      R"({"komut":"ekran_goruntusu","komut_id":"k2","olay":"komut","oturum":"s1","parametreler":{"ekran":"tumu"},"zaman":"2026-12-14T22:00:00.000Z"})",
      R"({"bayt":5000,"ekran_no":1,"ekran_sayisi":2,"genislik":1920,"komut_id":"k2","ok":true,"olay":"sonuc","oturum":"s1","yukseklik":1080,"zaman":"2026-12-14T22:00:00.000Z"})",
      R"({"neden":"relay","olay":"oturum_sonu","oturum":"s1","relay_nedeni":"tamam","zaman":"2026-12-14T22:00:00.000Z"})",
      R"({"neden":"kullanici","olay":"oturum_sonu","oturum":"s1","zaman":"2026-12-14T22:00:00.000Z"})",
  };
  EXPECT_EQ(Satirlar(dosya), beklenen);
  EXPECT_EQ(testler::DosyaIcerigi(dosya).find("iVBOR"), std::string::npos);
  EXPECT_EQ(testler::Mod(dizin), 0700);
  EXPECT_EQ(testler::Mod(dosya), 0600);
  EXPECT_TRUE(gunluk.empty()) << gunluk;
}

TEST_F(KaydediciTest, GenisIzinlerDaraltilirDosyaSonaEklenir) {
  testler::Umask maske(0);
  std::filesystem::create_directories(dizin);
  ::chmod(dizin.c_str(), 0755);
  testler::DosyaYaz(dosya, "{\"eski\":1}\n");
  ::chmod(dosya.c_str(), 0644);

  ASSERT_TRUE(kaydedici(dizin)->Ekle(gecmis::KararOlayi(Karar("s", false, "kullanici"))));
  EXPECT_EQ(testler::Mod(dizin), 0700);
  EXPECT_EQ(testler::Mod(dosya), 0600);
  const auto satirlar = Satirlar(dosya);
  ASSERT_EQ(satirlar.size(), 2u);
  EXPECT_EQ(satirlar[0], "{\"eski\":1}");
}

// Each way the path may be planted or taken: the event is refused, nothing
// is written through it, and the run's single WARN names the cause.
TEST_F(KaydediciTest, GuvenilmeyenYolReddedilirBirKezUyarilir) {
  struct Durum {
    const char* ad;
    std::function<void(const KaydediciTest&, const std::string& hedef)> hazirla;
    const char* neden;
  };
  const std::vector<Durum> durumlar = {
      {"dosya sembolik bağ",
       [](const KaydediciTest& t, const std::string& hedef) {
         std::filesystem::create_directories(t.dizin);
         ::chmod(t.dizin.c_str(), 0700);
         testler::DosyaYaz(hedef, "");
         std::filesystem::create_symlink(hedef, t.dosya);
       },
       "gecmis.jsonl: sembolik bağ, izlenmez"},
      {"dizin sembolik bağ",
       [](const KaydediciTest& t, const std::string& hedef) {
         std::filesystem::create_directories(hedef);
         std::filesystem::create_directories(t.ev / "durum");
         std::filesystem::create_symlink(hedef, t.dizin);
       },
       "tervan-uzak: sembolik bağ, izlenmez"},
      {"dizin başkasının",
       [](const KaydediciTest& t, const std::string&) {
         std::filesystem::create_directories(t.dizin);
         ASSERT_TRUE(testler::BaskasinaVer(t.dizin));
       },
       "başka bir kullanıcıya ait"},
      {"dosya başkasının",
       [](const KaydediciTest& t, const std::string&) {
         std::filesystem::create_directories(t.dizin);
         testler::DosyaYaz(t.dosya, "");
         ASSERT_TRUE(testler::BaskasinaVer(t.dosya));
       },
       "başka bir kullanıcıya ait"},
      {"dosya FIFO",
       [](const KaydediciTest& t, const std::string&) {
         std::filesystem::create_directories(t.dizin);
         ASSERT_EQ(::mkfifo(t.dosya.c_str(), 0600), 0);
       },
       "open"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    std::filesystem::remove_all(ev / "durum");
    std::filesystem::remove_all(ev / "hedef");
    gunluk.clear();
    const std::string hedef = ev / "hedef";
    d.hazirla(*this, hedef);

    auto k = kaydedici(dizin);
    k->IstekGeldi(Istek("s1", "Merhaba", {"sistem_bilgisi"}));
    k->KararVerildi(Karar("s1", true));
    k->OturumBitti("s1", baglanti::OturumSonu::Baglanti, "");

    EXPECT_EQ(kacKez(gunluk, "level=WARN msg=\"oturum geçmişi yazılamadı\""), 1u) << gunluk;
    EXPECT_EQ(kacKez(gunluk, "\n"), 1u) << gunluk;
    EXPECT_NE(gunluk.find(d.neden), std::string::npos) << gunluk;
    if (testler::Var(hedef) && std::filesystem::is_regular_file(hedef)) {
      EXPECT_EQ(testler::DosyaIcerigi(hedef), "");
    }
    if (std::filesystem::is_directory(hedef)) {
      EXPECT_TRUE(std::filesystem::is_empty(hedef));
    }
    if (testler::Var(dosya) && !std::filesystem::is_symlink(dosya) && std::filesystem::is_regular_file(dosya)) {
      EXPECT_EQ(testler::DosyaIcerigi(dosya), "");
    }
  }
}

// A file that cannot grow (as on a full disk): the part of a line written is
// taken back, the WARN comes once, and a later event that fits is written.
TEST_F(KaydediciTest, YazilamayanSatirGeriAlinirSonrakiYazilir) {
  auto k = kaydedici(dizin);
  // A request waits for its decision before it is written.
  k->IstekGeldi(Istek("s1", "ilk", {"sistem_bilgisi"}));
  k->KararVerildi(Karar("s1", true));
  const auto ilkBoy = std::filesystem::file_size(dosya);
  {
    testler::DosyaBoyuSiniri sinir(ilkBoy + 40);
    k->KomutGeldi(Komut("s1", "k1", "sistem_bilgisi", {{"dolgu", std::string(500, 'x')}}));
    k->KomutGeldi(Komut("s1", "k2", "sistem_bilgisi", {{"dolgu", std::string(500, 'y')}}));
  }
  k->OturumBitti("s1", baglanti::OturumSonu::Baglanti, "");
  const auto satirlar = Satirlar(dosya);
  ASSERT_EQ(satirlar.size(), 3u) << testler::DosyaIcerigi(dosya);
  EXPECT_NE(satirlar[0].find("\"ilk\""), std::string::npos);
  EXPECT_NE(satirlar[1].find("\"karar\""), std::string::npos);
  EXPECT_NE(satirlar[2].find("oturum_sonu"), std::string::npos);
  EXPECT_EQ(kacKez(gunluk, "oturum geçmişi yazılamadı"), 1u) << gunluk;
}

TEST_F(KaydediciTest, BirMegabaytiGecenDosyaDevredilirIkiDosyaKalir) {
  auto k = kaydedici(dizin);
  const std::string dolgu(10'000, 'a');
  const int toplam = 260;  // about 2.5 MiB: two rotations
  // Commands of sessions never accepted here: each is written at once.
  // GCC 12 misreads "x" + std::string&& at -O2 and above as an overlapping copy
  // of exabytes (-Wrestrict, GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  for (int i = 0; i < toplam; ++i) {
    k->KomutGeldi(Komut("s" + std::to_string(i), "k", "sistem_bilgisi", {{"dolgu", dolgu}}));
  }
#pragma GCC diagnostic pop

  std::vector<std::string> adlar;
  for (const auto& g : std::filesystem::directory_iterator(dizin)) adlar.push_back(g.path().filename().string());
  std::sort(adlar.begin(), adlar.end());
  EXPECT_EQ(adlar, (std::vector<std::string>{"gecmis.1.jsonl", "gecmis.jsonl"}));

  const std::string eski = dizin + "/gecmis.1.jsonl";
  EXPECT_LE(std::filesystem::file_size(eski), gecmis::kDosyaSiniri);
  EXPECT_LE(std::filesystem::file_size(dosya), gecmis::kDosyaSiniri);
  // The older file was full: one more line would have passed 1 MiB.
  const auto satirBoyu = Satirlar(dosya).front().size() + 1;
  EXPECT_GT(std::filesystem::file_size(eski) + satirBoyu, gecmis::kDosyaSiniri);
  EXPECT_EQ(testler::Mod(eski), 0600);

  // Together they hold the latest events, in order, without a gap.
  auto satirlar = Satirlar(eski);
  const auto yeni = Satirlar(dosya);
  satirlar.insert(satirlar.end(), yeni.begin(), yeni.end());
  const int ilk = toplam - static_cast<int>(satirlar.size());
  ASSERT_GT(ilk, 0);
  for (std::size_t i = 0; i < satirlar.size(); ++i) {
    ASSERT_NE(satirlar[i].find("\"oturum\":\"s" + std::to_string(ilk + static_cast<int>(i)) + "\""),
              std::string::npos)
        << i;
  }
}

std::uintmax_t gecmisBoyu(const std::string& dizin) {
  std::uintmax_t n = 0;
  for (const auto& g : std::filesystem::directory_iterator(dizin)) n += g.file_size();
  return n;
}

// What a relay repeats without the user is counted: requests answered
// "gosterilemedi" at once, and commands the request did not name (with
// their refusals), become a line per run and minute; the accepted session
// they came after stays in the listing.
TEST_F(KaydediciTest, GosterilmeyenIsteklerVeOnaysizKomutlarSayilir) {
  auto an = sabitKayitAni();
  auto log = std::make_shared<temel::Gunlukcu>([this](std::string_view s) { gunluk += s; });
  auto k = std::make_unique<gecmis::Kaydedici>(dizin, log, [&an] { return an += std::chrono::milliseconds(100); });
  k->IstekGeldi(Istek("kabul", "Gerçek oturum", {"sistem_bilgisi"}));
  k->KararVerildi(Karar("kabul", true));
  k->KomutGeldi(Komut("kabul", "k0", "sistem_bilgisi"));
  k->Gonderildi(Sonuc("kabul", "k0", true), 200);
  for (int i = 0; i < 700; ++i) {
    const std::string id = "mesgul" + std::to_string(i);
    k->IstekGeldi(Istek(id, "sel", {"sistem_bilgisi"}));
    k->KararVerildi(Karar(id, false, "gosterilemedi"));
  }
  for (int i = 0; i < 5000; ++i) {
    const std::string id = "k" + std::to_string(i + 1);
    k->KomutGeldi(Komut("kabul", id, "ekran_goruntusu"));
    k->Gonderildi(Sonuc("kabul", id, false, "komut_onaylanmadi"), 90);
  }
  k->OturumBitti("kabul", baglanti::OturumSonu::Relay, "tamam");
  k.reset();

  std::int64_t istekler = 0, komutlar = 0;
  const auto satirlar = Satirlar(dosya);
  for (const auto& satir : satirlar) {
    auto d = json::DegerOku(satir);
    ASSERT_TRUE(d) << satir;
    const auto& n = std::get<json::Nesne>(d->v);
    const auto tur = std::get<std::string>(n.at("olay").v);
    if (tur == "gosterilmeyen_istekler") istekler += static_cast<std::int64_t>(std::get<double>(n.at("sayi").v));
    if (tur == "onaysiz_komutlar") komutlar += static_cast<std::int64_t>(std::get<double>(n.at("sayi").v));
    EXPECT_EQ(satir.find("mesgul"), std::string::npos) << satir;
    EXPECT_EQ(satir.find("komut_onaylanmadi"), std::string::npos) << satir;
  }
  EXPECT_EQ(istekler, 700);
  EXPECT_EQ(komutlar, 5000);
  // 570 s of commands at 100 ms: a line per minute, not per command.
  EXPECT_LE(satirlar.size(), 4u + 2u + 10u + 1u) << testler::DosyaIcerigi(dosya);
  EXPECT_LT(gecmisBoyu(dizin), 8u * 1024u);

  const std::string metin = gecmis::GecmisMetni(dizin, 10);
  EXPECT_NE(metin.find("Gerçek oturum"), std::string::npos) << metin;
  EXPECT_NE(metin.find("Onaylamadığınız 5000 komut istendi"), std::string::npos) << metin;
  EXPECT_NE(metin.find("700 destek isteği size gösterilmeden geri çevrildi"), std::string::npos) << metin;
  EXPECT_EQ(gunluk, "");
}

// A flood of questions left to time out rotates the files many times: the
// sessions the user answered stay (the last twenty), and the history stays
// within its three files.
TEST_F(KaydediciTest, DonguYanitlananOturumlariSaklar) {
  auto k = kaydedici(dizin);
  for (int i = 0; i < 25; ++i) {
    const std::string id = "yanit" + std::to_string(i);
    k->IstekGeldi(Istek(id, "Yanıtlanan " + std::to_string(i), {"sistem_bilgisi"}));
    k->KararVerildi(i % 2 ? Karar(id, false, "kullanici") : Karar(id, true));
    if (i % 2 == 0) k->OturumBitti(id, baglanti::OturumSonu::Kullanici, "");
  }
  const std::string dolgu(1000, 'd');
  for (int i = 0; i < 3000; ++i) {  // about 7 MiB of lines
    const std::string id = "sel" + std::to_string(i);
    k->IstekGeldi(Istek(id, dolgu, {"sistem_bilgisi"}, 1));
    k->KararVerildi(Karar(id, false, "zaman_asimi"));
  }
  EXPECT_LE(gecmisBoyu(dizin), 3 * gecmis::kDosyaSiniri);
  EXPECT_EQ(testler::Mod(dizin + "/gecmis.yanitlanan.jsonl"), 0600);
  const std::string metin = gecmis::GecmisMetni(dizin, 100000);
  for (int i = 0; i < 25; ++i) {
    const bool kalir = i >= 5;
    EXPECT_EQ(metin.find("| Yanıtlanan " + std::to_string(i) + "\n") != std::string::npos, kalir) << i;
  }
  EXPECT_NE(metin.find("Karar: reddedildi (siz reddettiniz)"), std::string::npos);
  EXPECT_NE(metin.find("Oturum bitti: siz “Kes” ile kestiniz"), std::string::npos);
}

TEST(OlaySatiri, UzunOlayKesilirIsaretlenirJsonKalir) {
  struct Durum {
    const char* ad;
    json::Nesne olay;
    bool kesilir;
  };
  json::Dizi cokOge(20'000, json::Deger("ab"));
  const std::vector<Durum> durumlar = {
      {"kısa", gecmis::KomutOlayi(Komut("s", "k", "ag_tani", {{"host", "ornek.test"}})), false},
      // 1000 line separators: six bytes each once escaped, still well below the cap.
      {"kaçışlı metin", gecmis::IstekOlayi(Istek("s", [] {
         std::string m;
         for (int i = 0; i < 1000; ++i) m += "\u2028";
         return m;
       }(), {"sistem_bilgisi"})), false},
      {"uzun parametre", gecmis::KomutOlayi(Komut("s", "k", "ag_tani", {{"host", std::string(200'000, 'h')}})), true},
      {"kaçışla büyüyen", gecmis::KomutOlayi(Komut("s", "k", "ag_tani", {{"host", std::string(20'000, '\x01')}})),
       true},
      {"çok öğe", gecmis::KomutOlayi(Komut("s", "k", "ag_tani", {{"liste", cokOge}})), true},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const std::string satir = gecmis::Satir(kAn, d.olay, gecmis::kSatirSiniri);
    EXPECT_LE(satir.size(), gecmis::kSatirSiniri);
    ASSERT_EQ(satir.back(), '\n');
    EXPECT_EQ(satir.find('\n'), satir.size() - 1);
    auto deger = json::DegerOku(std::string_view(satir).substr(0, satir.size() - 1));
    ASSERT_TRUE(deger) << deger.error().Metin();
    const auto& nesne = std::get<json::Nesne>(deger->v);
    EXPECT_EQ(nesne.contains("kesildi"), d.kesilir);
    EXPECT_EQ(nesne.at("zaman"), json::Deger(kAn));
    EXPECT_EQ(nesne.at("oturum"), json::Deger("s"));
    EXPECT_EQ(nesne.at("olay"), d.olay.at("olay"));
    if (!d.kesilir) {
      json::Nesne beklenen = d.olay;
      beklenen["zaman"] = kAn;
      auto beklenenDeger = json::DegerOku(*protokol::json::Yaz(json::Deger(beklenen)));
      ASSERT_TRUE(beklenenDeger);
      EXPECT_EQ(*beklenenDeger, *deger);
    }
  }
}

}  // namespace
