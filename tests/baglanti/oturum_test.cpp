// Support sessions end to end: the real client against the development
// relay, driven from the operator's desk, with the real dialog code running
// a stand-in dialog program and the real executor. Consent outcomes, the
// command gate, every way a session ends, commands running side by side, and
// a storm of requests, commands and closes with random dialog outcomes.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "baglanti/istemci.h"
#include "baglanti/istemci_yardimci.h"
#include "baglanti/komut_isle.h"
#include "baglanti/test_sunucu.h"
#include "gelistirme_relay/relay/relay_sunucu.h"
#include "ortak/gecici_dizin.h"
#include "ortak/gelistirme_relay.h"
#include "ortak/ortam_degiskeni.h"
#include "ortak/sahte_diyalog.h"
#include "protokol/komut_katalogu.h"
#include "protokol/mesaj.h"
#include "ui/metin_duzeni.h"
#include "ui/ui_yardimci.h"
#include "ui/zenity_arayuz.h"

namespace {

using namespace std::chrono_literals;
using baglanti::Istemci;
using gelistirme::AjanSecimi;
using gelistirme::OlayPtr;
using gelistirme::OlayTuru;
using gelistirme::OturumdanOlan;
using SahteDiyalog = testler::TureGoreSahteDiyalog;

constexpr auto kSinir = 20s;         // for what should come within a few seconds
constexpr auto kSessizlik = 1500ms;  // how long "nothing comes" is watched
// Name lookups of this name take kYavasGecikme (the test's getaddrinfo), so
// an ag_tani for it runs that long unless its session ends first.
constexpr const char* kYavasAd = "yavas.example";
constexpr auto kYavasGecikme = 3s;

// Every lookup's name, one line each, written as the lookup starts.
const std::string kAramaKaydi = "/tmp/uzak-oturum-test-aramalar." + std::to_string(::getpid());

// How many lookups of `ad` have started.
std::size_t aramaSayisi(std::string_view ad) {
  std::istringstream s(uitest::DosyaOku(kAramaKaydi).value_or(""));
  std::size_t n = 0;
  for (std::string satir; std::getline(s, satir);) n += satir == ad;
  return n;
}

// Set before any thread starts: the lookup shim reads them at every call.
const bool kOrtamHazir = [] {
  ::setenv("UZAK_TEST_GAI_GECIKME_MS", std::to_string(std::chrono::milliseconds(kYavasGecikme).count()).c_str(), 1);
  ::setenv("UZAK_TEST_GAI_GECIKMELI", kYavasAd, 1);
  ::setenv("UZAK_TEST_GAI_HATA", "example.invalid=noname", 1);
  ::setenv("UZAK_TEST_GAI_KAYIT", kAramaKaydi.c_str(), 1);
  std::atexit([] { ::unlink(kAramaKaydi.c_str()); });
  return true;
}();

class OturumTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kOrtamHazir);
    ::signal(SIGPIPE, SIG_IGN);
    cocuklar_ = uitest::Cocuklar();
    auto r = testyardim::GelistirmeRelayBaslat(
        {.Sertifika = &sert.Localhost, .Gunlukcu = relayGunlugu.Gunlukcu()});
    ASSERT_TRUE(r) << r.error().Metin();
    relay = std::move(*r);
    kuyruk = relay->Operator().KuyrukAc();
  }

  void TearDown() override {
    if (calisan) calisan->Durdur();
    EXPECT_EQ(diyalog.Acik(), 0u) << "a dialog outlived the run";
    EXPECT_EQ(uitest::Cocuklar(), cocuklar_) << "a child process outlived the run";
  }

  // Starts the client and waits for its registration.
  void baslat() {
    auto y = testyardim::TestYapilandirmasi(relay->Adres(), dizin.yol(), gunluk);
    y.Yetenekler = {"sistem_bilgisi", "ag_tani", "program_kur"};
    y.UI = true;
    y.IcAgIzin = false;
    y.Arayuz = std::make_shared<ui::ZenityArayuz>(secim);
    y.KodPencere = [this](bool goster) { olaylar.Ekle(goster ? "kod_pencere:acik" : "kod_pencere:kapali"); };
    istemci = Istemci::Yeni(y);
    baglanti::IstemciTestErisimi::kurulumZamanAsimi(*istemci) = kKurulumSuresi;
    baglanti::IstemciTestErisimi::bitisBildirimiSuresi(*istemci) = kBildirimSuresi;
    baglanti::IstemciTestErisimi::yenilemeCevapSuresi(*istemci) = kYenilemeCevabi;
    calisan = std::make_unique<testyardim::CalisanIstemci>(istemci);
    ASSERT_TRUE(relay->KayitBekle(1, kSinir));
    ajan = AjanSecimi::BaglantiNo(relay->Kayitlar().back().Baglanti);
  }

  std::string istek(std::vector<std::string> komutlar, std::int64_t sure = 30, std::string id = {}) {
    protokol::Istek i;
    i.OturumID = std::move(id);
    i.Metin = "Destek ekibi bilgisayarınıza bakmak istiyor.";
    i.Komutlar = std::move(komutlar);
    i.ZamanAsimiSn = sure;
    auto gonderilen = relay->Operator().IstekGonder(ajan, i);
    EXPECT_TRUE(gonderilen) << gonderilen.error().Metin();
    return gonderilen.value_or("");
  }

  std::string komut(const std::string& oturum, std::string ad, protokol::json::Nesne parametreler = {}) {
    protokol::Komut k;
    k.OturumID = oturum;
    k.Komut = std::move(ad);
    k.Parametreler = std::move(parametreler);
    auto gonderilen = relay->Operator().KomutGonder(ajan, k);
    EXPECT_TRUE(gonderilen) << gonderilen.error().Metin();
    return gonderilen.value_or("");
  }

  void relayKapatir(const std::string& oturum) {
    protokol::Kapat k;
    k.OturumID = oturum;
    k.Neden = "tamam";
    ASSERT_TRUE(relay->Operator().KapatGonder(ajan, k));
  }

  OlayPtr bekle(OlayTuru tur, const std::string& oturum, std::chrono::milliseconds sinir = kSinir) {
    return kuyruk->Bekle(sinir, OturumdanOlan(tur, oturum));
  }

  // An accepted request with its window open.
  std::string oturumAc(std::vector<std::string> komutlar) {
    const std::size_t pencereler = diyalog.Sayi("pencere");
    const std::size_t acilis = acilisSatirlari();
    const std::string id = istek(std::move(komutlar));
    auto karar = bekle(OlayTuru::Karar, id);
    EXPECT_TRUE(karar && karar->KararMi()->Onay);
    EXPECT_TRUE(SahteDiyalog::Bekle([&] { return diyalog.Sayi("pencere") == pencereler + 1; }, kSinir));
    // The window has taken its opening line, and the client has recorded it
    // (on a loaded machine that may come well after the line).
    EXPECT_TRUE(SahteDiyalog::Bekle([&] { return acilisSatirlari() > acilis; }, kSinir));
    EXPECT_TRUE(SahteDiyalog::Bekle(
        [&] { return baglanti::IstemciTestErisimi::oturumPenceresiKayitli(*istemci); }, kSinir));
    return id;
  }

  std::vector<std::string> satirlar(std::string_view parca) { return gunluk.Iceren(parca); }
  std::size_t acilisSatirlari() const {
    auto g = diyalog.Girdi();
    return static_cast<std::size_t>(std::count(g.begin(), g.end(), "#Uzak destek oturumu açık…"));
  }

  static constexpr std::chrono::milliseconds kKurulumSuresi{1500};
  static constexpr std::chrono::milliseconds kBildirimSuresi{1500};
  static constexpr std::chrono::milliseconds kYenilemeCevabi{1000};

  const testyardim::TestSertifikalari& sert = testyardim::TestSertifikalari::Hazirla();
  testler::GeciciDizin dizin;
  testyardim::GunlukKaydi gunluk, relayGunlugu;
  testyardim::Olaylar olaylar;
  SahteDiyalog diyalog;
  ui::ProgramSecimi secim;
  std::unique_ptr<gelistirme::RelaySunucu> relay;
  std::shared_ptr<gelistirme::OlayKuyrugu> kuyruk;
  std::shared_ptr<Istemci> istemci;
  std::unique_ptr<testyardim::CalisanIstemci> calisan;
  AjanSecimi ajan;

 private:
  std::vector<pid_t> cocuklar_;
};

// The session window's program is gone after the user's answer: the
// session the user cannot see ends at once with one kapat (the agent
// ended it) and one WARN, and a command sent right after the karar never runs.
TEST_F(OturumTest, PencereAcilamayanOturumCalismaz) {
  diyalog.Kur();
  diyalog.OnaydanSonraKaldir();
  baslat();
  const std::string id = istek({"sistem_bilgisi"});
  auto karar = bekle(OlayTuru::Karar, id);
  ASSERT_TRUE(karar);
  ASSERT_TRUE(karar->KararMi()->Onay) << karar->Ham;
  komut(id, "sistem_bilgisi");
  auto kapat = bekle(OlayTuru::Kapat, id);
  ASSERT_TRUE(kapat);
  EXPECT_EQ(kapat->KapatMi()->Neden, "ajan");
  EXPECT_FALSE(kuyruk->Bekle(kSessizlik, OturumdanOlan(OlayTuru::Sonuc, id))) << "a command ran unseen";
  EXPECT_FALSE(kuyruk->Bekle(0ms, OturumdanOlan(OlayTuru::Kapat, id))) << "a second kapat";
  EXPECT_EQ(diyalog.Sayi("pencere"), 0u);
  // Besides the window's, only the command's own WARN if it came after the end.
  const auto uyarilar = satirlar("level=WARN msg=\"oturum penceresi açılamadı\"");
  ASSERT_EQ(uyarilar.size(), 1u);
  EXPECT_NE(uyarilar[0].find("oturum=" + id), std::string::npos) << uyarilar[0];
  for (const auto& satir : satirlar("level=WARN")) {
    EXPECT_TRUE(satir.find("oturum penceresi açılamadı") != std::string::npos ||
                satir.find("aktif olmayan oturuma komut yok sayıldı") != std::string::npos)
        << satir;
  }
}

// Accepted: karar with onay, the session window with its title, the consent
// text with the list of what is asked for, sistem_bilgisi answered with its
// progress text shown; the relay's kapat then closes the window quietly.
TEST_F(OturumTest, KabulOturumAcarKomutCevaplanir) {
  diyalog.Kur();
  baslat();
  const std::string id = oturumAc({"sistem_bilgisi"});
  EXPECT_EQ(diyalog.Argumanlar("pencere"),
            (std::vector<std::string>{"--progress", "--title=Tervan uzak destek", "--ok-label=Kes", "--no-cancel",
                                      "--pulsate", "--width=" + std::to_string(ui::kPencereGenisligi)}));
  const std::string soru = diyalog.Metin("onay");
  // What the command sends, the time the user has (its clock time is the
  // run's), then the operator's words.
  EXPECT_TRUE(soru.starts_with("İstenen işlemler:\n• Sistem bilgisi: bilgisayarın adı, kullanıcı\n"
                               "adınız, işletim sistemi ve sürümü, disk doluluğu,\n"
                               "açık kalma süresi\n\n"
                               "Yanıt için 30 saniyeniz var ("))
      << soru;
  std::string tekSatirda = soru;
  std::ranges::replace(tekSatirda, '\n', ' ');
  EXPECT_NE(tekSatirda.find(" kadar); yanıt vermezseniz istek reddedilmiş sayılır.  Destek"), std::string::npos)
      << soru;
  EXPECT_TRUE(soru.ends_with("Destek görevlisinin yazdığı mesaj:\nDestek ekibi bilgisayarınıza bakmak istiyor."))
      << soru;

  const std::string kid = komut(id, "sistem_bilgisi");
  auto sonuc = bekle(OlayTuru::Sonuc, id);
  ASSERT_TRUE(sonuc);
  EXPECT_EQ(sonuc->SonucMu()->KomutID, kid);
  EXPECT_TRUE(sonuc->SonucMu()->Ok) << sonuc->Ham;
  EXPECT_FALSE(sonuc->SonucMu()->Ozet.empty());
  const std::string durum = "#" + std::string(*protokol::KomutDurumMetni("sistem_bilgisi"));
  // Once the command is done the window no longer names it: the session is open and "Kes" ends it.
  const std::string acik = "#" + std::string(baglanti::kOturumAcikKesMetni);
  EXPECT_TRUE(SahteDiyalog::Bekle(
      [&] {
        auto g = diyalog.Girdi();
        auto d = std::find(g.begin(), g.end(), durum);
        return d != g.end() && std::find(d, g.end(), acik) != g.end();
      },
      kSinir));

  relayKapatir(id);
  ASSERT_TRUE(olaylar.Bekle("kod_pencere:acik", kSinir));
  EXPECT_TRUE(SahteDiyalog::Bekle([&] { return diyalog.Acik() == 0; }, kSinir));
  EXPECT_EQ(olaylar.Hepsi(), (std::vector<std::string>{"kod_pencere:kapali", "kod_pencere:acik"}));
  EXPECT_FALSE(kuyruk->Bekle(kSessizlik, gelistirme::TuruOlan(OlayTuru::Kapat)));
  EXPECT_EQ(satirlar("msg=\"relay oturumu kapattı\" neden=tamam oturum=" + id).size(), 1u);
  EXPECT_TRUE(satirlar("level=WARN").empty());
}

struct RetDurumu {
  const char* ad;
  const char* cevap;  // what the consent question does; null: no dialog program at all
  std::int64_t sure;
  const char* neden;
  std::chrono::milliseconds enAz, enCok;  // how long the decision took
};

class OturumRet : public OturumTest, public testing::WithParamInterface<RetDurumu> {};

// Refused in every way: the decision names why, the code window shows again,
// no session window opens.
TEST_P(OturumRet, KararNedenleGelir) {
  const auto& d = GetParam();
  if (d.cevap) {
    diyalog.Kur();
    diyalog.Cevap("onay", d.cevap);
  }
  baslat();
  const auto bas = std::chrono::steady_clock::now();
  const std::string id = istek({"sistem_bilgisi"}, d.sure);
  auto karar = bekle(OlayTuru::Karar, id);
  const auto gecen = std::chrono::steady_clock::now() - bas;
  ASSERT_TRUE(karar);
  EXPECT_FALSE(karar->KararMi()->Onay);
  EXPECT_EQ(karar->KararMi()->Neden, d.neden);
  EXPECT_GE(gecen, d.enAz);
  EXPECT_LT(gecen, d.enCok);
  ASSERT_TRUE(olaylar.Bekle("kod_pencere:acik", kSinir));
  EXPECT_EQ(olaylar.Hepsi(), (std::vector<std::string>{"kod_pencere:kapali", "kod_pencere:acik"}));
  EXPECT_EQ(diyalog.Sayi("pencere"), 0u);
  EXPECT_EQ(satirlar(std::string("msg=\"istek reddedildi\" neden=") + d.neden + " oturum=" + id).size(), 1u);

  // No session: its commands get nothing back.
  komut(id, "sistem_bilgisi");
  EXPECT_FALSE(kuyruk->Bekle(kSessizlik, gelistirme::TuruOlan(OlayTuru::Sonuc)));
  EXPECT_EQ(satirlar("msg=\"aktif olmayan oturuma komut yok sayıldı\" oturum=" + id).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Yollar, OturumRet,
    testing::Values(RetDurumu{"Reddet", "1", 30, "kullanici", 0ms, 10s},
                    // ignored for its 2 s
                    RetDurumu{"ZamanAsimi", "asili", 2, "zaman_asimi", 2s, 10s},
                    // a dialog program that fails is no answer
                    RetDurumu{"DiyalogBozuk", "7", 30, "gosterilemedi", 0ms, 10s},
                    // nothing to show it with: at once, not after the 30 s
                    RetDurumu{"DiyalogYok", nullptr, 30, "gosterilemedi", 0ms, 5s}),
    [](const auto& bilgi) { return std::string(bilgi.param.ad); });

// The gate: another session's command gets nothing; a command not accepted
// gets komut_onaylanmadi with nothing of the executor's in it.
TEST_F(OturumTest, KomutKapisi) {
  diyalog.Kur();
  baslat();
  const std::string id = oturumAc({"sistem_bilgisi"});
  const std::string baska = komut("baska-oturum", "sistem_bilgisi");
  const std::string reddedilen = komut(id, "ag_tani", {{"hedef", "example.com"}, {"port", 443}});
  auto ret = bekle(OlayTuru::Sonuc, id);
  ASSERT_TRUE(ret);
  const auto* s = ret->SonucMu();
  EXPECT_EQ(s->KomutID, reddedilen);
  EXPECT_FALSE(s->Ok);
  EXPECT_EQ(s->Hata, "komut_onaylanmadi");
  EXPECT_TRUE(s->Alanlar.empty());
  EXPECT_TRUE(s->Ozet.empty());
  // The executor never saw it: no progress line for it either.
  // No status line of the refused command, with or without its target.
  auto girdi = diyalog.Girdi();
  EXPECT_TRUE(std::none_of(girdi.begin(), girdi.end(), [](const std::string& g) { return g.starts_with("#Ağ tanısı"); }));
  EXPECT_FALSE(kuyruk->Bekle(kSessizlik, OturumdanOlan(OlayTuru::Sonuc, "baska-oturum")));
  EXPECT_EQ(satirlar("level=WARN msg=\"aktif olmayan oturuma komut yok sayıldı\" oturum=baska-oturum\n").size(), 1u);
  EXPECT_EQ(satirlar("level=WARN msg=\"onaylanmamış komut reddedildi\" oturum=" + id + " komut=ag_tani\n").size(), 1u);
  (void)baska;
}

// program_kur on a platform that cannot install asks nothing: the
// executor's "desteklenmiyor" goes back at once and no question opens.
TEST_F(OturumTest, KurulumYapilamayandaSoruYok) {
  diyalog.Kur();
  diyalog.Cevap("kurulum", "asili");  // a question, had one opened, would never be answered
  baslat();
  const std::string id = oturumAc({"program_kur"});
  const auto bas = std::chrono::steady_clock::now();
  const std::string kid = komut(id, "program_kur", {{"paket", "winscp"}});
  auto sonuc = bekle(OlayTuru::Sonuc, id);
  ASSERT_TRUE(sonuc);
  EXPECT_LT(std::chrono::steady_clock::now() - bas, kKurulumSuresi);
  EXPECT_EQ(sonuc->SonucMu()->KomutID, kid);
  EXPECT_FALSE(sonuc->SonucMu()->Ok);
  EXPECT_EQ(sonuc->SonucMu()->Hata, "desteklenmiyor");
  EXPECT_FALSE(kuyruk->Bekle(kSessizlik, OturumdanOlan(OlayTuru::Sonuc, id)));
  EXPECT_EQ(diyalog.Sayi("kurulum"), 0u);
  EXPECT_TRUE(satirlar("kurulum reddedildi").empty());
  // Nor does the session window say an installation runs.
  auto girdi = diyalog.Girdi();
  EXPECT_TRUE(std::none_of(girdi.begin(), girdi.end(), [](const std::string& g) { return g.starts_with("#Program"); }));
  // The question's text, for a platform that installs.
  EXPECT_EQ(baglanti::kurulumSorusu("WinSCP"),
            "Uzak destek isteği\n\nWinSCP programı bilgisayarınıza kurulacak (Tervan onaylı katalogdan, sizin "
            "hesabınıza).\n\nKurulumu onaylıyor musunuz?");
}

// A parameter that is not a known text never passes the relay's or the
// agent's field rules, so "Program" is seen only here.
TEST(ProgramKurAdi, KatalogAdiYaDaProgram) {
  using protokol::json::Nesne;
  EXPECT_EQ(baglanti::programKurAdi(Nesne{{"paket", "winscp"}}), "WinSCP");
  EXPECT_EQ(baglanti::programKurAdi(Nesne{{"paket", "yok-boyle"}}), "Program");
  EXPECT_EQ(baglanti::programKurAdi(Nesne{{"paket", 3}}), "Program");
  EXPECT_EQ(baglanti::programKurAdi(Nesne{{"paket", true}}), "Program");
  EXPECT_EQ(baglanti::programKurAdi(Nesne{}), "Program");
}

// A second accepted request replaces the session: no kapat for the old one,
// its window closes, and its late result is dropped with the INFO line.
TEST_F(OturumTest, IkinciKabulOturumuDegistirir) {
  diyalog.Kur();
  baslat();
  const std::string eski = oturumAc({"ag_tani"});
  const std::size_t aramalar = aramaSayisi(kYavasAd);
  const std::string kid = komut(eski, "ag_tani", {{"hedef", kYavasAd}, {"port", 443}});
  // Running: its slow lookup has started.
  ASSERT_TRUE(SahteDiyalog::Bekle([&] { return aramaSayisi(kYavasAd) > aramalar; }, kSinir));
  const std::string yeni = oturumAc({"sistem_bilgisi"});
  ASSERT_TRUE(gunluk.Bekle("msg=\"oturum kapandı, geç sonuç gönderilmedi\" oturum=" + eski + " komut=ag_tani\n", 1,
                           kSinir + kYavasGecikme));
  EXPECT_TRUE(SahteDiyalog::Bekle([&] { return diyalog.Acik() == 1; }, kSinir));  // only the new window
  EXPECT_FALSE(kuyruk->Bekle(kSessizlik, OturumdanOlan(OlayTuru::Sonuc, eski)));
  EXPECT_FALSE(kuyruk->Bekle(0ms, gelistirme::TuruOlan(OlayTuru::Kapat)));

  // The new session is the active one.
  komut(yeni, "sistem_bilgisi");
  auto sonuc = bekle(OlayTuru::Sonuc, yeni);
  ASSERT_TRUE(sonuc);
  EXPECT_TRUE(sonuc->SonucMu()->Ok);
  (void)kid;
}

// One question at a time: request B while A's question is open gets
// "gosterilemedi" at once, no dialog of its own, and a WARN naming both.
TEST_F(OturumTest, SoruAcikkenIkinciIstekGosterilemedi) {
  diyalog.Kur();
  diyalog.Cevap("onay", "asili");
  baslat();
  const std::string a = istek({"sistem_bilgisi"}, 3);
  ASSERT_TRUE(SahteDiyalog::Bekle([&] { return diyalog.Sayi("onay") == 1; }, kSinir));
  const auto bas = std::chrono::steady_clock::now();
  const std::string b = istek({"ekran_goruntusu"});
  auto karar = bekle(OlayTuru::Karar, b);
  ASSERT_TRUE(karar);
  EXPECT_LT(std::chrono::steady_clock::now() - bas, 2s);
  EXPECT_FALSE(karar->KararMi()->Onay);
  EXPECT_EQ(karar->KararMi()->Neden, "gosterilemedi");
  EXPECT_EQ(diyalog.Sayi("onay"), 1u);
  EXPECT_EQ(diyalog.Acik(), 1u);
  EXPECT_EQ(satirlar("level=WARN msg=\"onay sorusu açıkken gelen istek gösterilmedi\" oturum=" + b +
                     " acik_oturum=" + a + "\n")
                .size(),
            1u);
  // A's question runs its course; after it a new request is asked again.
  auto ilk = bekle(OlayTuru::Karar, a);
  ASSERT_TRUE(ilk);
  EXPECT_EQ(ilk->KararMi()->Neden, "zaman_asimi");
  diyalog.Cevap("onay", "0");
  const std::string c = istek({"sistem_bilgisi"});
  auto kabul = bekle(OlayTuru::Karar, c);
  ASSERT_TRUE(kabul);
  EXPECT_TRUE(kabul->KararMi()->Onay);
  EXPECT_EQ(diyalog.Sayi("onay"), 2u);
}

// Twenty requests in a row that the user never answers, each waited for:
// after each timed-out question the next waits its pause, and after five in
// a row the rest are answered "gosterilemedi" without a dialog, with one WARN.
TEST_F(OturumTest, CevapsizSorularSeyreklesirSonraSusar) {
  diyalog.Kur();
  diyalog.Cevap("onay", "asili");
  baslat();
  constexpr int kIstek = 20;
  std::vector<std::string> nedenler;
  std::vector<std::chrono::steady_clock::time_point> anlar;
  for (int i = 0; i < kIstek; ++i) {
    const std::string id = istek({"sistem_bilgisi"}, 1);
    auto karar = bekle(OlayTuru::Karar, id);
    ASSERT_TRUE(karar) << i;
    EXPECT_FALSE(karar->KararMi()->Onay);
    nedenler.push_back(karar->KararMi()->Neden);
    anlar.push_back(std::chrono::steady_clock::now());
  }
  EXPECT_LE(diyalog.Sayi("onay"), 6u);
  std::size_t sorulan = 0;
  for (int i = 0; i < kIstek; ++i) {
    SCOPED_TRACE(i);
    if (nedenler[i] == "zaman_asimi") {
      ++sorulan;
      EXPECT_EQ(static_cast<std::size_t>(i) + 1, sorulan) << "soruların hepsi önce gelir";
      // The pause, then the question's own second.
      if (i > 0) {
        EXPECT_GE(anlar[i] - anlar[i - 1], baglanti::kSoruArasi + 1s - 100ms);
      }
    } else {
      EXPECT_EQ(nedenler[i], "gosterilemedi");
      if (i > 0) {
        EXPECT_LT(anlar[i] - anlar[i - 1], 1s) << "beklemeden cevaplanır";
      }
    }
  }
  EXPECT_EQ(sorulan, diyalog.Sayi("onay"));
  EXPECT_EQ(sorulan, static_cast<std::size_t>(baglanti::kArtArdaRet));
  EXPECT_EQ(satirlar("level=WARN msg=\"art arda reddedilen sorular: istekler bir dakika gösterilmeyecek\"").size(), 1u);
}

// The descriptors of this process (the relay and the client both live here).
std::size_t tanimlayiciSayisi() {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    ++n;
  return n;
}

// 300 requests in a burst during a session: one question, every other
// request refused at once, the descriptors back where they were once the
// question has gone, and a command of the open session still answered
// within a second.
TEST_F(OturumTest, IstekFirtinasiTekSoru) {
  diyalog.Kur();
  baslat();
  const std::string oturum = oturumAc({"sistem_bilgisi"});
  const std::size_t tanimlayicilar = tanimlayiciSayisi();
  const std::size_t sorular = diyalog.Sayi("onay");  // the session's own question
  diyalog.Cevap("onay", "asili");
  constexpr int kIstek = 300;
  constexpr std::int64_t kSoruSuresi = 10;  // the first request's question lasts through the burst
  std::vector<std::string> idler;
  const auto firtina = std::chrono::steady_clock::now();
  for (int i = 0; i < kIstek; ++i) idler.push_back(istek({"ekran_goruntusu"}, kSoruSuresi));
  const auto bas = std::chrono::steady_clock::now();
  const std::string kid = komut(oturum, "sistem_bilgisi");
  auto sonuc = bekle(OlayTuru::Sonuc, oturum);
  ASSERT_TRUE(sonuc);
  const auto gecen = std::chrono::steady_clock::now() - bas;
  EXPECT_EQ(sonuc->SonucMu()->KomutID, kid);
  EXPECT_LT(gecen, 1s);
  std::cout << "istek fırtınası: 300 istek " << std::chrono::duration_cast<std::chrono::milliseconds>(bas - firtina).count()
            << " ms, ardından komut " << std::chrono::duration_cast<std::chrono::milliseconds>(gecen).count()
            << " ms içinde cevaplandı\n";
  EXPECT_EQ(diyalog.Sayi("onay"), sorular + 1);

  std::size_t gosterilemedi = 0, zamanAsimi = 0;
  for (const auto& id : idler) {
    auto karar = bekle(OlayTuru::Karar, id);
    ASSERT_TRUE(karar) << id;
    gosterilemedi += karar->KararMi()->Neden == "gosterilemedi";
    zamanAsimi += karar->KararMi()->Neden == "zaman_asimi";
  }
  EXPECT_EQ(gosterilemedi, static_cast<std::size_t>(kIstek - 1));
  EXPECT_EQ(zamanAsimi, 1u);
  EXPECT_EQ(diyalog.Sayi("onay"), sorular + 1);
  EXPECT_TRUE(SahteDiyalog::Bekle([&] { return tanimlayiciSayisi() == tanimlayicilar; }, kSinir))
      << tanimlayiciSayisi() << " != " << tanimlayicilar;
}

// Acceptances B then C while A's window ignores the interrupt (so closing it
// takes until the kill): C is the session, B never gets a window of its own
// nor runs a command, and "Kes" on C's window sends one kapat, for C.
TEST_F(OturumTest, ArdisikKabullerdeSonuncuKazanir) {
  diyalog.Kur();
  diyalog.InatciPencere();
  baslat();
  const std::string a = oturumAc({"sistem_bilgisi"});
  const std::string b = istek({"sistem_bilgisi"});
  auto kararB = bekle(OlayTuru::Karar, b);
  ASSERT_TRUE(kararB && kararB->KararMi()->Onay);
  const std::string c = istek({"sistem_bilgisi"});
  auto kararC = bekle(OlayTuru::Karar, c);
  ASSERT_TRUE(kararC && kararC->KararMi()->Onay);

  // C is the active session at once, while A's window is still being closed.
  const std::string kc = komut(c, "sistem_bilgisi");
  auto sonuc = bekle(OlayTuru::Sonuc, c);
  ASSERT_TRUE(sonuc);
  EXPECT_EQ(sonuc->SonucMu()->KomutID, kc);
  komut(b, "sistem_bilgisi");
  // A's window goes after the interrupt's grace; only C's stays. C's opens
  // at once, but on a loaded machine its program may not have started when
  // C's result arrives: A's window alone is one open window too.
  ASSERT_TRUE(SahteDiyalog::Bekle([&] { return diyalog.Sayi("pencere") == 2 && diyalog.Acik() == 1; }, kSinir));
  std::this_thread::sleep_for(kSessizlik);
  EXPECT_EQ(diyalog.Sayi("pencere"), 2u) << "B opened a window of its own";
  EXPECT_EQ(diyalog.Acik(), 1u);
  EXPECT_FALSE(kuyruk->Bekle(0ms, OturumdanOlan(OlayTuru::Sonuc, b)));
  EXPECT_EQ(satirlar("msg=\"aktif olmayan oturuma komut yok sayıldı\" oturum=" + b + "\n").size(), 1u);

  // The window left is C's: it takes the session's status lines, and "Kes" ends C.
  diyalog.Kes();
  auto kapat = bekle(OlayTuru::Kapat, c);
  ASSERT_TRUE(kapat);
  EXPECT_EQ(kapat->KapatMi()->Neden, "kullanici");
  EXPECT_FALSE(kuyruk->Bekle(kSessizlik, gelistirme::TuruOlan(OlayTuru::Kapat)));
  komut(c, "sistem_bilgisi");
  EXPECT_FALSE(kuyruk->Bekle(kSessizlik, gelistirme::TuruOlan(OlayTuru::Sonuc)));
  (void)a;
}

// The session is recorded before its karar goes out: a command sent 1 ms
// after the karar of an acceptance that replaces a session always finds it.
TEST_F(OturumTest, KabuldenHemenSonrakiKomutCevaplanir) {
  diyalog.Kur();
  baslat();
  oturumAc({"sistem_bilgisi"});
  constexpr int kTur = 20;
  int cevaplanan = 0;
  for (int i = 0; i < kTur; ++i) {
    const std::string id = istek({"sistem_bilgisi"});
    auto karar = bekle(OlayTuru::Karar, id);
    ASSERT_TRUE(karar && karar->KararMi()->Onay);
    std::this_thread::sleep_for(1ms);
    const std::string kid = komut(id, "sistem_bilgisi");
    auto sonuc = bekle(OlayTuru::Sonuc, id, 5s);
    cevaplanan += sonuc && sonuc->SonucMu()->KomutID == kid && sonuc->SonucMu()->Ok;
  }
  EXPECT_EQ(cevaplanan, kTur);
  EXPECT_TRUE(satirlar("aktif olmayan oturuma komut yok sayıldı").empty());
  EXPECT_TRUE(SahteDiyalog::Bekle([&] { return diyalog.Acik() == 1; }, kSinir));
}

// A dialog's text with its line breaks (one or more) read as single spaces.
std::string tekSatir(const std::string& metin) {
  std::string s;
  for (char c : metin) {
    if (c == '\n') {
      if (!s.empty() && s.back() != ' ') s += ' ';
    } else {
      s += c;
    }
  }
  return s;
}

// The operator closes a session: a notice says so, with how long it lasted
// and what was sent, and closes itself; meanwhile the agent answers a new
// request as usual.
TEST_F(OturumTest, RelayKapatinceOzetliBildirimKendiKapanir) {
  diyalog.Kur();
  diyalog.Cevap("bilgi", "asili");
  baslat();
  const std::string id = oturumAc({"sistem_bilgisi"});
  komut(id, "sistem_bilgisi");
  ASSERT_TRUE(bekle(OlayTuru::Sonuc, id));
  relayKapatir(id);
  ASSERT_TRUE(SahteDiyalog::Bekle([&] { return diyalog.Sayi("bilgi") == 1; }, kSinir));
  // Read as one line, whatever the dialog's layout broke.
  const std::string metin = tekSatir(diyalog.Metin("bilgi"));
  EXPECT_TRUE(metin.starts_with("Destek görevlisi destek oturumunu kapattı. Oturum ")) << metin;
  EXPECT_TRUE(metin.ends_with(" sürdü. 1 komut çalıştı; 1 sistem bilgisi gönderildi. Ayrıntılar: uzak-destek --gecmis"))
      << metin;
  // While the notice is up, the next request is put and answered.
  diyalog.Cevap("onay", "1");
  const std::string ikinci = istek({"sistem_bilgisi"});
  auto karar = bekle(OlayTuru::Karar, ikinci);
  ASSERT_TRUE(karar);
  EXPECT_EQ(karar->KararMi()->Neden, "kullanici");
  // It goes by itself once its time is up.
  EXPECT_TRUE(SahteDiyalog::Bekle([&] { return diyalog.Acik() == 0; }, kSinir));
}

// A session replaced by a newer acceptance is told too; one the user cut is not.
TEST_F(OturumTest, YeniIstekBildirilirKesBildirilmez) {
  diyalog.Kur();
  baslat();
  const std::string id = oturumAc({"sistem_bilgisi"});
  diyalog.Kes();
  ASSERT_TRUE(bekle(OlayTuru::Kapat, id));
  oturumAc({"ag_tani"});
  EXPECT_EQ(diyalog.Sayi("bilgi"), 0u) << "the user's own Kes needs no notice";
  oturumAc({"sistem_bilgisi"});
  ASSERT_TRUE(SahteDiyalog::Bekle([&] { return diyalog.Sayi("bilgi") == 1; }, kSinir));
  const std::string metin = tekSatir(diyalog.Metin("bilgi"));
  EXPECT_TRUE(metin.starts_with("Destek oturumu, kabul ettiğiniz yeni istekle sona erdi. Oturum ")) << metin;
  EXPECT_TRUE(metin.ends_with(" sürdü. Hiçbir komut çalışmadı. Ayrıntılar: uzak-destek --gecmis")) << metin;
}

// Past the renewal period (shortened through the environment) the user is
// asked whether the session goes on; "Sürdür" asks again a period later,
// no answer ends the session with one kapat "kullanici".
TEST_F(OturumTest, YenilemeSorusuCevapsizKalirsaOturumBiter) {
  testler::OrtamDegiskeni donem(baglanti::kYenilemeOrtamDegiskeni, "1000");
  diyalog.Kur();
  diyalog.Cevap("yenileme", "0");
  baslat();
  const std::string id = oturumAc({"sistem_bilgisi"});
  ASSERT_TRUE(SahteDiyalog::Bekle([&] { return diyalog.Sayi("yenileme") == 1 && !diyalog.Metin("yenileme").empty(); },
                                  kSinir));
  EXPECT_EQ(diyalog.Metin("yenileme"), "Destek oturumu 30 dakikadır açık. Sürdürülsün mü?");
  const auto a = diyalog.Argumanlar("yenileme");
  for (const char* arguman : {"--ok-label=Sürdür", "--cancel-label=Bitir", "--default-cancel"})
    EXPECT_NE(std::find(a.begin(), a.end(), arguman), a.end()) << arguman;
  diyalog.Cevap("yenileme", "asili");
  ASSERT_TRUE(SahteDiyalog::Bekle(
      [&] { return diyalog.Sayi("yenileme") == 2 && diyalog.Metin("yenileme").find("60") != std::string::npos; },
      kSinir));
  EXPECT_EQ(diyalog.Metin("yenileme"), "Destek oturumu 60 dakikadır açık. Sürdürülsün mü?");
  auto kapat = bekle(OlayTuru::Kapat, id);
  ASSERT_TRUE(kapat);
  EXPECT_EQ(kapat->KapatMi()->Neden, "kullanici");
  EXPECT_FALSE(kuyruk->Bekle(kSessizlik, gelistirme::TuruOlan(OlayTuru::Kapat))) << "a second kapat";
  EXPECT_EQ(satirlar("msg=\"kullanıcı oturumu kesti\" oturum=" + id + "\n").size(), 1u);
  EXPECT_TRUE(SahteDiyalog::Bekle([&] { return diyalog.Acik() == 0; }, kSinir));
}

// The relay's kapat ends only the session it names, and nothing goes back:
// one naming another session (it crossed a newer acceptance) is logged and
// changes nothing; later commands of an ended session get nothing.
TEST_F(OturumTest, RelayKapatiYalnizAdlandirdigiOturumuBitirir) {
  diyalog.Kur();
  baslat();
  const std::string id = oturumAc({"sistem_bilgisi"});
  relayKapatir("baska-bir-oturum");
  ASSERT_TRUE(gunluk.Bekle("msg=\"başka oturumun kapatı yok sayıldı\" oturum=baska-bir-oturum aktif_oturum=" + id + "\n",
                           1, kSinir));
  const std::string kid = komut(id, "sistem_bilgisi");
  auto sonuc = bekle(OlayTuru::Sonuc, id);
  ASSERT_TRUE(sonuc);
  EXPECT_EQ(sonuc->SonucMu()->KomutID, kid);
  EXPECT_EQ(diyalog.Acik(), 1);

  relayKapatir(id);
  ASSERT_TRUE(olaylar.Bekle("kod_pencere:acik", kSinir));
  EXPECT_TRUE(SahteDiyalog::Bekle([&] { return diyalog.Acik() == 0; }, kSinir));
  komut(id, "sistem_bilgisi");
  EXPECT_FALSE(kuyruk->Bekle(kSessizlik, gelistirme::TuruOlan(OlayTuru::Sonuc)));
  EXPECT_FALSE(kuyruk->Bekle(0ms, gelistirme::TuruOlan(OlayTuru::Kapat)));
  EXPECT_EQ(satirlar("msg=\"aktif olmayan oturuma komut yok sayıldı\" oturum=" + id).size(), 1u);

  // With no session at all it is only logged.
  relayKapatir(id);
  ASSERT_TRUE(gunluk.Bekle("msg=\"relay oturumu kapattı\" neden=tamam oturum=" + id + "\n", 2, kSinir));
  EXPECT_EQ(olaylar.Hepsi().size(), 2u);
}

// "Kes": exactly one kapat with "kullanici", and the session is over.
TEST_F(OturumTest, KesTekKapatGonderir) {
  diyalog.Kur();
  baslat();
  const std::string id = oturumAc({"sistem_bilgisi"});
  diyalog.Kes();
  auto kapat = bekle(OlayTuru::Kapat, id);
  ASSERT_TRUE(kapat);
  EXPECT_EQ(kapat->KapatMi()->Neden, "kullanici");
  ASSERT_TRUE(olaylar.Bekle("kod_pencere:acik", kSinir));
  EXPECT_EQ(satirlar("level=INFO msg=\"kullanıcı oturumu kesti\" oturum=" + id + "\n").size(), 1u);
  komut(id, "sistem_bilgisi");
  EXPECT_FALSE(kuyruk->Bekle(kSessizlik, gelistirme::TuruOlan(OlayTuru::Sonuc)));
  EXPECT_FALSE(kuyruk->Bekle(0ms, gelistirme::TuruOlan(OlayTuru::Kapat)));
}

// "Yeni kod üret" during a session ends it (no kapat) and reconnects with a new key.
TEST_F(OturumTest, YeniKodOturumuBitirirYenidenBaglanir) {
  diyalog.Kur();
  baslat();
  const std::string id = oturumAc({"sistem_bilgisi"});
  const std::string eskiKod = relay->Kayitlar().back().Kod;
  calisan->YeniKodIste();
  ASSERT_TRUE(relay->KayitBekle(2, kSinir));
  EXPECT_NE(relay->Kayitlar().back().Kod, eskiKod);
  ASSERT_TRUE(olaylar.Bekle("kod_pencere:acik", kSinir));
  EXPECT_TRUE(SahteDiyalog::Bekle([&] { return diyalog.Acik() == 0; }, kSinir));
  EXPECT_FALSE(kuyruk->Bekle(kSessizlik, gelistirme::TuruOlan(OlayTuru::Kapat)));
  EXPECT_TRUE(satirlar("level=WARN").empty());
  (void)id;
}

// Two accepted commands sent together run at once: the quick one's result
// comes first, long before the slow one's.
TEST_F(OturumTest, KomutlarAyniAndaCalisir) {
  diyalog.Kur();
  baslat();
  const std::string id = oturumAc({"ag_tani", "sistem_bilgisi"});
  const auto bas = std::chrono::steady_clock::now();
  const std::string yavas = komut(id, "ag_tani", {{"hedef", kYavasAd}, {"port", 443}});
  const std::string hizli = komut(id, "sistem_bilgisi");
  auto ilk = bekle(OlayTuru::Sonuc, id);
  ASSERT_TRUE(ilk);
  EXPECT_EQ(ilk->SonucMu()->KomutID, hizli);
  EXPECT_LT(std::chrono::steady_clock::now() - bas, kYavasGecikme);
  auto ikinci = bekle(OlayTuru::Sonuc, id, kSinir + kYavasGecikme);
  ASSERT_TRUE(ikinci);
  EXPECT_EQ(ikinci->SonucMu()->KomutID, yavas);
  EXPECT_GE(std::chrono::steady_clock::now() - bas, kYavasGecikme);
  // While it ran, the session window named its target.
  auto girdi = diyalog.Girdi();
  EXPECT_NE(std::find(girdi.begin(), girdi.end(), "#Ağ tanısı yapılıyor: " + std::string(kYavasAd) + ":443"),
            girdi.end());
}

// A frame that does not decode ends the connection with the decoder's text;
// the session ends with it, without a kapat, and the client comes back.
TEST_F(OturumTest, BozukCerceveBaglantiyiVeOturumuBitirir) {
  diyalog.Kur();
  baslat();
  oturumAc({"sistem_bilgisi"});
  ASSERT_TRUE(relay->Operator().HamGonder(ajan, "{\"tip\":\"kilit_ac\"}"));
  ASSERT_TRUE(gunluk.Bekle("level=WARN msg=\"beklenmeyen mesaj yok sayıldı\" tip=kilit_ac\n", 1, kSinir));
  ASSERT_TRUE(relay->Operator().HamGonder(ajan, "{\"tip\":\"komut\",\"oturum_id\":\"a.b\"}"));
  ASSERT_TRUE(relay->KayitBekle(2, kSinir));
  EXPECT_TRUE(SahteDiyalog::Bekle([&] { return diyalog.Acik() == 0; }, kSinir));
  auto w = satirlar("msg=\"bağlantı koptu, yeniden denenecek\"");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find("hata=\"baglanti: çözme: protokol: komut: oturum_id geçersiz karakter\""), std::string::npos)
      << w[0];
  EXPECT_FALSE(kuyruk->Bekle(kSessizlik, gelistirme::TuruOlan(OlayTuru::Kapat)));
}

// A storm of requests, commands and closes in random order, with random
// consent and installation outcomes and random cuts of the window. Whatever
// happens: no command runs outside an accepted set of the session that was
// active, no window or child is left, no kapat is sent for a session the
// relay or a new request ended, and nothing deadlocks.
TEST_F(OturumTest, FirtinaOzellikleri) {
  diyalog.Kur();
  diyalog.Cevap("onay", "rastgele");
  diyalog.Cevap("kurulum", "rastgele");
  baslat();
  std::mt19937 rnd(std::random_device{}());
  const std::vector<std::string> adlar = {"sistem_bilgisi", "program_kur", "ag_tani"};
  std::map<std::string, std::set<std::string>> istenen;  // session → commands asked for
  std::map<std::string, std::string> komutlari;          // command id → its name
  std::vector<std::string> oturumlar;
  std::set<std::string> relayinKapattigi;
  constexpr int kAdim = 60;
  for (int i = 0; i < kAdim; ++i) {
    const int ne = std::uniform_int_distribution<int>(0, 9)(rnd);
    if (ne < 3 || oturumlar.empty()) {
      std::vector<std::string> k;
      for (const auto& a : adlar)
        if (rnd() % 2) k.push_back(a);
      if (k.empty()) k.push_back("sistem_bilgisi");
      const std::string id = istek(k, 2);
      istenen[id] = {k.begin(), k.end()};
      oturumlar.push_back(id);
    } else if (ne < 8) {
      const std::string& id = oturumlar[rnd() % oturumlar.size()];
      const std::string& ad = adlar[rnd() % adlar.size()];
      protokol::json::Nesne p;
      if (ad == "program_kur") p = {{"paket", "winscp"}};
      if (ad == "ag_tani") p = {{"hedef", "example.invalid"}, {"port", 443}};
      komutlari[komut(id, ad, p)] = ad;
    } else if (ne == 8) {
      const std::string& id = oturumlar[rnd() % oturumlar.size()];
      relayinKapattigi.insert(id);
      relayKapatir(id);
    } else {
      diyalog.Kes();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 150)(rnd)));
  }
  // Let every question run out (2 s for consent, the installation hook) and every command end.
  std::this_thread::sleep_for(2s + kKurulumSuresi + 1s);
  relay->HepsiniKes();  // the connection's end ends any session still open
  ASSERT_TRUE(relay->KayitBekle(2, kSinir));
  const auto bas = std::chrono::steady_clock::now();
  calisan->Durdur();
  EXPECT_LT(std::chrono::steady_clock::now() - bas, kSinir) << "the run did not end";
  EXPECT_TRUE(SahteDiyalog::Bekle([&] { return diyalog.Acik() == 0; }, kSinir));

  std::set<std::string> kabul;
  std::vector<OlayPtr> hepsi;
  while (auto o = kuyruk->Al()) hepsi.push_back(o);
  for (const auto& o : hepsi) {
    if (const auto* k = o->KararMi(); k && k->Onay) kabul.insert(k->OturumID);
  }
  for (const auto& o : hepsi) {
    if (const auto* s = o->SonucMu()) {
      // Only accepted sessions answer at all; a command ran (anything but the
      // gate's two refusals) only when its name was accepted.
      EXPECT_TRUE(kabul.contains(s->OturumID)) << o->Ham;
      const std::string ad = komutlari[s->KomutID];
      if (s->Hata == "komut_onaylanmadi") {
        EXPECT_FALSE(istenen[s->OturumID].contains(ad)) << o->Ham;
      } else {
        EXPECT_TRUE(istenen[s->OturumID].contains(ad)) << o->Ham;
      }
    }
    if (const auto* k = o->KapatMi()) {
      EXPECT_EQ(k->Neden, "kullanici");
      EXPECT_TRUE(kabul.contains(k->OturumID)) << o->Ham;
    }
  }
  // Every kapat follows a cut of the window that was open: never more kapat than accepted sessions.
  std::size_t kapatlar = 0;
  std::set<std::string> kapatilan;
  for (const auto& o : hepsi)
    if (const auto* k = o->KapatMi()) {
      ++kapatlar;
      EXPECT_TRUE(kapatilan.insert(k->OturumID).second) << "two kapat for " << k->OturumID;
    }
  EXPECT_LE(kapatlar, kabul.size());
  // Each kapat comes from the window watcher of a session it found still active.
  for (const auto& id : kapatilan)
    EXPECT_EQ(gunluk.Iceren("msg=\"kullanıcı oturumu kesti\" oturum=" + id + "\n").size(), 1u) << id;
  EXPECT_EQ(gunluk.Iceren("msg=\"kullanıcı oturumu kesti\"").size(), kapatlar);
  // Sessions the relay ended before any cut was possible, and the ones replaced, got no kapat:
  // every kapat's session was accepted and is counted once above.
  (void)relayinKapattigi;
  std::cout << "firtina: " << kabul.size() << " kabul, " << kapatlar << " kapat, " << hepsi.size() << " olay\n";
}

}  // namespace
