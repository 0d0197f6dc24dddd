// The real agent against slow name resolution (getaddrinfo preloaded from
// tests/ortak), a first address that swallows SYNs, a peer that closes below
// the WebSocket layer and a relay that answers every registration with a
// code collision: it never hangs, never spins, and a signal always ends it.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ag/coz_baglan.h"
#include "ajan/test_sureci.h"
#include "baglanti/test_sunucu.h"
#include "gelistirme_relay/relay/relay_sunucu.h"
#include "ortak/gecici_dizin.h"
#include "ortak/gelistirme_relay.h"
#include "ortak/ham_es.h"
#include "ortak/syn_yutan.h"
#include "ortak/yerel_port.h"

namespace {

using namespace std::chrono_literals;
using Saat = std::chrono::steady_clock;

constexpr std::string_view kYenidenDenenecek = "msg=\"bağlantı koptu, yeniden denenecek\"";

std::size_t kacKez(const std::string& metin, std::string_view parca) {
  std::size_t n = 0;
  for (auto p = metin.find(parca); p != std::string::npos; p = metin.find(parca, p + 1)) ++n;
  return n;
}

// Polls until `kosul` holds or `sinir` passes.
template <class F>
bool bekle(F kosul, std::chrono::milliseconds sinir) {
  const auto son = Saat::now() + sinir;
  while (!kosul()) {
    if (Saat::now() >= son) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The real program in a private home, development mode on, no dialogs, and
// getaddrinfo replaced by the shim.
class BaglantiDayanikliligi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The shim comes before the sanitizer's runtime in the child.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    if (asan.find("verify_asan_link_order") == std::string::npos) {
      asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
      ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
    }
    // ThreadSanitizer sleeps a second at exit by default; the tests time the exit.
    std::string tsan = std::getenv("TSAN_OPTIONS") ? std::getenv("TSAN_OPTIONS") : "";
    if (tsan.find("atexit_sleep_ms") == std::string::npos) {
      tsan += std::string(tsan.empty() ? "" : " ") + "atexit_sleep_ms=0";
      ::setenv("TSAN_OPTIONS", tsan.c_str(), 1);
    }
  }

  std::unique_ptr<testler::TestSureci> baslat(const std::string& relay, std::vector<std::string> ek = {}) {
    testler::SurecAyari ayar;
    ayar.ortam = {"HOME=" + ev.yol(),
                  "XDG_RUNTIME_DIR=" + ev.yol(),
                  "UZAK_GELISTIRME=1",
                  "PATH=" + bosYol.yol(),
                  "LD_PRELOAD=" YAVAS_GETADDRINFO_YOLU,
                  "UZAK_TEST_GAI_KAYIT=" + cozumKaydi()};
    ayar.ortam.insert(ayar.ortam.end(), ek.begin(), ek.end());
    ayar.ciktiDizini = ciktilar.yol();
    return std::make_unique<testler::TestSureci>(UZAK_DESTEK_YOLU, std::vector<std::string>{"--relay", relay}, ayar);
  }

  std::string cozumKaydi() const { return ciktilar / "cozumler"; }
  // How many lookups the agent has started.
  std::size_t cozumSayisi() const { return kacKez(testler::DosyaIcerigi(cozumKaydi()), "\n"); }

  testler::GeciciDizin ev;
  testler::GeciciDizin bosYol;
  testler::GeciciDizin ciktilar;
};

// A signal during a slow lookup ends the agent at once, and the late answer
// connects nothing.
TEST_F(BaglantiDayanikliligi, YavasCozumlemedeSinyalHemenBitirir) {
  testler::YerelPort relay;
  auto ajan = baslat("ws://relay.test:" + std::to_string(relay.Port()) + "/uzak/ws",
                     {"UZAK_TEST_GAI_GECIKME_MS=2000", "UZAK_TEST_GAI_ADRESLER=relay.test=127.0.0.1"});
  const auto basla = Saat::now();
  ASSERT_TRUE(bekle([&] { return cozumSayisi() >= 1; }, 20s)) << ajan->Hata();
  std::this_thread::sleep_until(basla + 300ms);
  const auto sinyal = Saat::now();
  ajan->Sinyal(SIGTERM);
  const auto s = ajan->Bitir();
  EXPECT_LT(Saat::now() - sinyal, 1s);
  EXPECT_LT(Saat::now() - basla, 2500ms);
  EXPECT_EQ(s.durum, 0) << s.hata;
  EXPECT_NE(s.hata.find("level=INFO msg=kapatılıyor"), std::string::npos) << s.hata;
  EXPECT_FALSE(relay.BaglantiVar());
}

// A lookup longer than the dial's 15 s: the lookup's own deadline (10 s)
// gives up first, with the dial's WARN line, the next one starts, and a
// signal during it still ends the agent within a second.
TEST_F(BaglantiDayanikliligi, OnYediSaniyelikCozumlemeDialSuresindeKesilir) {
  testler::YerelPort relay;
  auto ajan = baslat("ws://relay.test:" + std::to_string(relay.Port()) + "/uzak/ws",
                     {"UZAK_TEST_GAI_GECIKME_MS=17000", "UZAK_TEST_GAI_ADRESLER=relay.test=127.0.0.1"});
  ASSERT_TRUE(bekle([&] { return cozumSayisi() >= 1; }, 20s)) << ajan->Hata();
  const auto ilkCozum = Saat::now();
  ASSERT_TRUE(ajan->HataBekle(kYenidenDenenecek, 25s)) << ajan->Hata();
  const auto uyari = Saat::now();
  EXPECT_GT(uyari - ilkCozum, ag::kCozumSuresi - 1s);
  EXPECT_LT(uyari - ilkCozum, ag::kCozumSuresi + 3s) << "the dial waited for the lookup";
  EXPECT_NE(ajan->Hata().find("hata=\"baglanti: dial: çözümleme: ad zamanında çözülmedi\""), std::string::npos)
      << ajan->Hata();
  // After the one-second wait a second lookup starts; end the agent during it.
  ASSERT_TRUE(bekle([&] { return cozumSayisi() >= 2; }, 10s)) << ajan->Hata();
  std::this_thread::sleep_for(300ms);
  const auto sinyal = Saat::now();
  ajan->Sinyal(SIGTERM);
  const auto s = ajan->Bitir();
  EXPECT_LT(Saat::now() - sinyal, 1s);
  EXPECT_EQ(s.durum, 0) << s.hata;
  EXPECT_FALSE(relay.BaglantiVar());
}

// The relay's name gives a SYN-swallowing address first and the relay
// second: the agent is connected within a second of its lookup.
TEST_F(BaglantiDayanikliligi, SynYutanIlkAdrestenSonrakineGecer) {
  auto r = testyardim::GelistirmeRelayBaslat({.Host = "relay.test", .AlinanSiniri = 64});
  ASSERT_TRUE(r) << r.error().Metin();
  auto& relay = **r;
  testler::SynYutan yutan("127.0.0.2", relay.Port());
  ASSERT_TRUE(yutan.Hazir());
  auto ajan = baslat("ws://relay.test:" + std::to_string(relay.Port()) + "/uzak/ws",
                     {"UZAK_TEST_GAI_ADRESLER=relay.test=127.0.0.2,127.0.0.1"});
  ASSERT_TRUE(bekle([&] { return cozumSayisi() >= 1; }, 20s)) << ajan->Hata();
  const auto cozum = Saat::now();
  ASSERT_TRUE(bekle([&] { return relay.BaglantiSayisi() >= 1; }, 10s)) << ajan->Hata();
  EXPECT_LT(Saat::now() - cozum, 1s);
  EXPECT_TRUE(relay.KayitBekle(1, 10000ms)) << ajan->Hata();
  EXPECT_EQ(ajan->SinyalleBitir(SIGTERM).durum, 0);
}

struct KapanisDurumu {
  const char* ad;
  bool tls;
  bool gigabayt;
};

void PrintTo(const KapanisDurumu& d, std::ostream* os) { *os << d.ad; }

class KapatanEs : public BaglantiDayanikliligi, public ::testing::WithParamInterface<KapanisDurumu> {};

// A peer that upgrades, then closes (or announces a 1 GiB frame) and keeps
// TCP open: a WARN line, and the next connection within 2 s.
TEST_P(KapatanEs, UyarirVeYenidenBaglanir) {
  const auto& d = GetParam();
  const auto& sert = testyardim::TestSertifikalari::Hazirla();
  testyardim::HamEs es(d.tls ? &sert.Localhost : nullptr,
                       d.gigabayt ? testyardim::GigabaytBasligi() : testyardim::KapatmaCercevesi());
  auto ajan = baslat(std::string(d.tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(es.Port()) + "/uzak/ws",
                     {"SSL_CERT_FILE=" + sert.Ca.string()});
  ASSERT_TRUE(bekle([&] { return es.Kabuller().size() >= 2; }, 20s)) << ajan->Hata();
  const auto gonderimler = es.Gonderimler();
  const auto kabuller = es.Kabuller();
  ASSERT_GE(gonderimler.size(), 1u);
  EXPECT_LT(kabuller[1] - gonderimler[0], 2s);
  EXPECT_NE(ajan->Hata().find(kYenidenDenenecek), std::string::npos) << ajan->Hata();
  EXPECT_EQ(ajan->SinyalleBitir(SIGTERM).durum, 0);
}

INSTANTIATE_TEST_SUITE_P(Durumlar, KapatanEs,
                         ::testing::Values(KapanisDurumu{"WsKapatma", false, false},
                                           KapanisDurumu{"WsGigabayt", false, true},
                                           KapanisDurumu{"WssKapatma", true, false},
                                           KapanisDurumu{"WssGigabayt", true, true}),
                         [](const auto& bilgi) { return std::string(bilgi.param.ad); });

// A relay that refuses every key with "cakisma": the first collision
// reconnects at once, every later one waits like any failure and says so.
TEST_F(BaglantiDayanikliligi, SurekliCakismaDonguyeGirmez) {
  auto r = testyardim::GelistirmeRelayBaslat({.Host = "127.0.0.1", .AlinanSiniri = 64});
  ASSERT_TRUE(r) << r.error().Metin();
  auto& relay = **r;
  gelistirme::Davranis cakisma;
  cakisma.Ne = gelistirme::Aksaklik::Reddet;
  cakisma.Neden = "cakisma";
  relay.DavranisKoy(cakisma);
  auto ajan = baslat(relay.Adres());
  ASSERT_TRUE(bekle([&] { return relay.BaglantiSayisi() >= 1; }, 20s)) << ajan->Hata();
  std::this_thread::sleep_for(2s);
  EXPECT_LE(relay.BaglantiSayisi(), 3u);
  // Wait for the third collision's line: the agent then sits in a wait of
  // about 2 s, and the counts stand still.
  constexpr std::string_view kCakismaUyarisi =
      "level=WARN msg=\"bağlantı koptu, yeniden denenecek\" hata=\"baglanti: kod çakışması, anahtar yenilenecek\"";
  ASSERT_TRUE(bekle([&] { return kacKez(ajan->Hata(), kCakismaUyarisi) >= 2; }, 10s)) << ajan->Hata();
  const auto s = ajan->SinyalleBitir(SIGTERM);
  EXPECT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(relay.BaglantiSayisi(), 3u);
  EXPECT_EQ(kacKez(s.hata, kCakismaUyarisi), relay.BaglantiSayisi() - 1) << s.hata;
  EXPECT_EQ(kacKez(s.hata, "level=WARN"), relay.BaglantiSayisi() - 1) << s.hata;
}

}  // namespace
