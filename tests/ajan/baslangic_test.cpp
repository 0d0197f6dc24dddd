// Start-up and shutdown: the capability list and the decision at the end in
// isolation, then the real uzak-destek program run as the user would run it.
#include "ajan/baslangic.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ajan/derleme_sabitleri.h"
#include "ajan/kod_yonetici.h"
#include "ajan/test_sureci.h"
#include "ajan/yetenekler.h"
#include "baglanti/istemci.h"
#include "gelistirme_relay/relay/relay_sunucu.h"
#include "ortak/gecici_dizin.h"
#include "ortak/gelistirme_relay.h"
#include "ortak/yerel_port.h"
#include "protokol/komut_katalogu.h"
#include "protokol/metin_kurallari.h"
#include "ui/ui_yardimci.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(Yetenekler, DiyalogaGore) {
  EXPECT_THAT(ajan::yetenekleriBelirle(false), ElementsAre("sistem_bilgisi", "ag_tani", "web_erisim_tani"));
  EXPECT_THAT(ajan::yetenekleriBelirle(true),
              ElementsAre("sistem_bilgisi", "ag_tani", "web_erisim_tani", "ekran_goruntusu"));
  for (const auto& ad : ajan::yetenekleriBelirle(true)) EXPECT_TRUE(protokol::KomutGecerli(ad)) << ad;
}

TEST(Bitis, TurVeSatir) {
  const struct {
    const char* ad;
    temel::Belki<> sonuc;
    ajan::Bitis tur;
    int durum;
    std::string satir;  // after the time
  } durumlar[] = {
      {"hatasiz", {}, ajan::Bitis::Normal, 0, "level=INFO msg=kapatılıyor\n"},
      {"iptal", temel::Hatali(temel::ErrIptal), ajan::Bitis::Normal, 0, "level=INFO msg=kapatılıyor\n"},
      {"guncelleme", temel::Hatali(baglanti::ErrSurumGuncellenmeli), ajan::Bitis::Guncelleme, 0,
       "level=WARN msg=\"istemci güncellenmeli; kapatılıyor\"\n"},
      // Only the bare values count; wrapped, they are unexpected.
      {"sarili iptal", temel::Sarf(temel::Hata(temel::ErrIptal), "baglanti: dial"), ajan::Bitis::Beklenmeyen, 1,
       "level=ERROR msg=\"beklenmeyen çıkış\" hata=\"baglanti: dial: cancelled\"\n"},
      {"sarili guncelleme", temel::Sarf(temel::Hata(baglanti::ErrSurumGuncellenmeli), "x"),
       ajan::Bitis::Beklenmeyen, 1,
       "level=ERROR msg=\"beklenmeyen çıkış\" hata=\"x: baglanti: istemci sürümü güncellenmeli\"\n"},
      {"sure doldu", temel::Hatali(temel::ErrSureDoldu), ajan::Bitis::Beklenmeyen, 1,
       "level=ERROR msg=\"beklenmeyen çıkış\" hata=\"deadline exceeded\"\n"},
      {"baska", temel::Hatali("baglanti: bozuk"), ajan::Bitis::Beklenmeyen, 1,
       "level=ERROR msg=\"beklenmeyen çıkış\" hata=\"baglanti: bozuk\"\n"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(ajan::bitisTuru(d.sonuc), d.tur);
    std::vector<std::string> satirlar;
    temel::Gunlukcu log([&](std::string_view s) { satirlar.emplace_back(s); });
    EXPECT_EQ(ajan::bitisiBildir(log, d.sonuc), d.durum);
    ASSERT_EQ(satirlar.size(), 1u);
    EXPECT_THAT(satirlar[0], ::testing::EndsWith(" " + d.satir));
  }
}

// The real program in a private home, with development mode on (plain ws to
// 127.0.0.1) and a search path that holds a fake dialog program or nothing.
class Baslangic : public ::testing::Test {
 protected:
  std::vector<std::string> ortam(const std::string& yol) const {
    // A display is named, as on a desktop: no dialog starts without one.
    return {"HOME=" + ev.yol(), "XDG_RUNTIME_DIR=" + ev.yol(), "UZAK_GELISTIRME=1", "PATH=" + yol,
            std::string("DISPLAY=") + uitest::kSahteEkran};
  }
  // Without dialogs: the search path is an empty directory.
  std::vector<std::string> diyalogsuz() const { return ortam(bosYol.yol()); }

  std::unique_ptr<testler::TestSureci> baslat(const std::vector<std::string>& argumanlar,
                                              const std::vector<std::string>& ortamlar) {
    testler::SurecAyari ayar;
    ayar.ortam = ortamlar;
    ayar.ciktiDizini = ciktilar.yol();
    return std::make_unique<testler::TestSureci>(UZAK_DESTEK_YOLU, argumanlar, ayar);
  }

  std::string anahtarDizini() const { return ev / ".config/tervan-uzak"; }

  testler::GeciciDizin ev;
  testler::GeciciDizin bosYol;
  testler::GeciciDizin ciktilar;
};

// What the relay client logs when a dial fails.
constexpr std::string_view kYenidenDenenecek = "msg=\"bağlantı koptu, yeniden denenecek\"";

// The line the agent logs once it is prepared.
std::string baslatiliyorDeseni(bool ui) {
  return std::string(R"(time=\S+ level=INFO msg=başlatılıyor surum=)") + std::string(ajan::kSurum) +
         " platform=linux ui=" + (ui ? "true" : "false") +
         (ui ? R"( yetenekler="\[sistem_bilgisi ag_tani web_erisim_tani ekran_goruntusu\]")"
             : R"( yetenekler="\[sistem_bilgisi ag_tani web_erisim_tani\]")");
}

// The agent keeps retrying an unreachable relay until a signal ends it normally.
TEST_F(Baslangic, SinyalleNormalKapanis) {
  uitest::SahteDiyalog sahte({"zenity"});
  const struct {
    int sinyal;
    bool diyalog;
  } durumlar[] = {{SIGTERM, false}, {SIGINT, false}, {SIGTERM, true}};
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.sinyal);
    testler::YerelPort relay(false);
    auto ajan = baslat({"--relay", relay.RelayAdresi()}, d.diyalog ? ortam(sahte.Dizin().string()) : diyalogsuz());
    // The first failed dial shows that the run (and its signal handling) is on.
    ASSERT_TRUE(ajan->HataBekle(kYenidenDenenecek)) << ajan->Hata();
    ajan->Sinyal(d.sinyal);
    const auto s = ajan->Bitir();
    EXPECT_EQ(s.durum, 0) << s.hata;
    EXPECT_EQ(s.cikti, "");
    const std::regex bicim("(^|\\n)" + baslatiliyorDeseni(d.diyalog) + "\\n(.*\\n)*" +
                           R"(time=\S+ level=INFO msg=kapatılıyor\n$)");
    EXPECT_TRUE(std::regex_search(s.hata, bicim)) << s.hata;
    EXPECT_THAT(s.hata, Not(HasSubstr("level=ERROR")));
    // One shutdown line, whatever the client logged while retrying.
    std::size_t n = 0;
    for (auto p = s.hata.find("msg=kapatılıyor"); p != std::string::npos; p = s.hata.find("msg=kapatılıyor", p + 1)) {
      ++n;
    }
    EXPECT_EQ(n, 1u);
    EXPECT_FALSE(sahte.SonCagri()) << "no code, so no window";
  }
}

TEST_F(Baslangic, AnahtarHatalari) {
  const struct {
    std::vector<std::string> argumanlar;
    std::string mesaj;
  } durumlar[] = {
      {{}, R"(msg="anahtar yüklenemedi" hata=)"},
      // A renewal is wanted, but the damaged key is loaded first all the same.
      {{"--yeni-kod"}, R"(msg="anahtar yüklenemedi" hata=)"},
      {{"--anahtar-dosya", "/yok/boyle/bir/dosya"}, R"(msg="anahtar yüklenemedi" hata=)"},
  };
  ASSERT_TRUE(std::filesystem::create_directories(anahtarDizini()));
  testler::DosyaYaz(anahtarDizini() + "/anahtar", "bozuk\n");
  for (const auto& d : durumlar) {
    testler::YerelPort relay(true);
    auto argumanlar = d.argumanlar;
    argumanlar.insert(argumanlar.begin(), {"--relay", relay.RelayAdresi()});
    auto ajan = baslat(argumanlar, diyalogsuz());
    const auto s = ajan->Bitir();
    EXPECT_EQ(s.durum, 1) << s.hata;
    EXPECT_EQ(s.cikti, "");
    EXPECT_TRUE(std::regex_match(s.hata, std::regex(R"(time=\S+ level=ERROR )" + d.mesaj + R"(.+\n)"))) << s.hata;
    EXPECT_FALSE(relay.BaglantiVar());
  }
  EXPECT_EQ(testler::DosyaIcerigi(anahtarDizini() + "/anahtar"), "bozuk\n");
}

TEST_F(Baslangic, EksikKurulumAnahtariDosyasiBaglantidanOnceBiter) {
  testler::YerelPort relay(true);
  auto ajan = baslat({"--relay", relay.RelayAdresi(), "--anahtar-dosya", ev / "yok.txt"}, diyalogsuz());
  const auto s = ajan->Bitir();
  EXPECT_EQ(s.durum, 1);
  EXPECT_EQ(s.cikti, "");
  EXPECT_TRUE(std::regex_match(
      s.hata, std::regex(R"(time=\S+ level=ERROR msg="kurulum anahtarı okunamadı" hata=".*yok\.txt.*"\n)")))
      << s.hata;
  EXPECT_FALSE(relay.BaglantiVar());
  // The device key was prepared before the installation key was read.
  EXPECT_TRUE(testler::Var(anahtarDizini() + "/anahtar"));
}

// Runs the agent until it has tried the relay once, then ends it with SIGTERM.
testler::SurecSonucu baslayipBitir(testler::TestSureci& ajan) {
  EXPECT_TRUE(ajan.HataBekle(kYenidenDenenecek)) << ajan.Hata();
  return ajan.SinyalleBitir(SIGTERM);
}

TEST_F(Baslangic, KurulumAnahtariSaklanirBosluklusuSiler) {
  testler::YerelPort relay(false);
  const std::string dosya = ev / "kurulum-anahtari.txt";
  const std::string kayitli = anahtarDizini() + "/kurulum";

  testler::DosyaYaz(dosya, "  kurum-anahtari-1\n");
  auto ajan = baslat({"--relay", relay.RelayAdresi(), "--anahtar-dosya", dosya}, diyalogsuz());
  auto s = baslayipBitir(*ajan);
  EXPECT_EQ(s.durum, 0) << s.hata;
  ASSERT_TRUE(testler::Var(kayitli));
  EXPECT_THAT(testler::DosyaIcerigi(kayitli), HasSubstr("kurum-anahtari-1"));

  // A file of white space stores an empty key: the stored one goes.
  testler::DosyaYaz(dosya, " \n\t\n");
  ajan = baslat({"--relay", relay.RelayAdresi(), "--anahtar-dosya", dosya}, diyalogsuz());
  s = baslayipBitir(*ajan);
  EXPECT_EQ(s.durum, 0) << s.hata;
  EXPECT_FALSE(testler::Var(kayitli));
}

TEST_F(Baslangic, YeniKodAnahtariYeniler) {
  testler::YerelPort relay(false);
  const std::string dosya = anahtarDizini() + "/anahtar";

  auto ajan = baslat({"--relay", relay.RelayAdresi()}, diyalogsuz());
  EXPECT_EQ(baslayipBitir(*ajan).durum, 0);
  const auto ilk = testler::DosyaIcerigi(dosya);
  ASSERT_FALSE(ilk.empty());

  // Without the option the same key is used again.
  ajan = baslat({"--relay", relay.RelayAdresi()}, diyalogsuz());
  EXPECT_EQ(baslayipBitir(*ajan).durum, 0);
  EXPECT_EQ(testler::DosyaIcerigi(dosya), ilk);

  ajan = baslat({"--relay", relay.RelayAdresi(), "--yeni-kod"}, diyalogsuz());
  EXPECT_EQ(baslayipBitir(*ajan).durum, 0);
  const auto yeni = testler::DosyaIcerigi(dosya);
  EXPECT_FALSE(yeni.empty());
  EXPECT_NE(yeni, ilk);
}

// The development relay in this process, over plain ws on 127.0.0.1.
class BaslangicRelay : public Baslangic {
 protected:
  void SetUp() override {
    auto r = testyardim::GelistirmeRelayBaslat({.Host = "127.0.0.1", .AlinanSiniri = 64});
    ASSERT_TRUE(r) << r.error().Metin();
    relay = std::move(*r);
  }

  // The display form of the code the relay gave the `n`th registration.
  std::string kod(std::size_t n) const {
    const auto k = relay->Kayitlar();
    return n < k.size() ? protokol::KodBicimle(k[n].Kod) : "(kayıt yok)";
  }

  std::unique_ptr<gelistirme::RelaySunucu> relay;
};

// A host name that is not UTF-8 and holds terminal controls (any local
// administrator, or a DHCP answer, may set one) registers under its cleaned
// form instead of being refused by the wire's rule for `ad` for ever.
TEST_F(BaslangicRelay, BozukHostAdiylaKayit) {
  using namespace std::chrono_literals;
  testler::SurecAyari ayar;
  ayar.ortam = diyalogsuz();
  ayar.ciktiDizini = ciktilar.yol();
  // A UTS namespace of its own, its host name written as raw bytes.
  testler::TestSureci ajan("/usr/bin/unshare",
                           {"--uts", "/bin/sh", "-c",
                            "printf 'pc\\377\\033[31m\\001x' > /proc/sys/kernel/hostname && exec \"$0\" \"$@\"",
                            UZAK_DESTEK_YOLU, "--relay", relay->Adres()},
                           ayar);
  ASSERT_TRUE(relay->KayitBekle(1, 20s)) << ajan.Hata();
  const auto ajanlar = relay->Operator().Ajanlar();
  ASSERT_EQ(ajanlar.size(), 1u);
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(ajanlar[0].Ad, "pc" + r + r + "[31m" + r + "x");
}

constexpr std::string_view kKaydedildi = " — telefonda ID yerine bu adı söyleyebilirsiniz.\n";

std::size_t kacKez(const std::string& metin, std::string_view parca) {
  std::size_t n = 0;
  for (auto p = metin.find(parca); p != std::string::npos; p = metin.find(parca, p + 1)) ++n;
  return n;
}

// The nickname step, run after run: asked for and granted, found already
// registered, refused for another device, deleted; each with its console lines.
TEST_F(BaslangicRelay, KodVeTakmaAdAdimlari) {
  using namespace std::chrono_literals;
  const auto sonaKadar = [](testler::TestSureci& a, std::string_view son) {
    EXPECT_TRUE(a.CiktiBekle(son)) << a.Cikti() << a.Hata();
    auto s = a.SinyalleBitir(SIGTERM);
    EXPECT_EQ(s.durum, 0) << s.hata;
    EXPECT_THAT(s.hata, ::testing::EndsWith(" level=INFO msg=kapatılıyor\n"));
    return s;
  };

  // A new device asks for a nickname (written loosely; the relay normalises it).
  auto ajan = baslat({"--relay", relay->Adres(), "--kod", "--takma-ad", "Destek1"}, diyalogsuz());
  auto s = sonaKadar(*ajan, "Takma ad kaydedildi:");
  const auto istek = relay->AlinanBekle("takma_ad", 0ms);
  ASSERT_TRUE(istek);
  EXPECT_THAT(istek->Ham, HasSubstr("Destek1"));
  // The confirmed nickname is stored as if the relay had reported it, so with --kod it is printed too.
  EXPECT_EQ(s.cikti, "Erişim kodu: " + kod(0) + "\nTakma ad kaydedildi: destek1" + std::string(kKaydedildi) +
                         "Takma ad: destek1\n");
  // Logged by the relay client as it arrives and by the display as it shows it.
  EXPECT_EQ(kacKez(s.hata, "level=INFO msg=\"takma ad sonucu\" ok=true takma_ad=destek1 neden=\"\"\n"), 2u) << s.hata;
  EXPECT_THAT(s.hata, Not(HasSubstr(relay->Kayitlar()[0].Kod)));  // the code is never logged in full

  // The same device again: already registered, so nothing is sent.
  ajan = baslat({"--relay", relay->Adres(), "--kod", "--takma-ad", "destek1"}, diyalogsuz());
  s = sonaKadar(*ajan, "Takma ad kaydedildi:");
  EXPECT_EQ(s.cikti, "Takma ad: destek1\nErişim kodu: " + kod(1) + "\nTakma ad kaydedildi: destek1" +
                         std::string(kKaydedildi) + "Takma ad: destek1\n");
  EXPECT_EQ(kod(1), kod(0));
  EXPECT_THAT(s.hata, HasSubstr(R"(level=INFO msg="takma ad zaten kayıtlı" takma_ad=destek1)"));
  EXPECT_FALSE(relay->AlinanBekle("takma_ad", 0ms));

  // Another device wants the same nickname; without --kod (and without dialogs) the code and the result's line.
  testler::GeciciDizin baskaEv;
  auto baskaOrtam = diyalogsuz();
  baskaOrtam[0] = "HOME=" + baskaEv.yol();
  ajan = baslat({"--relay", relay->Adres(), "--takma-ad", "destek1"}, baskaOrtam);
  s = sonaKadar(*ajan, "farklı bir ad deneyin.");
  // Without --kod and without a dialog program the code comes on standard output all the same.
  EXPECT_TRUE(std::regex_match(s.cikti, std::regex(std::string(ajan::kDiyalogYokSatiri.substr(0, 13)) +
                                                   "[^\n]*\nErişim kodu: [0-9 ]+\n"
                                                   "Bu takma ad başka bir cihazda kayıtlı: [a-z0-9]* — farklı bir "
                                                   "ad deneyin\\.\n")))
      << s.cikti;
  EXPECT_TRUE(relay->AlinanBekle("takma_ad", 0ms));

  // The first device deletes its nickname.
  ajan = baslat({"--relay", relay->Adres(), "--kod", "--takma-ad-sil"}, diyalogsuz());
  s = sonaKadar(*ajan, "Takma ad silindi.");
  EXPECT_EQ(s.cikti, "Takma ad: destek1\nErişim kodu: " + kod(3) + "\nTakma ad silindi.\n");
  const auto silme = relay->AlinanBekle("takma_ad", 0ms);
  ASSERT_TRUE(silme);
  EXPECT_THAT(silme->Ham, HasSubstr(R"("takma_ad":"")"));
}

// "Kapat" in the code window (the fake dialog program ends as if it was
// pressed: the extra button's label and status 1) ends the run normally.
TEST_F(BaslangicRelay, KodPenceresindeKapat) {
  uitest::SahteDiyalog sahte({"zenity"});
  sahte.CikisDurumu(1);
  sahte.Cikti("Kapat\n");
  auto ajan = baslat({"--relay", relay->Adres()}, ortam(sahte.Dizin().string()));
  const auto s = ajan->Bitir();
  EXPECT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(s.cikti, "");
  EXPECT_TRUE(std::regex_search(s.hata, std::regex(baslatiliyorDeseni(true)))) << s.hata;
  EXPECT_TRUE(std::regex_search(
      s.hata, std::regex(R"(\n\S+ level=INFO msg="kullanıcı kod penceresini kapattı; uygulama kapatılıyor"\n)"
                         R"(\S+ level=INFO msg=kapatılıyor\n$)")))
      << s.hata;
  // The window showed the code the relay handed out.
  bool kodVar = false;
  for (const auto& a : sahte.SonArgumanlar()) kodVar = kodVar || a.find(kod(0)) != std::string::npos;
  EXPECT_TRUE(kodVar) << kod(0);
}

// Started from a terminal without a display (a dialog program installed,
// no --kod): the code window cannot open, so the code is on standard output
// with the reason, as --kod prints it; standard error keeps it masked.
TEST_F(BaslangicRelay, EkransizKodStandartCiktida) {
  uitest::SahteDiyalog sahte({"zenity"});
  auto ortamlar = ortam(sahte.Dizin().string());
  std::erase_if(ortamlar, [](const std::string& e) { return e.starts_with("DISPLAY="); });
  auto ajan = baslat({"--relay", relay->Adres()}, ortamlar);
  ASSERT_TRUE(ajan->CiktiBekle("Erişim kodu: ")) << ajan->Cikti() << ajan->Hata();
  const auto s = ajan->SinyalleBitir(SIGTERM);
  EXPECT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(s.cikti, std::string(ajan::kPencereYokSatiri) + "\nErişim kodu: " + kod(0) + "\n");
  EXPECT_TRUE(std::regex_search(s.hata, std::regex(baslatiliyorDeseni(true)))) << s.hata;
  EXPECT_THAT(s.hata, HasSubstr("msg=\"kod penceresi gösterilemedi\""));
  std::string yalin = kod(0);
  std::erase(yalin, ' ');
  EXPECT_THAT(s.hata, Not(HasSubstr(yalin)));
  EXPECT_THAT(s.hata, Not(HasSubstr(kod(0))));
}

TEST_F(BaslangicRelay, GuncellemeIstenirseUyariVeDurumSifir) {
  gelistirme::Davranis d;
  d.Ne = gelistirme::Aksaklik::Reddet;
  d.Neden = "guncelle";
  d.URL = "https://indir.example/uzak-destek";
  relay->DavranisKoy(d);
  auto ajan = baslat({"--relay", relay->Adres(), "--kod"}, diyalogsuz());
  const auto s = ajan->Bitir();
  EXPECT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(s.cikti, "");
  EXPECT_THAT(s.hata, ::testing::EndsWith(" level=WARN msg=\"istemci güncellenmeli; kapatılıyor\"\n"));
  EXPECT_THAT(s.hata, Not(HasSubstr("msg=kapatılıyor")));
}

}  // namespace
