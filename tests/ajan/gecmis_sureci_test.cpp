// The session history through the real agent and the development relay:
// a whole call (a refusal, a time-out, an accepted request running every
// command, and "Kes") lands in the file event by event and `--gecmis`
// prints it as the golden text says; a history that cannot be written (a
// read-only or full file system, a planted link, another user's directory)
// costs one WARN and nothing else; `--gecmis` on a missing, empty or
// damaged history answers in a sentence and exits 0.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ajan/test_sureci.h"
#include "gelistirme_relay/relay/relay_sunucu.h"
#include "ortak/gecici_dizin.h"
#include "ortak/gelistirme_relay.h"
#include "ortak/sahte_diyalog.h"
#include "ortak/sanal_ekran.h"
#include "protokol/json_okuyucu.h"
#include "protokol/mesaj.h"
#include "ui/surec.h"

namespace {

using namespace std::chrono_literals;
using gelistirme::AjanSecimi;
using gelistirme::OlayTuru;
using gelistirme::OturumdanOlan;
namespace json = protokol::json;

// Upper bound for each wait on the relay, the dialogs and the history file; a wait that runs out
// gives an empty result, which the caller asserts on, so a silent agent fails a test and does not
// hang it.
constexpr auto kSinir = 30s;
// Found before the stand-in dialog makes its directory the whole search path.
const std::string kXvfb = ui::ic::CalistirilabilirBul("Xvfb");
// An empty path here fails the full-call test, whereas a virtual screen that cannot be started
// only skips it.
const std::string kXmessage = ui::ic::CalistirilabilirBul("xmessage");
// Matches level and message together, so the text counts only when logged as a warning.
constexpr std::string_view kUyari = "level=WARN msg=\"oturum geçmişi yazılamadı\"";

// Counts occurrences, overlapping ones included, because each search resumes one character after
// the last hit: "aa" is found twice in "aaa".
std::size_t kacKez(const std::string& metin, std::string_view parca) {
  std::size_t n = 0;
  for (auto p = metin.find(parca); p != std::string::npos; p = metin.find(parca, p + 1)) ++n;
  return n;
}

class GecmisSureci : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = testyardim::GelistirmeRelayBaslat({.Host = "127.0.0.1", .AlinanSiniri = 64});
    ASSERT_TRUE(r) << r.error().Metin();
    relay = std::move(*r);
    // Opened before any agent starts, so no decision or result can arrive before there is a queue
    // to hold it.
    kuyruk = relay->Operator().KuyrukAc();
    diyalog.Kur();
    // The access-code window stays open until the agent closes it.
    diyalog.Cevap("kod", "asili");
    // Only the state directory is made here; its tervan-uzak subdirectory is left to the agent, or
    // to the cases that plant one.
    std::filesystem::create_directories(durum);
  }

  std::vector<std::string> ortam(const std::string& ekran) const {
    return {"HOME=" + ev.yol(),   "XDG_RUNTIME_DIR=" + ev.yol(), "XDG_STATE_HOME=" + durum, "UZAK_GELISTIRME=1",
            "PATH=" + diyalog.Dizin(), "DISPLAY=" + ekran,        "TZ=UTC"};
  }

  // The agent, started through `onEk` (a program and its arguments) when given.
  std::unique_ptr<testler::TestSureci> ajan(const std::string& ekran, std::vector<std::string> onEk = {}) {
    testler::SurecAyari ayar;
    ayar.ortam = ortam(ekran);
    ayar.ciktiDizini = ciktilar.yol();
    std::vector<std::string> arg = {"--relay", relay->Adres()};
    if (onEk.empty()) return std::make_unique<testler::TestSureci>(UZAK_DESTEK_YOLU, arg, ayar);
    // The wrapper's first item becomes the program and the agent's command line goes after the
    // wrapper's own arguments: {"unshare", "-m"} runs unshare with "-m", the agent's path,
    // "--relay" and the address.
    const std::string program = onEk.front();
    onEk.erase(onEk.begin());
    onEk.push_back(UZAK_DESTEK_YOLU);
    onEk.insert(onEk.end(), arg.begin(), arg.end());
    return std::make_unique<testler::TestSureci>(program, onEk, ayar);
  }

  // `uzak-destek --gecmis …` to its end.
  testler::SurecSonucu gecmisYaz(std::vector<std::string> arg, std::vector<std::string> ortamlar) {
    // The environment comes from the caller because one case must run without HOME and
    // XDG_STATE_HOME.
    testler::SurecAyari ayar;
    ayar.ortam = std::move(ortamlar);
    ayar.ciktiDizini = ciktilar.yol();
    return testler::Calistir(UZAK_DESTEK_YOLU, arg, ayar, "");
  }

  // Must run before istek() or komut(), which send to `hedef`. It waits for a first registration
  // only, so it suits tests that start one agent; the test that starts several counts
  // registrations itself.
  void kayitBekle() {
    ASSERT_TRUE(relay->KayitBekle(1, kSinir));
    hedef = AjanSecimi::BaglantiNo(relay->Kayitlar().back().Baglanti);
  }

  // Only sends; the decision is fetched with kararBekle(). A failed assertion leaves just this
  // function, so callers wrap it in ASSERT_NO_FATAL_FAILURE. `sure` is the time the user has to
  // decide, in seconds.
  void istek(const std::string& id, std::string metin, std::vector<std::string> komutlar, std::int64_t sure) {
    protokol::Istek i;
    i.OturumID = id;
    i.Metin = std::move(metin);
    i.Komutlar = std::move(komutlar);
    i.ZamanAsimiSn = sure;
    ASSERT_TRUE(relay->Operator().IstekGonder(hedef, i));
  }

  // Selects by session id, so the decision of another session is not taken for this one. Null when
  // none comes within kSinir.
  gelistirme::OlayPtr kararBekle(const std::string& id) {
    return kuyruk->Bekle(kSinir, OturumdanOlan(OlayTuru::Karar, id));
  }

  // Sends a command and waits for its one result; the result's frame.
  std::string komut(const std::string& oturum, const std::string& id, std::string ad, json::Nesne p = {}) {
    protokol::Komut k;
    k.OturumID = oturum;
    k.KomutID = id;
    k.Komut = std::move(ad);
    k.Parametreler = std::move(p);
    // EXPECT, not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value. On failure the caller gets an empty string.
    EXPECT_TRUE(relay->Operator().KomutGonder(hedef, k));
    // Matches on the command id alone, not the session, so ids must not repeat within one queue.
    // The event type is tested first because SonucMu() is dereferenced right after it.
    auto olay = kuyruk->Bekle(kSinir, [&](const gelistirme::OperatorOlayi& o) {
      return o.Tur == OlayTuru::Sonuc && o.SonucMu()->KomutID == id;
    });
    EXPECT_TRUE(olay) << id;
    return olay ? olay->Ham : std::string();
  }

 public:
  // Public because the case tables below reach these members through a reference to the fixture,
  // which protected access would not allow. Order matters as well: `durum` is built from `ev` and
  // `dosya` from `durum`, and the relay is destroyed before the temporary directories.
  testler::GeciciDizin ev;
  testler::GeciciDizin ciktilar;
  const std::string durum = ev / "durum";
  const std::string dosya = durum + "/tervan-uzak/gecmis.jsonl";
  testler::TureGoreSahteDiyalog diyalog;
  std::unique_ptr<gelistirme::RelaySunucu> relay;
  std::shared_ptr<gelistirme::OlayKuyrugu> kuyruk;
  AjanSecimi hedef;
};

TEST_F(GecmisSureci, TamCagriDosyadaSirasiylaGecmisteAltinMetinle) {
  std::string neden;
  auto ekran = testler::SanalEkran::Baslat({.Program = kXvfb}, &neden);
  if (!ekran) GTEST_SKIP() << neden;
  ASSERT_FALSE(kXmessage.empty());
  // A window with text on the screen, so the screenshot is not one colour.
  testler::SurecAyari pencereAyari;
  pencereAyari.ciktiDizini = ciktilar.yol();
  testler::TestSureci pencere(kXmessage, {"-display", ekran->Ad(), "Destek ekibi bağlanacak"}, pencereAyari);

  auto a = ajan(ekran->Ad());
  ASSERT_NO_FATAL_FAILURE(kayitBekle());

  // The answer has to be in place before the request that opens the question. For "onay", 1 comes
  // back as a refusal by the user, 0 as acceptance, and "asili" leaves the question open.
  diyalog.Cevap("onay", "1");
  ASSERT_NO_FATAL_FAILURE(istek("s-ret", "Ekranınıza bakabilir miyiz?", {"ekran_goruntusu"}, 30));
  auto karar = kararBekle("s-ret");
  ASSERT_TRUE(karar);
  EXPECT_EQ(karar->KararMi()->Neden, "kullanici");

  diyalog.Cevap("onay", "asili");
  // One second to decide, with a question nobody answers: the agent itself must end it with
  // "zaman_asimi", long before the 30 s wait here runs out.
  ASSERT_NO_FATAL_FAILURE(istek("s-sure", "Sistem bilgisi lazım.", {"sistem_bilgisi"}, 1));
  karar = kararBekle("s-sure");
  ASSERT_TRUE(karar);
  EXPECT_EQ(karar->KararMi()->Neden, "zaman_asimi");

  diyalog.Cevap("onay", "0");
  // The text holds a line break on purpose. It must stay inside one JSON record, because the file
  // is read back below as one event per line.
  ASSERT_NO_FATAL_FAILURE(istek("s-kabul", "Bağlantı sorununa bakıyoruz.\nDört işlem çalıştıracağız.",
                                {"sistem_bilgisi", "ag_tani", "web_erisim_tani", "ekran_goruntusu"}, 60));
  karar = kararBekle("s-kabul");
  ASSERT_TRUE(karar);
  ASSERT_TRUE(karar->KararMi()->Onay);
  // The raw result frames as the relay received them, by command id. They serve three checks: the
  // recorded byte counts, the unmasked machine figures and the sizes in the golden text.
  std::map<std::string, std::string> ham;
  ham["k-sistem"] = komut("s-kabul", "k-sistem", "sistem_bilgisi");
  ASSERT_FALSE(ham["k-sistem"].empty()) << a->Hata();
  // This check and the next aim at the loopback address, so neither is directed outside the
  // machine.
  ham["k-ag"] = komut("s-kabul", "k-ag", "ag_tani", {{"hedef", "127.0.0.1"}, {"port", 80}});
  ham["k-web"] = komut("s-kabul", "k-web", "web_erisim_tani", {{"hedef", "127.0.0.1"}, {"port", 443}, {"yol", "/"}});
  ham["k-ekran"] = komut("s-kabul", "k-ekran", "ekran_goruntusu", {{"ekran", "tum"}});
  // The session window must be open before it is told to cut the session; otherwise there could be
  // nothing for Kes() to act on.
  ASSERT_TRUE(testler::TureGoreSahteDiyalog::Bekle([&] { return diyalog.Sayi("pencere") == 1; }, kSinir));
  diyalog.Kes();
  ASSERT_TRUE(kuyruk->Bekle(kSinir, OturumdanOlan(OlayTuru::Kapat, "s-kabul")));
  // The relay learning of the close does not prove that the last record is on disk, so the file is
  // polled until it shows up.
  ASSERT_TRUE(testler::TureGoreSahteDiyalog::Bekle(
      [&] { return testler::DosyaIcerigi(dosya).find("oturum_sonu") != std::string::npos; }, kSinir));

  // Every event, in order, with its fields; the picture never.
  std::vector<std::string> sira;
  std::vector<json::Nesne> olaylar;
  std::istringstream satirlar(testler::DosyaIcerigi(dosya));
  for (std::string satir; std::getline(satirlar, satir);) {
    auto d = json::DegerOku(satir);
    ASSERT_TRUE(d) << satir;
    olaylar.push_back(std::get<json::Nesne>(d->v));
    const auto& o = olaylar.back();
    sira.push_back(std::get<std::string>(o.at("olay").v) + " " + std::get<std::string>(o.at("oturum").v));
    EXPECT_TRUE(std::regex_match(std::get<std::string>(o.at("zaman").v),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))")));
  }
  // Fifteen events: a request and a decision for each of three sessions (6), a command and a
  // result for each of four commands (8), and one session end. The refused and timed-out sessions
  // have no end record, as they never began.
  EXPECT_EQ(sira, (std::vector<std::string>{
                      "istek s-ret", "karar s-ret", "istek s-sure", "karar s-sure", "istek s-kabul",
                      "karar s-kabul", "komut s-kabul", "sonuc s-kabul", "komut s-kabul", "sonuc s-kabul",
                      "komut s-kabul", "sonuc s-kabul", "komut s-kabul", "sonuc s-kabul", "oturum_sonu s-kabul"}));
  for (const auto& o : olaylar) {
    if (std::get<std::string>(o.at("olay").v) != "sonuc") continue;
    const std::string id = std::get<std::string>(o.at("komut_id").v);
    // `bayt` is the size of the whole result frame, not of its data field alone. The cast is there
    // because the value is compared as a JSON number held in a double.
    EXPECT_EQ(o.at("bayt"), json::Deger(static_cast<double>(ham[id].size()))) << id;
    EXPECT_FALSE(o.contains("veri_b64")) << id;
  }
  // The check above covers one field name; this one searches the whole file, so picture data would
  // be found under any key.
  EXPECT_EQ(testler::DosyaIcerigi(dosya).find("iVBOR"), std::string::npos);

  // While the agent runs: no lock taken, the whole call shown.
  auto g = gecmisYaz({"--gecmis"}, ortam(ekran->Ad()));
  EXPECT_EQ(g.durum, 0) << g.hata;
  EXPECT_EQ(g.hata, "");
  // Only the times and this machine's own figures are masked; the sizes are
  // those the relay received, the figures those it was sent.
  const std::regex makineDegeri(
      R"((hostname|kullanici|surum|uptime_sn|disk_yuzde|yerel_ip|tarayici|sure_ms)=("(?:[^"\\]|\\.)*"|[^,; ()]+))");
  // Each value becomes one mark while the text around it stays: "uptime_sn=4711, " turns into
  // "uptime_sn=…, ". A value is either a quoted string, escapes included, or a run up to a comma,
  // semicolon, space or parenthesis.
  const std::string maskeli = std::regex_replace(
      std::regex_replace(
          std::regex_replace(g.cikti, std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)"), "GG.AA.YYYY SS:DD:ss"),
          std::regex(R"(  \d\d:\d\d:\d\d  )"), "  SS:DD:ss  "),
      makineDegeri, "$1=…");
  // Masking would hide a wrong name, so these two are first compared unmasked with what the relay
  // received.
  for (const char* alan : {"hostname", "kullanici"}) {
    std::smatch m;
    // The raw string needs its own delimiter because the pattern itself contains a closing
    // parenthesis followed by a quote.
    ASSERT_TRUE(std::regex_search(ham["k-sistem"], m, std::regex(std::string("\"") + alan + R"re(":"([^"\\]*)")re")))
        << ham["k-sistem"];
    EXPECT_NE(g.cikti.find(std::string(alan) + "=\"" + m[1].str() + "\""), std::string::npos) << alan;
  }
  std::string altin = testler::DosyaIcerigi(std::string(UZAK_KAYNAK_DIZINI) + "/tests/ajan/veri/gecmis_tam_cagri.txt");
  ASSERT_FALSE(altin.empty()) << maskeli;
  // The golden text carries a placeholder such as {k-ag} where a size belongs; a 412-byte frame
  // puts 412 there. Only the first occurrence is replaced, so each placeholder may stand in the
  // file once.
  for (const auto& [id, frame] : ham) {
    const std::string yer = "{" + id + "}";
    const auto p = altin.find(yer);
    ASSERT_NE(p, std::string::npos) << yer;
    altin.replace(p, yer.size(), std::to_string(frame.size()));
  }
  EXPECT_EQ(maskeli, altin);

  // The log is searched after the agent has ended, when it is complete.
  const auto son = a->SinyalleBitir(SIGTERM);
  EXPECT_EQ(son.durum, 0) << son.hata;
  EXPECT_EQ(kacKez(son.hata, "oturum geçmişi"), 0u) << son.hata;
}

// A relay floods while the user has a session: 700 requests while a question
// is open (each answered "gosterilemedi" at once) and 5,000 commands the user
// did not approve. The history counts them, the accepted session stays in
// `--gecmis`, and the files stay far under their bound.
TEST_F(GecmisSureci, SelKabulEdilenOturumuSilmez) {
  auto a = ajan(testler::kSahteEkran);
  ASSERT_NO_FATAL_FAILURE(kayitBekle());
  diyalog.Cevap("onay", "0");
  ASSERT_NO_FATAL_FAILURE(istek("s-kabul", "Gerçek destek oturumu.", {"sistem_bilgisi"}, 60));
  auto karar = kararBekle("s-kabul");
  ASSERT_TRUE(karar);
  ASSERT_TRUE(karar->KararMi()->Onay);
  ASSERT_FALSE(komut("s-kabul", "k-sistem", "sistem_bilgisi").empty()) << a->Hata();

  diyalog.Cevap("onay", "asili");
  // Ten minutes to decide keeps this question open for the whole flood, which is what makes the
  // agent turn the other requests away.
  ASSERT_NO_FATAL_FAILURE(istek("s-soru", "Açık kalan soru.", {"sistem_bilgisi"}, 600));
  // The count is 2 because the accepted session already asked once. Without this wait an early
  // flood request could take the place of the open question.
  ASSERT_TRUE(testler::TureGoreSahteDiyalog::Bekle([&] { return diyalog.Sayi("onay") == 2; }, kSinir));
  // In batches, so the test's queue of events never overflows.
  constexpr int kParti = 350;
  for (int bas = 0; bas < 700; bas += kParti) {
    for (int i = bas; i < bas + kParti; ++i) {
      ASSERT_NO_FATAL_FAILURE(istek("mesgul" + std::to_string(i), "sel", {"sistem_bilgisi"}, 60));
    }
    for (int i = bas; i < bas + kParti; ++i) {
      auto k = kararBekle("mesgul" + std::to_string(i));
      ASSERT_TRUE(k) << i;
      EXPECT_EQ(k->KararMi()->Neden, "gosterilemedi");
    }
  }
  for (int bas = 0; bas < 5000; bas += kParti) {
    // 5,000 is not a multiple of 350: fourteen full batches make 4,900 and the last one is cut to
    // 100.
    const int son = std::min(5000, bas + kParti);
    for (int i = bas; i < son; ++i) {
      // Sent directly, not through komut(), which would wait for each result before sending the
      // next. The session approved only sistem_bilgisi, so a screenshot must be refused.
      protokol::Komut k;
      k.OturumID = "s-kabul";
      k.KomutID = "r" + std::to_string(i);
      k.Komut = "ekran_goruntusu";
      ASSERT_TRUE(relay->Operator().KomutGonder(hedef, k));
    }
    for (int i = bas; i < son; ++i) {
      const std::string id = "r" + std::to_string(i);
      auto olay = kuyruk->Bekle(kSinir, [&](const gelistirme::OperatorOlayi& o) {
        return o.Tur == OlayTuru::Sonuc && o.SonucMu()->KomutID == id;
      });
      ASSERT_TRUE(olay) << id;
      EXPECT_EQ(olay->SonucMu()->Hata, "komut_onaylanmadi");
    }
  }
  protokol::Kapat kapat;
  kapat.OturumID = "s-kabul";
  kapat.Neden = "tamam";
  ASSERT_TRUE(relay->Operator().KapatGonder(hedef, kapat));
  ASSERT_TRUE(testler::TureGoreSahteDiyalog::Bekle(
      [&] { return testler::DosyaIcerigi(dosya).find("oturum_sonu") != std::string::npos; }, kSinir));

  const auto g = gecmisYaz({"--gecmis"}, ortam(testler::kSahteEkran));
  EXPECT_EQ(g.durum, 0) << g.hata;
  EXPECT_NE(g.cikti.find("    | Gerçek destek oturumu.\n"), std::string::npos) << g.cikti;
  EXPECT_NE(g.cikti.find("Karar: kabul edildi"), std::string::npos) << g.cikti;
  EXPECT_NE(g.cikti.find("Oturum bitti: destek tarafı kapattı (tamam)"), std::string::npos) << g.cikti;
  EXPECT_EQ(g.cikti.find("mesgul"), std::string::npos) << g.cikti;
  // The counts add up, whichever minutes they fell in.
  std::int64_t istekler = 0, komutlar = 0;
  std::smatch m;
  // The first group catches counted requests, the second counted commands, where a single one is
  // written as the word "bir". Lines with 4999 and "bir" thus add up to 5,000.
  const std::regex sayim(R"((\d+) destek isteği size gösterilmeden|Onaylamadığınız (\d+|bir) komut)");
  for (auto it = g.cikti.cbegin(); std::regex_search(it, g.cikti.cend(), m, sayim); it = m.suffix().first) {
    if (m[1].matched) istekler += std::stoll(m[1].str());
    if (m[2].matched) komutlar += m[2].str() == "bir" ? 1 : std::stoll(m[2].str());
  }
  EXPECT_EQ(istekler, 700) << g.cikti;
  EXPECT_EQ(komutlar, 5000) << g.cikti;
  // All files of the directory are added up, not just the current one. 65,536 bytes for 5,700
  // refused messages leaves about 11 bytes for each, too little for one JSON record apiece, so the
  // bound holds only if they are counted together.
  std::uintmax_t boyut = 0;
  for (const auto& d : std::filesystem::directory_iterator(durum + "/tervan-uzak")) boyut += d.file_size();
  EXPECT_LT(boyut, 64u * 1024u) << boyut;

  const auto son = a->SinyalleBitir(SIGTERM);
  EXPECT_EQ(son.durum, 0) << son.hata;
}

// The history cannot be written: the session still runs and reports its
// results, and the run logs one WARN; nothing goes through a planted path.
TEST_F(GecmisSureci, YazilamayanGecmisOturumuBozmazBirKezUyarir) {
  // `hazirla` runs before the agent starts and `denetle` after it has ended.
  struct Durum {
    const char* ad;
    std::vector<std::string> onEk;  // runs the agent in a mount namespace of its own
    std::function<void(const GecmisSureci&)> hazirla;
    std::function<void(const GecmisSureci&)> denetle;
  };
  const std::string hedefDosya = ev / "hedef";
  // In the wrapper scripts the last "sh" becomes $0, so "$@" is exactly the agent's command line,
  // and exec keeps the process id, so signals reach the agent. A failed mount exits with 97 and
  // shows up as a missing registration. The full one makes the directory first, then pours 1 MiB
  // into 16 KiB, so what fails is writing the history. These mounts are not visible to the test
  // process, hence the empty checks.
  const std::vector<Durum> durumlar = {
      {"salt okunur dosya sistemi",
       {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
        "/bin/mount -t tmpfs -o ro,size=64k tmpfs \"$XDG_STATE_HOME\" || exit 97; exec \"$@\"", "sh"},
       [](const GecmisSureci&) {}, [](const GecmisSureci&) {}},
      {"dolu dosya sistemi",
       {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
        "/bin/mount -t tmpfs -o size=16k tmpfs \"$XDG_STATE_HOME\" || exit 97; "
        "/bin/mkdir -m 700 \"$XDG_STATE_HOME/tervan-uzak\"; "
        "/usr/bin/head -c 1048576 /dev/zero > \"$XDG_STATE_HOME/dolgu\" 2>/dev/null; exec \"$@\"",
        "sh"},
       [](const GecmisSureci&) {}, [](const GecmisSureci&) {}},
      {"sembolik bağ",
       {},
       [hedefDosya](const GecmisSureci& t) {
         // The directory is as the agent would accept it, mode 0700 whatever the umask, so the
         // link is the only thing wrong. The target starts empty and must still be empty
         // afterwards.
         std::filesystem::create_directories(t.durum + "/tervan-uzak");
         ::chmod((t.durum + "/tervan-uzak").c_str(), 0700);
         testler::DosyaYaz(hedefDosya, "");
         std::filesystem::create_symlink(hedefDosya, t.dosya);
       },
       [hedefDosya](const GecmisSureci&) { EXPECT_EQ(testler::DosyaIcerigi(hedefDosya), ""); }},
      {"başkasının dizini",
       {},
       [](const GecmisSureci& t) {
         std::filesystem::create_directories(t.durum + "/tervan-uzak");
         ASSERT_TRUE(testler::BaskasinaVer(t.durum + "/tervan-uzak"));
       },
       [](const GecmisSureci& t) { EXPECT_FALSE(testler::Var(t.dosya)); }},
  };
  int n = 0;
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    std::filesystem::remove_all(durum);
    std::filesystem::create_directories(durum);
    d.hazirla(*this);
    // A new queue for each case, because the command id "k1" repeats and komut() matches by that
    // id alone.
    kuyruk = relay->Operator().KuyrukAc();

    auto a = ajan(testler::kSahteEkran, d.onEk);
    // The relay keeps earlier registrations, so the four cases wait for 1, 2, 3 and 4 of them, and
    // the last entry is the agent just started.
    ASSERT_TRUE(relay->KayitBekle(static_cast<std::size_t>(++n), kSinir)) << a->Hata();
    hedef = AjanSecimi::BaglantiNo(relay->Kayitlar().back().Baglanti);
    diyalog.Cevap("onay", "0");
    const std::string id = "s" + std::to_string(n);
    ASSERT_NO_FATAL_FAILURE(istek(id, "Bakalım.", {"sistem_bilgisi"}, 30));
    auto karar = kararBekle(id);
    ASSERT_TRUE(karar);
    EXPECT_TRUE(karar->KararMi()->Onay);
    const std::string sonuc = komut(id, "k1", "sistem_bilgisi");
    EXPECT_NE(sonuc.find("\"ok\":true"), std::string::npos) << sonuc;
    protokol::Kapat kapat;
    kapat.OturumID = id;
    kapat.Neden = "tamam";
    ASSERT_TRUE(relay->Operator().KapatGonder(hedef, kapat));
    // Waits until the agent has handled the close, so that SIGTERM does not end the session in its
    // place.
    ASSERT_TRUE(a->HataBekle("relay oturumu kapattı"));

    const auto son = a->SinyalleBitir(SIGTERM);
    EXPECT_EQ(son.durum, 0) << son.hata;
    // Exactly one, although the session gives several events to record: request, decision,
    // command, result and end.
    EXPECT_EQ(kacKez(son.hata, kUyari), 1u) << son.hata;
    EXPECT_EQ(kacKez(son.hata, "level=ERROR"), 0u) << son.hata;
    d.denetle(*this);
  }
}

TEST_F(GecmisSureci, GecmisSecenegiHerDurumdaAcikMetinVeSifir) {
  const std::string dizin = durum + "/tervan-uzak";
  // A missing file and an empty one are separate cases, since each gets its own sentence.
  struct Durum {
    const char* ad;
    std::string icerik;  // of gecmis.jsonl; "-": no file
    std::vector<std::string> arg;
    std::string beklenen;
  };
  // A request with no decision after it, as a history cut short would have; it must still be
  // listed as a session.
  const std::string oturum = R"({"olay":"istek","oturum":"s1","zaman":"2026-12-14T10:00:00.000Z","metin":"m","komutlar":["ag_tani"],"zaman_asimi_sn":30})"
                             "\n";
  // The argument lists also cover the accepted spellings: one or two dashes, no count, and a count
  // as the next argument or after "=".
  const std::vector<Durum> durumlar = {
      {"yok", "-", {"--gecmis"}, "Henüz oturum geçmişi yok.\n"},
      {"boş", "", {"-gecmis", "5"}, "Geçmişte kayıtlı oturum yok.\n"},
      {"bozuk", "\x01bozuk\n{\n", {"--gecmis=2"}, "Geçmişte kayıtlı oturum yok.\n\nOkunamayan 2 satır atlandı.\n"},
      {"bir oturum ve bozuk", oturum + "bozuk\n", {"--gecmis"},
       "Oturum geçmişi, son 1 oturum (eskiden yeniye):\n\n1) 14.12.2026 10:00:00 · destek isteği\n"
       "  Operatörün yazdığı:\n    | m\n  İstenen işlemler (karar için 30 sn):\n"
       "    - Ağ bağlantı tanısı (tek adrese DNS ve TCP denemesi)\n\n"
       "Okunamayan 1 satır atlandı.\n"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    std::filesystem::remove_all(dizin);
    if (d.icerik != "-") {
      std::filesystem::create_directories(dizin);
      testler::DosyaYaz(dizin + "/gecmis.jsonl", d.icerik);
    }
    const auto s = gecmisYaz(d.arg, ortam(testler::kSahteEkran));
    EXPECT_EQ(s.durum, 0) << s.hata;
    EXPECT_EQ(s.cikti, d.beklenen);
    EXPECT_EQ(s.hata, "");
  }
  // A bad count, however it is written, is one clear error and status 2.
  for (const auto& arg : std::vector<std::vector<std::string>>{{"--gecmis", "abc"},
                                                               {"--gecmis", "-3"},
                                                               {"-gecmis", "10^12"},
                                                               {"--gecmis", "1000000000000"},
                                                               {"--gecmis=1000000000000"},
                                                               {"--gecmis=abc"}}) {
    SCOPED_TRACE(arg.back());
    // The rejected text as the user typed it, from either spelling: both {"--gecmis", "abc"} and
    // {"--gecmis=abc"} give abc.
    const std::string deger = arg.size() == 2 ? arg[1] : arg[0].substr(arg[0].find('=') + 1);
    const auto s = gecmisYaz(arg, ortam(testler::kSahteEkran));
    EXPECT_EQ(s.durum, 2);
    EXPECT_EQ(s.cikti, "");
    // The message names the option with one dash however it was typed. Only the beginning is
    // compared, so more text may follow it.
    EXPECT_TRUE(s.hata.starts_with("geçersiz değer \"" + deger + "\" (-gecmis): 1 ile 100000 arasında bir sayı olmalı\n"))
        << s.hata;
  }
  // Only reading: nothing made, no lock file.
  std::filesystem::remove_all(dizin);
  EXPECT_EQ(gecmisYaz({"--gecmis"}, ortam(testler::kSahteEkran)).durum, 0);
  EXPECT_FALSE(testler::Var(dizin));
  // The runtime directory is `ev`, so a lock taken by the reading run would have left its file
  // here.
  EXPECT_FALSE(testler::Var(ev / "uzak-destek.kilit"));
  // Without HOME or XDG_STATE_HOME there is no history to find: said, still 0.
  const auto evsiz = gecmisYaz({"--gecmis"}, {"PATH=/nonexistent"});
  EXPECT_EQ(evsiz.durum, 0);
  EXPECT_EQ(evsiz.cikti, "Oturum geçmişi okunamadı: $HOME is not defined\n");
}

}  // namespace
