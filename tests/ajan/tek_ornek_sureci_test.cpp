// One agent per user session, with the real uzak-destek program against the
// development relay: second starts, starts at the same moment, another
// version running, leftovers of a killed agent, installation beside a
// running agent, and what a dialog child of the agent holds.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ajan/derleme_sabitleri.h"
#include "ajan/tanimlayicilar.h"
#include "ajan/test_sureci.h"
#include "gelistirme_relay/relay/relay_sunucu.h"
#include "ortak/gecici_dizin.h"
#include "ortak/gelistirme_relay.h"
#include "ortak/sahte_diyalog.h"
#include "protokol/metin_kurallari.h"
#include "ui/metin_duzeni.h"
#include "ui/ui_yardimci.h"
#include "ui/zenity_arayuz.h"

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kProgram = UZAK_DESTEK_YOLU;

// The second start's line after the time, for its three attributes.
std::string uyariSatiri(bool uyandirildi, const std::string& hata, bool uyusmazlik) {
  return "level=WARN msg=\"zaten çalışan bir uzak-destek örneği var; bu örnek kapanıyor\" uyandirildi=" +
         std::string(uyandirildi ? "true" : "false") + " uyandirma_hata=\"" + hata +
         "\" surum_uyusmazligi=" + (uyusmazlik ? "true" : "false") + "\n";
}

// The log's lines without their time.
std::vector<std::string> satirlar(const std::string& log) {
  std::vector<std::string> sonuc;
  std::istringstream s(log);
  for (std::string satir; std::getline(s, satir);) {
    EXPECT_TRUE(satir.starts_with("time=")) << satir;
    sonuc.push_back(satir.substr(satir.find(' ') + 1) + "\n");
  }
  return sonuc;
}

// The arguments of the information notice with `metin`.
std::vector<std::string> bilgiArgumanlari(const std::string& metin) {
  return {"--text=" + ui::DiyalogMetni(metin), "--no-markup", "--info", "--title=Tervan uzak destek",
          "--ok-label=Tamam", "--icon-name=dialog-information", "--width=" + std::to_string(ui::kPencereGenisligi)};
}

// The processes whose parent is `ebeveyn`.
std::vector<pid_t> cocuklari(pid_t ebeveyn) {
  std::vector<pid_t> sonuc;
  std::error_code ec;
  for (const auto& g : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string ad = g.path().filename().string();
    if (ad.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto stat = testler::DosyaIcerigi(g.path() / "stat");
    const auto kapa = stat.rfind(')');
    if (kapa == std::string::npos) continue;
    std::istringstream s(stat.substr(kapa + 1));
    char durum = 0;
    pid_t ust = 0;
    s >> durum >> ust;
    if (ust == ebeveyn) sonuc.push_back(std::stoi(ad));
  }
  return sonuc;
}

// Polls `kosul` until it holds or the time is up.
template <class F>
bool bekle(F kosul, std::chrono::seconds sinir = testler::kSurecBeklemesi) {
  const auto son = std::chrono::steady_clock::now() + sinir;
  while (!kosul()) {
    if (std::chrono::steady_clock::now() >= son) return false;
    std::this_thread::sleep_for(testler::kSurecYoklamasi);
  }
  return true;
}

class TekOrnekSureci : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = testyardim::GelistirmeRelayBaslat({.Host = "127.0.0.1", .AlinanSiniri = 64});
    ASSERT_TRUE(r) << r.error().Metin();
    relay = std::move(*r);
  }

  // Development mode (plain ws to 127.0.0.1), the home `evDizini`, the
  // shared lock directory, and `yol` as the whole search path.
  std::vector<std::string> ortam(const std::string& yol, const std::string& evDizini) const {
    return {"HOME=" + evDizini, "XDG_RUNTIME_DIR=" + calisma.yol(), "UZAK_GELISTIRME=1", "PATH=" + yol,
            std::string("DISPLAY=") + uitest::kSahteEkran};
  }
  std::vector<std::string> ortam(const std::string& yol) const { return ortam(yol, ev.yol()); }
  std::vector<std::string> diyalogsuz() const { return ortam(bosYol.yol()); }

  std::unique_ptr<testler::TestSureci> baslat(const std::vector<std::string>& ortamlar,
                                              std::vector<std::string> argumanlar = {}) {
    argumanlar.insert(argumanlar.begin(), {"--relay", relay->Adres()});
    return std::make_unique<testler::TestSureci>(kProgram, argumanlar, ayar(ortamlar));
  }

  // A second start run to its end.
  testler::SurecSonucu ikinci(const std::vector<std::string>& ortamlar) {
    testler::TestSureci s(kProgram, {"--relay", relay->Adres()}, ayar(ortamlar));
    return s.Bitir();
  }

  testler::SurecAyari ayar(const std::vector<std::string>& ortamlar) const {
    testler::SurecAyari a;
    a.ortam = ortamlar;
    a.ciktiDizini = ciktilar.yol();
    return a;
  }

  // Whether an agent listens on the wake-up socket (a path left by a dead one does not count).
  bool dinliyor() const { return bekle([&] { return testler::YerelSoket(soketYolu()).has_value(); }); }

  std::string kilitYolu() const { return calisma / "uzak-destek.kilit"; }
  std::string soketYolu() const { return calisma / "uzak-destek.sok"; }
  std::string anahtarYolu(const std::string& evDizini) const { return evDizini + "/.config/tervan-uzak/anahtar"; }
  static std::string pidSatiri(const testler::TestSureci& s) { return std::to_string(s.pid()) + "\n"; }

  // Ends a running agent with SIGTERM and checks that it ended normally.
  void sonlandir(testler::TestSureci& ajan) {
    const auto s = ajan.SinyalleBitir(SIGTERM);
    EXPECT_EQ(s.durum, 0) << s.hata;
    EXPECT_THAT(s.hata, ::testing::EndsWith(" level=INFO msg=kapatılıyor\n"));
    EXPECT_THAT(s.hata, Not(HasSubstr("level=ERROR")));
  }

  std::unique_ptr<gelistirme::RelaySunucu> relay;
  testler::GeciciDizin ev;
  testler::GeciciDizin calisma;
  testler::GeciciDizin bosYol;
  testler::GeciciDizin ciktilar;
};

// A second start wakes the running agent, whose code window comes back, and
// ends at once without touching the device key.
TEST_F(TekOrnekSureci, IkinciBaslatmaCalisaniUyandirir) {
  uitest::SahteDiyalog sahte({"zenity"});
  sahte.Asili();  // the code window stays open until the agent closes it
  auto ajan = baslat(ortam(sahte.Dizin().string()));
  const auto kodPenceresi = [&] {
    const auto a = sahte.SonArgumanlar();
    return std::any_of(a.begin(), a.end(), [&](const std::string& x) {
      return !relay->Kayitlar().empty() && x.find(protokol::KodBicimle(relay->Kayitlar()[0].Kod)) != std::string::npos;
    });
  };
  ASSERT_TRUE(bekle(kodPenceresi)) << ajan->Hata();
  ASSERT_TRUE(dinliyor());
  EXPECT_EQ(testler::DosyaIcerigi(kilitYolu()), pidSatiri(*ajan));
  EXPECT_EQ(testler::DosyaIcerigi(calisma / "calisan-surum"),
            std::string(ajan::kSurum) + "\n" + std::filesystem::canonical(kProgram).string() + "\n");
  EXPECT_EQ(testler::Mod(calisma / "calisan-surum"), 0600);
  EXPECT_EQ(testler::Mod(kilitYolu()), 0600);

  // Another home for the second start: a damaged key that loading would
  // refuse, then no key at all that loading would create.
  testler::GeciciDizin bozukEv, bosEv;
  ASSERT_TRUE(std::filesystem::create_directories(bozukEv / ".config/tervan-uzak"));
  testler::DosyaYaz(anahtarYolu(bozukEv.yol()), "bozuk\n");
  for (const auto* ikinciEv : {&bozukEv, &bosEv}) {
    SCOPED_TRACE(ikinciEv->yol());
    std::filesystem::remove(sahte.Dizin() / "cagri");
    const auto s = ikinci(ortam(sahte.Dizin().string(), ikinciEv->yol()));
    EXPECT_EQ(s.durum, 0) << s.hata;
    EXPECT_EQ(s.cikti, "");
    EXPECT_THAT(satirlar(s.hata), ElementsAre(uyariSatiri(true, "", false)));
    // The running agent opens its window again, with the same code.
    EXPECT_TRUE(bekle(kodPenceresi)) << ajan->Hata();
    EXPECT_THAT(sahte.SonArgumanlar(), Not(::testing::Contains("--info"))) << "no notice for a plain second start";
  }
  EXPECT_EQ(testler::DosyaIcerigi(anahtarYolu(bozukEv.yol())), "bozuk\n");
  EXPECT_FALSE(testler::Var(bosEv / ".config")) << "a second start creates no key";
  EXPECT_EQ(relay->Kayitlar().size(), 1u) << "only the running agent registered";

  const std::string pid = pidSatiri(*ajan);
  sonlandir(*ajan);
  EXPECT_FALSE(testler::Var(soketYolu())) << "a normal end removes the socket path";
  EXPECT_EQ(testler::DosyaIcerigi(kilitYolu()), pid) << "the lock file stays";
}

// While the consent question is open, neither a nickname result from the
// relay nor a second start opens the code window: it comes back only once
// the question is answered (here: left to its time-out).
TEST_F(TekOrnekSureci, SoruAcikkenKodPenceresiAcilmaz) {
  testler::TureGoreSahteDiyalog diyalog;
  diyalog.Kur();
  diyalog.Cevap("kod", "asili");
  diyalog.Cevap("onay", "asili");
  auto ajan = baslat(ortam(diyalog.Dizin()));
  ASSERT_TRUE(relay->KayitBekle(1, std::chrono::seconds(30)));
  ASSERT_TRUE(bekle([&] { return diyalog.Sayi("kod") == 1; })) << ajan->Hata();
  ASSERT_TRUE(dinliyor());
  const auto hedef = gelistirme::AjanSecimi::BaglantiNo(relay->Kayitlar().back().Baglanti);
  auto kuyruk = relay->Operator().KuyrukAc();

  protokol::Istek istek;
  istek.Metin = "Destek isteği";
  istek.Komutlar = std::vector<std::string>{"sistem_bilgisi"};
  istek.ZamanAsimiSn = 4;
  auto id = relay->Operator().IstekGonder(hedef, istek);
  ASSERT_TRUE(id);
  ASSERT_TRUE(bekle([&] { return diyalog.Sayi("onay") == 1; })) << ajan->Hata();

  // A second start, then an unasked nickname result, both while the question is open.
  const auto s = ikinci(ortam(diyalog.Dizin(), ev.yol()));
  EXPECT_EQ(s.durum, 0) << s.hata;
  ASSERT_TRUE(relay->Operator().HamGonder(hedef, R"({"tip":"takma_ad_sonuc","ok":true,"takma_ad":"destek1"})"));
  ASSERT_TRUE(ajan->HataBekle("msg=\"takma ad sonucu\" ok=true takma_ad=destek1")) << ajan->Hata();
  EXPECT_EQ(diyalog.Sayi("kod"), 1u) << "a code window opened beside the question";

  auto karar = kuyruk->Bekle(std::chrono::seconds(30), gelistirme::OturumdanOlan(gelistirme::OlayTuru::Karar, *id));
  ASSERT_TRUE(karar);
  EXPECT_EQ(karar->KararMi()->Neden, "zaman_asimi");
  // Answered: the code window comes back, one at a time.
  EXPECT_TRUE(bekle([&] { return diyalog.Sayi("kod") >= 2; })) << ajan->Hata();
  sonlandir(*ajan);
}

// Two starts let loose at the same instant, again and again: exactly one
// runs, the other takes the second-start path. Each start waits in a shell
// until the test releases both, so they race from exec on.
TEST_F(TekOrnekSureci, AyniAndaIkiBaslatmadanBiriCalisir) {
  constexpr int kTur = 10;
  const std::string kapi = "read _ && exec \"$0\" \"$@\"";
  for (int tur = 0; tur < kTur; ++tur) {
    SCOPED_TRACE(tur);
    auto a = ayar(diyalogsuz());
    a.girdiBorusu = true;
    std::vector<std::unique_ptr<testler::TestSureci>> ajanlar;
    for (int i = 0; i < 2; ++i) {
      ajanlar.push_back(std::make_unique<testler::TestSureci>(
          "/bin/sh", std::vector<std::string>{"-c", kapi, kProgram, "--relay", relay->Adres()}, a));
    }
    for (auto& s : ajanlar) s->GirdiyiKapat("\n");

    const auto vardi = [](const testler::TestSureci& s) {
      const auto h = s.Hata();
      return h.find("msg=başlatılıyor") != std::string::npos || h.find("msg=\"zaten çalışan") != std::string::npos;
    };
    ASSERT_TRUE(bekle([&] { return vardi(*ajanlar[0]) && vardi(*ajanlar[1]); }))
        << ajanlar[0]->Hata() << "\n" << ajanlar[1]->Hata();
    std::vector<testler::TestSureci*> calisanlar, ikinciler;
    for (auto& s : ajanlar) {
      (s->Hata().find("msg=başlatılıyor") != std::string::npos ? calisanlar : ikinciler).push_back(s.get());
    }
    ASSERT_EQ(calisanlar.size(), 1u) << ajanlar[0]->Hata() << "\n" << ajanlar[1]->Hata();
    ASSERT_EQ(ikinciler.size(), 1u);

    EXPECT_EQ(testler::DosyaIcerigi(kilitYolu()), pidSatiri(*calisanlar[0]));
    const auto s = ikinciler[0]->Bitir();
    EXPECT_EQ(s.durum, 0) << s.hata;
    // The runner may not listen yet: either way only the line, no dialog here.
    const auto ikinciSatirlar = satirlar(s.hata);
    ASSERT_EQ(ikinciSatirlar.size(), 1u) << s.hata;
    const std::regex bicim(
        R"(level=WARN msg="zaten çalışan bir uzak-destek örneği var; bu örnek kapanıyor" )"
        R"(uyandirildi=(true uyandirma_hata=""|false uyandirma_hata="çalışan örneğe ulaşılamadı: connect )" +
        soketYolu() + R"(: [^"]+") surum_uyusmazligi=false\n)");
    EXPECT_TRUE(std::regex_match(ikinciSatirlar[0], bicim)) << ikinciSatirlar[0];
    // Its listener starts after its signal handling, so SIGTERM now ends it normally.
    ASSERT_TRUE(dinliyor()) << calisanlar[0]->Hata();
    sonlandir(*calisanlar[0]);
  }
}

// The running agent is another version: the notice explains how to replace
// it, even though the running agent was woken; without dialogs only the line.
TEST_F(TekOrnekSureci, BaskaSurumCalisiyor) {
  auto ajan = baslat(diyalogsuz());
  ASSERT_TRUE(dinliyor()) << ajan->Hata();
  const std::string bu = std::filesystem::canonical(kProgram).string();
  const std::string basi = "Tervan uzak destek zaten çalışıyor — ama BAŞKA BİR SÜRÜM.\n\nÇalışan sürüm: 20200101-0000\n"
                           "Şimdi açtığınız sürüm: " + std::string(ajan::kSurum) + "\n";
  const std::string sonu =
      "\nBilgisayarınıza kurulmuş eski kopya oturum açılışında kendiliğinden başlıyor ve yeni sürüm onun yerine "
      "geçemiyor.\n\nGüncellemek için yeni dosyayı bir kez şu şekilde çalıştırın:\n" + bu + " --kur";
  ASSERT_EQ(bu.find_first_of(" '\"$"), std::string::npos) << "the build path needs no quoting here";
  const struct {
    std::string dosya;
    std::string metin;
  } durumlar[] = {
      {"20200101-0000\n/home/ayse/.local/bin/uzak-destek\n",
       basi + "Çalışan dosya: /home/ayse/.local/bin/uzak-destek\n" + sonu},
      {"20200101-0000\n", basi + sonu},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.dosya);
    testler::DosyaYaz(calisma / "calisan-surum", d.dosya);
    uitest::SahteDiyalog sahte({"zenity"});
    auto s = ikinci(ortam(sahte.Dizin().string()));
    EXPECT_EQ(s.durum, 0) << s.hata;
    EXPECT_EQ(s.cikti, "");
    EXPECT_THAT(satirlar(s.hata), ElementsAre(uyariSatiri(true, "", true)));
    EXPECT_EQ(sahte.SonArgumanlar(), bilgiArgumanlari(d.metin));

    s = ikinci(diyalogsuz());
    EXPECT_EQ(s.durum, 0) << s.hata;
    EXPECT_EQ(s.cikti, "");
    EXPECT_THAT(satirlar(s.hata), ElementsAre(uyariSatiri(true, "", true)));
  }
  sonlandir(*ajan);
}

// The lock is held (here by the test itself) but nobody listens: the second
// start says that the agent runs already and where to look for its window.
TEST_F(TekOrnekSureci, UlasilamayanCalisan) {
  const int kilit = ::open(kilitYolu().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(kilit, 0);
  ASSERT_EQ(::flock(kilit, LOCK_EX | LOCK_NB), 0);
  const std::string zatenCalisiyor =
      "Tervan uzak destek zaten çalışıyor.\n\nErişim kodu penceresi açıktır — görev çubuğunda \"Tervan uzak destek\" "
      "penceresine bakın (başka pencerelerin arkasında kalmış olabilir).\n\nPencereyi bulamazsanız destek görevlisine "
      "bildirin.";
  const std::string yok = "çalışan örneğe ulaşılamadı: connect " + soketYolu() + ": No such file or directory";
  const std::string ret = "çalışan örneğe ulaşılamadı: connect " + soketYolu() + ": Connection refused";

  for (const bool kalinti : {false, true}) {
    SCOPED_TRACE(kalinti);
    if (kalinti) {
      // A socket path whose listener is gone.
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      soketYolu().copy(a.sun_path, sizeof a.sun_path - 1);
      ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      ::close(fd);
    }
    const std::string hata = kalinti ? ret : yok;

    uitest::SahteDiyalog sahte({"zenity"});
    auto s = ikinci(ortam(sahte.Dizin().string()));
    EXPECT_EQ(s.durum, 0) << s.hata;
    EXPECT_EQ(s.cikti, "");
    EXPECT_THAT(satirlar(s.hata), ElementsAre(uyariSatiri(false, hata, false)));
    EXPECT_EQ(sahte.SonArgumanlar(), bilgiArgumanlari(zatenCalisiyor));

    // Without dialogs: the line alone.
    s = ikinci(diyalogsuz());
    EXPECT_EQ(s.durum, 0) << s.hata;
    EXPECT_THAT(satirlar(s.hata), ElementsAre(uyariSatiri(false, hata, false)));

    // The notice fails: one more line, and the end is still normal.
    sahte.CikisDurumu(5);
    sahte.HataCiktisi("gösterilemedi");
    s = ikinci(ortam(sahte.Dizin().string()));
    EXPECT_EQ(s.durum, 0) << s.hata;
    EXPECT_THAT(satirlar(s.hata),
                ElementsAre(uyariSatiri(false, hata, false),
                            "level=WARN msg=\"bilgi penceresi gösterilemedi\" hata=\"çıkış durumu 5: gösterilemedi\"\n"));
  }
  EXPECT_FALSE(testler::Var(ev / ".config")) << "no second start made a key";
  EXPECT_EQ(relay->BaglantiSayisi(), 0u);
  ::close(kilit);
}

// What a killed agent leaves (its lock file with its id, its socket path)
// and a lock file with a stranger's id do not stop the next agent.
TEST_F(TekOrnekSureci, OldurulenAjaninKalintilari) {
  testler::DosyaYaz(kilitYolu(), "4194304\nbaşka bir sürecin artakalan satırı\n");
  auto ilk = baslat(diyalogsuz());
  ASSERT_TRUE(dinliyor()) << ilk->Hata();
  EXPECT_EQ(testler::DosyaIcerigi(kilitYolu()), pidSatiri(*ilk));
  ilk->Sinyal(SIGKILL);
  EXPECT_EQ(ilk->Bitir().sinyal, SIGKILL);
  ASSERT_TRUE(testler::Var(soketYolu())) << "the killed agent left its socket path";
  ASSERT_FALSE(testler::YerelSoket(soketYolu()));

  auto sonraki = baslat(diyalogsuz());
  ASSERT_TRUE(dinliyor()) << sonraki->Hata();
  EXPECT_EQ(testler::DosyaIcerigi(kilitYolu()), pidSatiri(*sonraki));
  const auto s = ikinci(diyalogsuz());
  EXPECT_EQ(s.durum, 0) << s.hata;
  EXPECT_THAT(satirlar(s.hata), ElementsAre(uyariSatiri(true, "", false)));

  const std::string pid = pidSatiri(*sonraki);
  sonlandir(*sonraki);
  EXPECT_FALSE(testler::Var(soketYolu()));
  EXPECT_EQ(testler::DosyaIcerigi(kilitYolu()), pid);
}

// Without XDG_RUNTIME_DIR the lock, the socket and the running-version file live in the key directory.
TEST_F(TekOrnekSureci, CalismaDizinsizAnahtarDizini) {
  auto ortamlar = diyalogsuz();
  ortamlar.erase(ortamlar.begin() + 1);
  ASSERT_THAT(ortamlar, Not(::testing::Contains(HasSubstr("XDG_RUNTIME_DIR"))));
  auto ajan = baslat(ortamlar);
  const std::string dizin = ev / ".config/tervan-uzak";
  ASSERT_TRUE(bekle([&] { return testler::YerelSoket(dizin + "/uzak-destek.sok").has_value(); })) << ajan->Hata();
  EXPECT_EQ(testler::DosyaIcerigi(dizin + "/uzak-destek.kilit"), pidSatiri(*ajan));
  EXPECT_THAT(testler::DosyaIcerigi(dizin + "/calisan-surum"), ::testing::StartsWith(std::string(ajan::kSurum) + "\n"));
  EXPECT_FALSE(testler::Var(kilitYolu()));

  auto s = ikinci(ortamlar);
  EXPECT_EQ(s.durum, 0) << s.hata;
  EXPECT_THAT(satirlar(s.hata), ElementsAre(uyariSatiri(true, "", false)));
  // With the variable set, the other directory is free: that agent runs.
  auto baska = baslat(diyalogsuz());
  ASSERT_TRUE(dinliyor()) << baska->Hata();
  sonlandir(*baska);
  sonlandir(*ajan);
  EXPECT_FALSE(testler::Var(dizin + "/uzak-destek.sok"));
}

// A runtime directory that is not this user's alone is not used: the lock,
// the socket and the version file go to the key directory, with one WARN.
// Whatever was planted there (another user's lock held and answering on
// its socket, a symlink at any of the three names, a forged version file)
// touches nothing of ours, and the agent runs and registers.
TEST_F(TekOrnekSureci, DusmanCalismaDizinleri) {
  testler::GeciciDizin kok;
  const std::string kurban = kok / "kurban.txt";
  const std::string kurbanIcerigi = "dokunulmamalı\n";
  testler::DosyaYaz(kurban, kurbanIcerigi);
  const std::string sahte = "19990101-0000\n/tmp/ara 0555 123 45 67\n";

  struct Durum {
    const char* ad;
    std::function<std::string(const std::string& dizin)> hazirla;  // the value of XDG_RUNTIME_DIR
  };
  auto dizinAc = [](const std::string& d, mode_t mod) {
    std::filesystem::create_directories(d);
    ::chmod(d.c_str(), mod);
    return d;
  };
  const Durum durumlar[] = {
      {"BaskasininKilitVeSoketi",
       [&](const std::string& d) {
         dizinAc(d, 0700);
         testler::DosyaYaz(d + "/calisan-surum", sahte);
         testler::DosyaYaz(d + "/uzak-destek.kilit", "");
         for (const auto* ad : {"", "/calisan-surum", "/uzak-destek.kilit"}) EXPECT_TRUE(testler::BaskasinaVer(d + ad));
         return d;
       }},
      {"HerkesYazabilir", [&](const std::string& d) { return dizinAc(d, 0777); }},
      {"GrupYazabilir", [&](const std::string& d) { return dizinAc(d, 0770); }},
      {"BaskasininDizinineBag",
       [&](const std::string& d) {
         dizinAc(d + ".hedef", 0700);
         EXPECT_TRUE(testler::BaskasinaVer(d + ".hedef"));
         std::filesystem::create_directory_symlink(d + ".hedef", d);
         return d;
       }},
      {"KilitDosyasindaBag",
       [&](const std::string& d) {
         dizinAc(d, 0700);
         std::filesystem::create_symlink(kurban, d + "/uzak-destek.kilit");
         return d;
       }},
      {"SoketteBag",
       [&](const std::string& d) {
         dizinAc(d, 0700);
         std::filesystem::create_symlink(kurban, d + "/uzak-destek.sok");
         return d;
       }},
      {"SurumDosyasindaBag",
       [&](const std::string& d) {
         dizinAc(d, 0700);
         std::filesystem::create_symlink(kurban, d + "/calisan-surum");
         return d;
       }},
      {"BaskasininSurumDosyasi",
       [&](const std::string& d) {
         dizinAc(d, 0700);
         testler::DosyaYaz(d + "/calisan-surum", sahte);
         EXPECT_TRUE(testler::BaskasinaVer(d + "/calisan-surum"));
         return d;
       }},
  };
  const std::string anahtarDizini = ev / ".config/tervan-uzak";
  int n = 0;
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    const std::string xdg = d.hazirla(kok / ("d" + std::to_string(n++)));
    // The stranger holds the lock of that directory and listens on its socket.
    std::optional<testler::YerelDinleyici> yabanci;
    int yabanciKilit = -1;
    if (std::string(d.ad) == "BaskasininKilitVeSoketi") {
      yabanciKilit = ::open((xdg + "/uzak-destek.kilit").c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_EQ(::flock(yabanciKilit, LOCK_EX | LOCK_NB), 0);
      yabanci.emplace(xdg + "/uzak-destek.sok");
      ASSERT_EQ(::lchown((xdg + "/uzak-destek.sok").c_str(), testler::kBaskaKullanici, testler::kBaskaKullanici), 0);
    }
    auto ortamlar = diyalogsuz();
    ortamlar[1] = "XDG_RUNTIME_DIR=" + xdg;
    const auto kayitlar = relay->Kayitlar().size();
    auto ajan = baslat(ortamlar);
    ASSERT_TRUE(bekle([&] { return testler::YerelSoket(anahtarDizini + "/uzak-destek.sok").has_value(); }))
        << ajan->Hata();
    EXPECT_TRUE(relay->KayitBekle(kayitlar + 1, std::chrono::milliseconds(testler::kSurecBeklemesi))) << ajan->Hata();
    EXPECT_EQ(testler::DosyaIcerigi(anahtarDizini + "/uzak-destek.kilit"), pidSatiri(*ajan));
    EXPECT_THAT(testler::DosyaIcerigi(anahtarDizini + "/calisan-surum"),
                ::testing::StartsWith(std::string(ajan::kSurum) + "\n"));

    // A second start with the same directory finds the agent, not the stranger, and no other version.
    const auto s = ikinci(ortamlar);
    EXPECT_EQ(s.durum, 0) << s.hata;
    const auto ikinciSatirlar = satirlar(s.hata);
    ASSERT_EQ(ikinciSatirlar.size(), 2u) << s.hata;
    EXPECT_THAT(ikinciSatirlar[0], ::testing::StartsWith("level=WARN msg=\"XDG_RUNTIME_DIR kullanılmadı; kilit "
                                                          "anahtar dizininde\" neden="));
    EXPECT_EQ(ikinciSatirlar[1], uyariSatiri(true, "", false));
    if (yabanci) {
      EXPECT_EQ(yabanci->Kabuller(), 0u) << "the stranger's socket was reached";
    }

    sonlandir(*ajan);
    const auto uyarilar = satirlar(ajan->Hata());
    EXPECT_EQ(std::count_if(uyarilar.begin(), uyarilar.end(),
                            [](const std::string& x) { return x.find("level=WARN") != std::string::npos; }),
              1)
        << ajan->Hata();
    EXPECT_THAT(ajan->Hata(), HasSubstr("level=WARN msg=\"XDG_RUNTIME_DIR kullanılmadı; kilit anahtar dizininde\" "
                                        "neden="));
    EXPECT_EQ(testler::DosyaIcerigi(kurban), kurbanIcerigi);
    if (std::string(d.ad).find("Surum") != std::string::npos || std::string(d.ad) == "BaskasininKilitVeSoketi") {
      if (!std::filesystem::is_symlink(xdg + "/calisan-surum")) {
        EXPECT_EQ(testler::DosyaIcerigi(xdg + "/calisan-surum"), sahte);
      }
    }
    EXPECT_FALSE(testler::Var(xdg + "/uzak-destek.kilit") && !std::filesystem::is_symlink(xdg + "/uzak-destek.kilit") &&
                 std::string(d.ad) != "BaskasininKilitVeSoketi")
        << "a lock file was made in the refused directory";
    if (yabanciKilit >= 0) ::close(yabanciKilit);
  }
}

// The user's own 0700 runtime directory is used as before, without a WARN.
TEST_F(TekOrnekSureci, KendiCalismaDizini) {
  ::chmod(calisma.yol().c_str(), 0700);
  auto ajan = baslat(diyalogsuz());
  ASSERT_TRUE(dinliyor()) << ajan->Hata();
  EXPECT_EQ(testler::DosyaIcerigi(kilitYolu()), pidSatiri(*ajan));
  sonlandir(*ajan);
  EXPECT_THAT(ajan->Hata(), Not(HasSubstr("level=WARN")));
}

// Many starts at the same instant over a version file an older agent left
// behind: the one that runs is this version, and none of the others reads
// the stale file (or the new one half-written) as another version running.
TEST_F(TekOrnekSureci, AyniAndaBaslatmalarEskiSurumDosyasiniOkumaz) {
  constexpr int kBaslatma = 25;
  testler::DosyaYaz(calisma / "calisan-surum", "20200101-0000\n/home/ayse/.local/bin/uzak-destek\n");
  std::this_thread::sleep_for(50ms);  // older than any lock taken below, whatever the clock's grain
  const std::string kapi = "read _ && exec \"$0\" \"$@\"";
  auto a = ayar(diyalogsuz());
  a.girdiBorusu = true;
  std::vector<std::unique_ptr<testler::TestSureci>> ajanlar;
  for (int i = 0; i < kBaslatma; ++i) {
    ajanlar.push_back(std::make_unique<testler::TestSureci>(
        "/bin/sh", std::vector<std::string>{"-c", kapi, kProgram, "--relay", relay->Adres()}, a));
  }
  for (auto& s : ajanlar) s->GirdiyiKapat("\n");
  const auto vardi = [](const testler::TestSureci& s) {
    const auto h = s.Hata();
    return h.find("msg=başlatılıyor") != std::string::npos || h.find("msg=\"zaten çalışan") != std::string::npos;
  };
  ASSERT_TRUE(bekle([&] { return std::all_of(ajanlar.begin(), ajanlar.end(), [&](auto& s) { return vardi(*s); }); }));
  testler::TestSureci* calisan = nullptr;
  int uyusmazlik = 0, ikinciler = 0;
  for (auto& s : ajanlar) {
    if (s->Hata().find("msg=başlatılıyor") != std::string::npos) {
      EXPECT_EQ(calisan, nullptr) << "two agents run";
      calisan = s.get();
      continue;
    }
    const auto sonuc = s->Bitir();
    EXPECT_EQ(sonuc.durum, 0) << sonuc.hata;
    ++ikinciler;
    uyusmazlik += sonuc.hata.find("surum_uyusmazligi=true") != std::string::npos;
  }
  ASSERT_NE(calisan, nullptr);
  EXPECT_EQ(ikinciler, kBaslatma - 1);
  EXPECT_EQ(uyusmazlik, 0);
  ASSERT_TRUE(dinliyor()) << calisan->Hata();
  sonlandir(*calisan);
}

// Installation takes no lock, so it works while an agent runs.
TEST_F(TekOrnekSureci, AjanCalisirkenKurulum) {
  auto ajan = baslat(diyalogsuz());
  ASSERT_TRUE(dinliyor()) << ajan->Hata();
  const std::string pid = pidSatiri(*ajan);

  auto a = ayar(diyalogsuz());
  const auto s = testler::Calistir(kProgram, {"--kur"}, a, "\n");
  EXPECT_EQ(s.durum, 0) << s.hata;
  EXPECT_THAT(s.cikti, ::testing::StartsWith("Kurulum anahtarı (yoksa boş bırakın): Kurulum tamamlandı.\n"));
  EXPECT_EQ(s.hata, "");
  EXPECT_TRUE(testler::AyniIcerik(ev / ".local/bin/uzak-destek", kProgram));

  // The agent is untouched and still answers.
  EXPECT_EQ(testler::DosyaIcerigi(kilitYolu()), pid);
  const auto ikinciSonuc = ikinci(diyalogsuz());
  EXPECT_THAT(satirlar(ikinciSonuc.hata), ElementsAre(uyariSatiri(true, "", false)));
  sonlandir(*ajan);
}

// The lock file and the listener are the agent's alone: both are close-on-exec,
// and a dialog it runs holds neither.
TEST_F(TekOrnekSureci, DiyalogCocuguKilitVeSoketTutmaz) {
  uitest::SahteDiyalog sahte({"zenity"});
  sahte.Asili();
  auto ajan = baslat(ortam(sahte.Dizin().string()));
  ASSERT_TRUE(bekle([&] { return sahte.SonCagri().has_value(); })) << ajan->Hata();
  ASSERT_TRUE(dinliyor());
  const auto soket = testler::YerelSoket(soketYolu());
  ASSERT_TRUE(soket);

  const auto kilitFd = testler::TanimlayiciBul(ajan->pid(), kilitYolu());
  const auto soketFd = testler::TanimlayiciBul(ajan->pid(), *soket);
  ASSERT_TRUE(kilitFd) << "the agent holds its lock file open";
  ASSERT_TRUE(soketFd) << "the agent holds its listener";
  EXPECT_TRUE(testler::CalistirmadaKapanir(ajan->pid(), *kilitFd));
  EXPECT_TRUE(testler::CalistirmadaKapanir(ajan->pid(), *soketFd));

  std::vector<pid_t> cocuklar;
  ASSERT_TRUE(bekle([&] { return !(cocuklar = cocuklari(ajan->pid())).empty(); }));
  for (const pid_t c : cocuklar) {
    const auto tutulanlar = testler::Tanimlayicilar(c);
    ASSERT_FALSE(tutulanlar.empty()) << "the child's descriptors cannot be read";
    for (const auto& [fd, ne] : tutulanlar) {
      EXPECT_NE(ne, kilitYolu()) << "child " << c << " holds the lock file as " << fd;
      EXPECT_NE(ne, *soket) << "child " << c << " holds the listener as " << fd;
    }
  }
  sonlandir(*ajan);
}

}  // namespace
