// The reconnect loop against a real relay peer over wss: what each refusal
// and failure does to the run, the waits and their log lines, key renewal on
// a collision and on a new-code request, the message loop until sessions
// land, the write lock, and real certificate checks.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>

#include "anahtar/anahtarlik.h"
#include "baglanti/istemci.h"
#include "baglanti/istemci_yardimci.h"
#include "baglanti/websocket.h"
#include "gelistirme_relay/relay/relay_sunucu.h"
#include "ortak/betikli_relay.h"
#include "ortak/gecici_dizin.h"
#include "ortak/gelistirme_relay.h"
#include "protokol/anahtar_islemleri.h"
#include "protokol/mesaj.h"

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using baglanti::Istemci;
using baglanti::IstemciTestErisimi;
using baglanti::WebSocket;
using baglanti::Yapilandirma;
using temel::Belki;
using testyardim::Betik;
using testyardim::BetikliRelay;
using testyardim::CalisanIstemci;
using testyardim::Oyun;

constexpr auto kBekleSiniri = 15s;  // for events that should come within a few seconds

std::string paket(const protokol::Mesaj& m) {
  auto p = protokol::Paketle(&m);
  EXPECT_TRUE(p) << p.error().Metin();
  return p ? *p : std::string();
}

// The value of `anahtar=` in a log line (quoted values keep their quotes).
std::string deger(const std::string& satir, const std::string& anahtar) {
  auto i = satir.find(" " + anahtar + "=");
  if (i == std::string::npos) return {};
  i += anahtar.size() + 2;
  auto j = satir[i] == '"' ? satir.find('"', i + 1) + 1 : satir.find_first_of(" \n", i);
  return satir.substr(i, j - i);
}

// "2.229456763s" as a duration.
std::chrono::nanoseconds saniye(const std::string& metin) {
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::stod(metin.substr(0, metin.size() - 1)) * 1e9 + 0.5));
}

class IstemciTest : public testing::Test {
 protected:
  Yapilandirma yapilandirma(const std::string& url) {
    Yapilandirma y = testyardim::TestYapilandirmasi(url, dizin.yol(), gunluk);
    y.Yetenekler = {"sistem_bilgisi"};
    y.KodGeldi = [this](const std::string& kod) { olaylar.Ekle("kod:" + kod); };
    y.TakmaAdGeldi = [this](const std::string& ad) { olaylar.Ekle("takma:" + ad); };
    return y;
  }
  std::string diskteki() {
    auto a = anahtar::Yukle(dizin.yol());
    return a ? (*a)->Pubkey() : std::string();
  }
  std::vector<std::string> uyarilar() { return gunluk.Iceren("level=WARN"); }

  const testyardim::TestSertifikalari& sert = testyardim::TestSertifikalari::Hazirla();
  testler::GeciciDizin dizin;
  testyardim::GunlukKaydi gunluk;
  testyardim::Olaylar olaylar;
};

TEST_F(IstemciTest, KayitOlurGunlugeYazarKodVeTakmaAdSirayla) {
  BetikliRelay relay(&sert.Localhost, {Betik{.kod = "654321"}});
  ASSERT_TRUE(relay.Hazir());
  const std::string parmakIzi = protokol::ParmakIzi(diskteki());
  CalisanIstemci c(Istemci::Yeni(yapilandirma(relay.Adres())));
  ASSERT_TRUE(olaylar.Bekle("kod:654321", kBekleSiniri));
  auto son = c.Durdur();
  ASSERT_FALSE(son);
  EXPECT_TRUE(son.error().Is(temel::ErrIptal));

  EXPECT_EQ(olaylar.Hepsi(), (std::vector<std::string>{"takma:", "kod:654321"}));
  auto satir = gunluk.Iceren("kayıt başarılı");
  ASSERT_EQ(satir.size(), 1u);
  EXPECT_NE(satir[0].find("level=INFO msg=\"kayıt başarılı\" kod=***321 takma_ad=\"\" parmak_izi=" + parmakIzi + "\n"),
            std::string::npos)
      << satir[0];
  EXPECT_TRUE(uyarilar().empty());
  EXPECT_EQ(relay.Baglantilar().size(), 1u);
}

TEST_F(IstemciTest, TakmaAdKoddanOnceGelir) {
  BetikliRelay relay(&sert.Localhost, {Betik{.kod = "100200", .takmaAd = "destek7"}});
  ASSERT_TRUE(relay.Hazir());
  CalisanIstemci c(Istemci::Yeni(yapilandirma(relay.Adres())));
  ASSERT_TRUE(olaylar.Bekle("kod:100200", kBekleSiniri));
  c.Durdur();
  EXPECT_EQ(olaylar.Hepsi(), (std::vector<std::string>{"takma:destek7", "kod:100200"}));
  EXPECT_EQ(gunluk.Iceren("takma_ad=destek7 parmak_izi=").size(), 1u);
}

// A collision renews the key and reconnects at once, quietly.
TEST_F(IstemciTest, CakismaAnahtarYenilerHemenBaglanir) {
  BetikliRelay relay(&sert.Localhost, {Betik{.oyun = Oyun::RedMeydanYerine, .neden = "cakisma"}, Betik{}});
  ASSERT_TRUE(relay.Hazir());
  const std::string eski = diskteki();
  CalisanIstemci c(Istemci::Yeni(yapilandirma(relay.Adres())));
  ASSERT_TRUE(olaylar.Bekle("kod:123456", kBekleSiniri));
  c.Durdur();

  auto g = relay.Baglantilar();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].pubkey, eski);
  EXPECT_FALSE(g[0].imzaGeldi);
  EXPECT_NE(g[1].pubkey, eski);
  EXPECT_EQ(g[1].pubkey, diskteki());
  EXPECT_TRUE(g[1].imzaGecerli);
  EXPECT_LT(g[1].baslangic - g[0].baslangic, baglanti::kKayitZamanAsimi);  // no reconnect wait either
  EXPECT_TRUE(uyarilar().empty());
  EXPECT_TRUE(gunluk.Iceren("level=ERROR").empty());
}

// When the key cannot be renewed the old one stays in use and the client
// tries again at once.
TEST_F(IstemciTest, CakismadaYenilemeOlmazsaEskiAnahtarla) {
  BetikliRelay relay(&sert.Localhost, {Betik{.oyun = Oyun::RedMeydanYerine, .neden = "cakisma"}, Betik{}});
  ASSERT_TRUE(relay.Hazir());
  auto y = yapilandirma(relay.Adres());
  const std::string eski = y.Anahtarlik->Pubkey();
  // A directory where the key file was: the new key cannot be renamed over it.
  std::filesystem::remove(dizin / "anahtar");
  std::filesystem::create_directories(dizin / "anahtar/engel");
  CalisanIstemci c(Istemci::Yeni(y));
  ASSERT_TRUE(olaylar.Bekle("kod:123456", kBekleSiniri));
  c.Durdur();

  auto g = relay.Baglantilar();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[1].pubkey, eski);
  auto hata = gunluk.Iceren("level=ERROR msg=\"çakışmada anahtar yenilenemedi\" hata=");
  EXPECT_EQ(hata.size(), 1u);
  EXPECT_TRUE(uyarilar().empty());
}

// "dolu" is an ordinary failure: WARN, a 1 s wait, a new attempt. "guncelle"
// then ends the run for good, even after earlier failures.
TEST_F(IstemciTest, DoluBekletirGuncelleBitirir) {
  BetikliRelay relay(&sert.Localhost, {Betik{.oyun = Oyun::RedMeydanYerine, .neden = "dolu"},
                                       Betik{.oyun = Oyun::RedImzadanSonra, .neden = "guncelle"}});
  ASSERT_TRUE(relay.Hazir());
  CalisanIstemci c(Istemci::Yeni(yapilandirma(relay.Adres())));
  ASSERT_TRUE(c.Bitti(kBekleSiniri));
  auto son = c.Durdur();
  ASSERT_FALSE(son);
  EXPECT_TRUE(son.error().Is(baglanti::ErrSurumGuncellenmeli));
  EXPECT_EQ(son.error().Metin(), "baglanti: istemci sürümü güncellenmeli");

  auto w = uyarilar();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find("level=WARN msg=\"bağlantı koptu, yeniden denenecek\" "
                      "hata=\"baglanti: kayıt reddedildi: dolu\" bekleme=1s\n"),
            std::string::npos)
      << w[0];
  auto g = relay.Baglantilar();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_GE(g[1].baslangic - g[0].baslangic, 1s);
  EXPECT_TRUE(olaylar.Hepsi().empty());
}

// The frame is made when its test runs: GoogleTest builds every parameter
// in every start of the test program, and a 16 MiB frame copied there cost
// each of the folder's tests over a second under the sanitizers.
struct BozukCerceve {
  const char* ad;
  gelistirme::Gelen (*cerceve)();
  const char* hataBasi;
};

class IstemciBozukCerceve : public IstemciTest, public testing::WithParamInterface<BozukCerceve> {};

// After registration, a frame the agent cannot take ends the connection
// with a WARN line, and the client comes back.
TEST_P(IstemciBozukCerceve, BaglantiyiBitirirYenidenBaglanir) {
  BetikliRelay relay(&sert.Localhost, {Betik{.kod = "111111", .sonra = {GetParam().cerceve()}}, Betik{.kod = "222222"}});
  ASSERT_TRUE(relay.Hazir());
  CalisanIstemci c(Istemci::Yeni(yapilandirma(relay.Adres())));
  ASSERT_TRUE(olaylar.Bekle("kod:222222", kBekleSiniri));
  c.Durdur();
  auto w = uyarilar();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(deger(w[0], "hata").rfind(std::string("\"") + GetParam().hataBasi, 0), 0u) << w[0];
  EXPECT_EQ(deger(w[0], "bekleme"), "1s");
}

INSTANTIATE_TEST_SUITE_P(
    Cerceveler, IstemciBozukCerceve,
    testing::Values(
        BozukCerceve{"Ikili", [] { return gelistirme::Gelen{.Metin = false, .Veri = "{\"tip\":\"kilit_ac\"}"}; },
                     "baglanti: beklenmeyen çerçeve tipi: ikili\""},
        BozukCerceve{"OnAltiMiBUstu",
                     [] { return gelistirme::Gelen{.Metin = true, .Veri = std::string(baglanti::kOkumaSiniri + 1, ' ')}; },
                     "baglanti: okuma: "},
        BozukCerceve{"Cozulemeyen", [] { return gelistirme::Gelen{.Metin = true, .Veri = "{\"tip\":\"yok_boyle\"}"}; },
                     "baglanti: çözme: protokol: "}),
    [](const auto& bilgi) { return std::string(bilgi.param.ad); });

// A message of exactly 16 MiB is still read.
TEST_F(IstemciTest, TamOnAltiMiBOkunur) {
  protokol::TakmaAdSonuc s;
  s.Ok = true;
  s.TakmaAd = "destek7";
  std::string veri = paket(s);
  veri.resize(baglanti::kOkumaSiniri, ' ');
  BetikliRelay relay(&sert.Localhost, {Betik{.sonra = {{.Metin = true, .Veri = veri}}}});
  ASSERT_TRUE(relay.Hazir());
  auto y = yapilandirma(relay.Adres());
  y.TakmaAdSonuc = [this](const protokol::TakmaAdSonuc& r) { olaylar.Ekle("sonuc:" + r.TakmaAd); };
  CalisanIstemci c(Istemci::Yeni(y));
  ASSERT_TRUE(olaylar.Bekle("sonuc:destek7", kBekleSiniri));
  c.Durdur();
  EXPECT_TRUE(uyarilar().empty());
}

// The loop hands nickname results on after their INFO line and logs a
// message it has no use for as ignored.
TEST_F(IstemciTest, MesajDongusuTakmaAdSonucunuIletirDigerleriniYokSayar) {
  protokol::TakmaAdSonuc red;
  red.Ok = false;
  red.Neden = "dolu";
  protokol::KilitAc kilitAc;
  protokol::KayitOk kayitOk;
  kayitOk.Kod = "999999";
  BetikliRelay relay(&sert.Localhost,
                     {Betik{.sonra = {{.Metin = true, .Veri = paket(kilitAc)},
                                      {.Metin = true, .Veri = paket(kayitOk)},
                                      {.Metin = true, .Veri = paket(red)}}}});
  ASSERT_TRUE(relay.Hazir());
  auto y = yapilandirma(relay.Adres());
  std::vector<std::string> gorulen;  // on the client's io thread only, read after Durdur
  y.TakmaAdSonuc = [&](const protokol::TakmaAdSonuc& r) {
    gorulen.push_back(fmt::format("{}|{}|{}|{}", r.Ok, r.TakmaAd, r.Neden, gunluk.Iceren("takma ad sonucu").size()));
    olaylar.Ekle("sonuc");
  };
  CalisanIstemci c(Istemci::Yeni(y));
  ASSERT_TRUE(olaylar.Bekle("sonuc", kBekleSiniri));
  c.Durdur();
  EXPECT_EQ(gorulen, (std::vector<std::string>{"false||dolu|1"}));
  auto satir = gunluk.Iceren("takma ad sonucu");
  ASSERT_EQ(satir.size(), 1u);
  EXPECT_NE(satir[0].find("level=INFO msg=\"takma ad sonucu\" ok=false takma_ad=\"\" neden=dolu\n"), std::string::npos)
      << satir[0];
  auto w = uyarilar();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_NE(w[0].find("level=WARN msg=\"beklenmeyen mesaj yok sayıldı\" tip=kilit_ac\n"), std::string::npos) << w[0];
  EXPECT_NE(w[1].find("msg=\"beklenmeyen mesaj yok sayıldı\" tip=kayit_ok\n"), std::string::npos) << w[1];
  EXPECT_EQ(olaylar.Hepsi().size(), 3u);  // takma:, kod:, sonuc: the kayit_ok in the loop is no new code
}

// A new code during a live connection: dropped at once, renewed key, new code.
TEST_F(IstemciTest, YeniKodIsteBagliykenHemenYenilenir) {
  BetikliRelay relay(&sert.Localhost, {Betik{.kod = "111111"}, Betik{.kod = "222222"}});
  ASSERT_TRUE(relay.Hazir());
  const std::string eski = diskteki();
  CalisanIstemci c(Istemci::Yeni(yapilandirma(relay.Adres())));
  ASSERT_TRUE(olaylar.Bekle("kod:111111", kBekleSiniri));
  c.YeniKodIste();
  ASSERT_TRUE(olaylar.Bekle("kod:222222", kBekleSiniri));
  c.Durdur();

  auto g = relay.Baglantilar();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].pubkey, eski);
  EXPECT_NE(g[1].pubkey, eski);
  EXPECT_EQ(g[1].pubkey, diskteki());
  EXPECT_TRUE(g[1].imzaGecerli);
  EXPECT_TRUE(uyarilar().empty());
  EXPECT_EQ(gunluk.Iceren("kayıt başarılı").size(), 2u);
}

// When the key cannot be renewed for the new code, the ERROR line says so and
// the client registers again with the old key rather than not at all.
TEST_F(IstemciTest, YeniKodIcinYenilemeOlmazsaEskiAnahtarla) {
  BetikliRelay relay(&sert.Localhost, {Betik{.kod = "111111"}, Betik{.kod = "222222"}});
  ASSERT_TRUE(relay.Hazir());
  auto y = yapilandirma(relay.Adres());
  const std::string eski = y.Anahtarlik->Pubkey();
  CalisanIstemci c(Istemci::Yeni(y));
  ASSERT_TRUE(olaylar.Bekle("kod:111111", kBekleSiniri));
  std::filesystem::remove(dizin / "anahtar");
  std::filesystem::create_directories(dizin / "anahtar/engel");
  c.YeniKodIste();
  ASSERT_TRUE(olaylar.Bekle("kod:222222", kBekleSiniri));
  c.Durdur();

  auto g = relay.Baglantilar();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[1].pubkey, eski);
  EXPECT_EQ(gunluk.Iceren("level=ERROR msg=\"yeni kod için anahtar yenilenemedi\" hata=").size(), 1u);
  EXPECT_TRUE(uyarilar().empty());
}

// Asked from inside the code callback: the client holds no lock while a
// callback runs, so this neither deadlocks nor is lost.
TEST_F(IstemciTest, GeriCagridanYeniKodIstenebilir) {
  BetikliRelay relay(&sert.Localhost, {Betik{.kod = "111111"}, Betik{.kod = "222222"}});
  ASSERT_TRUE(relay.Hazir());
  auto y = yapilandirma(relay.Adres());
  std::weak_ptr<Istemci> zayif;
  y.KodGeldi = [&](const std::string& kod) {
    olaylar.Ekle("kod:" + kod);
    if (auto i = zayif.lock(); i && kod == "111111") i->YeniKodIste();
  };
  auto istemci = Istemci::Yeni(y);
  zayif = istemci;
  CalisanIstemci c(istemci);
  ASSERT_TRUE(olaylar.Bekle("kod:222222", kBekleSiniri));
  c.Durdur();
  auto g = relay.Baglantilar();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_NE(g[0].pubkey, g[1].pubkey);
  EXPECT_TRUE(uyarilar().empty());
}

// A new code during a wait does not shorten it; the key is renewed before
// the next dial.
TEST_F(IstemciTest, YeniKodIsteBeklemedeykenBeklemeKisalmaz) {
  BetikliRelay relay(&sert.Localhost, {Betik{.oyun = Oyun::RedMeydanYerine, .neden = "dolu"}, Betik{.kod = "222222"}});
  ASSERT_TRUE(relay.Hazir());
  const std::string eski = diskteki();
  CalisanIstemci c(Istemci::Yeni(yapilandirma(relay.Adres())));
  ASSERT_TRUE(gunluk.Bekle("bekleme=1s", 1, kBekleSiniri));
  const auto istendi = std::chrono::steady_clock::now();
  c.YeniKodIste();
  ASSERT_TRUE(olaylar.Bekle("kod:222222", kBekleSiniri));
  c.Durdur();

  auto g = relay.Baglantilar();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_GE(g[1].baslangic - g[0].baslangic, 1s);
  EXPECT_GT(g[1].baslangic, istendi);
  EXPECT_EQ(g[0].pubkey, eski);
  EXPECT_NE(g[1].pubkey, eski);
  EXPECT_EQ(uyarilar().size(), 1u);
}

// Holds accepted TCP connections until opened, then joins them to `hedef`:
// a dial that is still in progress for as long as the test wants.
class KapiliVekil {
 public:
  explicit KapiliVekil(std::uint16_t hedef)
      : kabul_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)), hedef_(hedef) {
    asio::co_spawn(io_, kabulEt(), asio::detached);
    is_ = std::thread([this] { io_.run(); });
  }
  KapiliVekil(const KapiliVekil&) = delete;
  KapiliVekil& operator=(const KapiliVekil&) = delete;
  ~KapiliVekil() {
    io_.stop();
    is_.join();
  }
  std::uint16_t Port() const { return kabul_.local_endpoint().port(); }
  bool Bekleyen(std::chrono::milliseconds sinir) {
    const auto son = std::chrono::steady_clock::now() + sinir;
    while (bekleyen_ == 0 && std::chrono::steady_clock::now() < son) std::this_thread::sleep_for(10ms);
    return bekleyen_ > 0;
  }
  void Ac() { acik_ = true; }

 private:
  asio::awaitable<void> kabulEt() {
    for (;;) {
      auto [ec, s] = co_await kabul_.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      asio::co_spawn(io_, gecir(std::make_shared<asio::ip::tcp::socket>(std::move(s))), asio::detached);
    }
  }
  asio::awaitable<void> gecir(std::shared_ptr<asio::ip::tcp::socket> a) {
    ++bekleyen_;
    asio::steady_timer t(io_);
    while (!acik_) {
      t.expires_after(10ms);
      co_await t.async_wait(asio::as_tuple(asio::use_awaitable));
    }
    auto b = std::make_shared<asio::ip::tcp::socket>(io_);
    auto [ec] = co_await b->async_connect({asio::ip::make_address("127.0.0.1"), hedef_}, asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    asio::co_spawn(io_, aktar(a, b), asio::detached);
    asio::co_spawn(io_, aktar(b, a), asio::detached);
  }
  static asio::awaitable<void> aktar(std::shared_ptr<asio::ip::tcp::socket> k, std::shared_ptr<asio::ip::tcp::socket> h) {
    std::array<char, 16384> tampon;
    for (;;) {
      auto [ec, n] = co_await k->async_read_some(asio::buffer(tampon), asio::as_tuple(asio::use_awaitable));
      if (ec) break;
      auto [wec, m] = co_await asio::async_write(*h, asio::buffer(tampon.data(), n), asio::as_tuple(asio::use_awaitable));
      (void)m;
      if (wec) break;
    }
    boost::system::error_code yoksay;
    h->shutdown(asio::ip::tcp::socket::shutdown_send, yoksay);
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor kabul_;
  std::uint16_t hedef_;
  std::atomic<int> bekleyen_{0};
  std::atomic<bool> acik_{false};
  std::thread is_;
};

// A new code asked for while the dial is still going on is not lost: the
// fresh connection is given up before registering, and the next one
// registers the renewed key at once.
TEST_F(IstemciTest, YeniKodIsteDialSirasindaKaybolmaz) {
  BetikliRelay relay(&sert.Localhost, {Betik{.kod = "111111"}, Betik{.kod = "222222"}});
  ASSERT_TRUE(relay.Hazir());
  KapiliVekil vekil(relay.Sunucu().Port());
  const std::string eski = diskteki();
  CalisanIstemci c(Istemci::Yeni(yapilandirma(fmt::format("wss://localhost:{}/uzak/ws", vekil.Port()))));
  ASSERT_TRUE(vekil.Bekleyen(kBekleSiniri));
  c.YeniKodIste();
  std::this_thread::sleep_for(100ms);  // let the request land on the io thread
  vekil.Ac();
  ASSERT_TRUE(olaylar.Bekle("kod:222222", kBekleSiniri));
  c.Durdur();

  EXPECT_EQ(olaylar.Hepsi(), (std::vector<std::string>{"takma:", "kod:222222"}));
  auto g = relay.Baglantilar();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_TRUE(g[0].kayitHam.empty());
  EXPECT_NE(g[1].pubkey, eski);
  EXPECT_EQ(g[1].pubkey, diskteki());
  EXPECT_TRUE(uyarilar().empty());
}

// The waits of an unreachable relay: 1 s, then 1.6 s to 2.4 s, then the
// doubled jittered value; cancelling during a wait ends the run at once.
TEST_F(IstemciTest, UlasilamayanRelayBeklemeleri) {
  CalisanIstemci c(Istemci::Yeni(yapilandirma(fmt::format("wss://localhost:{}/uzak/ws", testyardim::BosPort()))));
  ASSERT_TRUE(gunluk.Bekle("level=WARN", 3, kBekleSiniri));
  const auto bas = std::chrono::steady_clock::now();
  auto son = c.Durdur();
  EXPECT_LT(std::chrono::steady_clock::now() - bas, 500ms);
  ASSERT_FALSE(son);
  EXPECT_TRUE(son.error().Is(temel::ErrIptal));

  auto w = uyarilar();
  ASSERT_GE(w.size(), 3u);
  for (const auto& s : w) {
    std::cout << s;  // the waits, for the record
    EXPECT_EQ(deger(s, "hata").rfind("\"baglanti: dial: ", 0), 0u) << s;
  }
  EXPECT_EQ(deger(w[0], "bekleme"), "1s");
  const auto b1 = saniye(deger(w[1], "bekleme"));
  EXPECT_GE(b1, 1600ms);
  EXPECT_LT(b1, 2400ms);
  const auto b2 = saniye(deger(w[2], "bekleme"));
  EXPECT_GE(b2, b1 * 2 * 0.8 - 1us);
  EXPECT_LT(b2, b1 * 2 * 1.2 + 1us);
}

// A registration does not reset the delay: the wait after a registered
// connection breaks is the one reached before it.
TEST_F(IstemciTest, KayittanSonraKopunceGecikmeSifirlanmaz) {
  BetikliRelay relay(&sert.Localhost, {Betik{.oyun = Oyun::RedMeydanYerine, .neden = "dolu"},
                                       Betik{.kod = "111111", .sonraKopar = true}, Betik{.kod = "222222"}});
  ASSERT_TRUE(relay.Hazir());
  CalisanIstemci c(Istemci::Yeni(yapilandirma(relay.Adres())));
  ASSERT_TRUE(olaylar.Bekle("kod:222222", kBekleSiniri));
  c.Durdur();
  auto w = uyarilar();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(deger(w[0], "bekleme"), "1s");
  const auto ikinci = saniye(deger(w[1], "bekleme"));
  EXPECT_GE(ikinci, 1600ms);
  EXPECT_LT(ikinci, 2400ms);
  EXPECT_EQ(deger(w[1], "hata").rfind("\"baglanti: okuma: ", 0), 0u) << w[1];
}

struct GuvensizSertifika {
  const char* ad;
  gelistirme::PemDosyalari testyardim::TestSertifikalari::*sertifika;
};

class IstemciTls : public IstemciTest, public testing::WithParamInterface<GuvensizSertifika> {};

// A certificate for another name, or one the system does not trust, never
// gets as far as the WebSocket upgrade, let alone registration.
TEST_P(IstemciTls, KayitOlmaz) {
  BetikliRelay relay(&(sert.*GetParam().sertifika), {Betik{}});
  ASSERT_TRUE(relay.Hazir());
  CalisanIstemci c(Istemci::Yeni(yapilandirma(relay.Adres())));
  ASSERT_TRUE(gunluk.Bekle("level=WARN", 2, kBekleSiniri));
  c.Durdur();
  EXPECT_EQ(relay.Sunucu().BaglantiSayisi(), 0u);
  EXPECT_TRUE(relay.Baglantilar().empty());
  EXPECT_TRUE(olaylar.Hepsi().empty());
  for (const auto& s : uyarilar()) EXPECT_EQ(deger(s, "hata").rfind("\"baglanti: dial: tls", 0), 0u) << s;
}

INSTANTIATE_TEST_SUITE_P(Sertifikalar, IstemciTls,
                         testing::Values(GuvensizSertifika{"BaskaAd", &testyardim::TestSertifikalari::BaskaAd},
                                         GuvensizSertifika{"KendindenImzali",
                                                           &testyardim::TestSertifikalari::KendindenImzali}),
                         [](const auto& bilgi) { return std::string(bilgi.param.ad); });

// One writer; the arguments live in its own frame.
asio::awaitable<Belki<>> yazici(std::shared_ptr<Istemci> istemci, temel::BaglamPtr b, WebSocket& ws,
                                protokol::TakmaAd m) {
  co_return co_await IstemciTestErisimi::yaz(*istemci, std::move(b), ws, m);
}

// The write lock: writers started together each get their whole message
// through, in the order they asked; a message that fails its own rules is
// not written; a write on a closed connection names the step once.
TEST_F(IstemciTest, YazmaKilidi) {
  BetikliRelay relay(&sert.Localhost, {Betik{}});
  ASSERT_TRUE(relay.Hazir());
  auto istemci = Istemci::Yeni(yapilandirma(relay.Adres()));
  const std::string url = relay.Adres();
  constexpr int kYazar = 8;
  std::vector<Belki<>> sonuclar;
  Belki<> bozuk, kapali;
  testyardim::Calistir([&]() -> asio::awaitable<void> {
    auto b = temel::ZamanAsimiIle(temel::Baglam::Kok(), kBekleSiniri).first;
    auto ws = co_await WebSocket::Bagla(b, url);
    if (!ws) {
      ADD_FAILURE() << ws.error().Metin();
      co_return;
    }
    auto k = co_await IstemciTestErisimi::kayitOl(*istemci, b, **ws);
    if (!k) ADD_FAILURE() << k.error().Metin();
    auto ex = co_await asio::this_coro::executor;
    std::vector<std::future<Belki<>>> bekleyenler;
    for (int i = 0; i < kYazar; ++i) {
      protokol::TakmaAd m;
      m.TakmaAd = fmt::format("yazar{}-{}", i, std::string(40, 'x'));
      bekleyenler.push_back(asio::co_spawn(ex, yazici(istemci, b, **ws, std::move(m)), asio::use_future));
    }
    // Let them all finish on this thread before looking.
    asio::steady_timer t(ex);
    for (auto& f : bekleyenler) {
      while (f.wait_for(0s) != std::future_status::ready) {
        t.expires_after(5ms);
        co_await t.async_wait(asio::use_awaitable);
      }
      sonuclar.push_back(f.get());
    }
    protokol::TakmaAd uzun;
    uzun.TakmaAd = "satir\nsonu";
    bozuk = co_await IstemciTestErisimi::yaz(*istemci, b, **ws, uzun);
    (*ws)->HemenKapat();
    kapali = co_await IstemciTestErisimi::yaz(*istemci, b, **ws, protokol::KilitAc{});
  }());

  ASSERT_EQ(sonuclar.size(), static_cast<std::size_t>(kYazar));
  for (auto& s : sonuclar) EXPECT_TRUE(s) << s.error().Metin();
  ASSERT_FALSE(bozuk);
  EXPECT_EQ(bozuk.error().Metin().rfind("baglanti: paketleme: protokol: ", 0), 0u) << bozuk.error().Metin();
  ASSERT_FALSE(kapali);
  EXPECT_EQ(kapali.error().Metin().rfind("baglanti: yazma: ", 0), 0u) << kapali.error().Metin();
  EXPECT_EQ(kapali.error().Metin().find("baglanti: yazma: baglanti:"), std::string::npos) << kapali.error().Metin();

  ASSERT_TRUE(relay.Bekle([](auto& g) { return g.size() == 1 && g[0].kapandi; }, kBekleSiniri));
  auto gelen = relay.Baglantilar()[0].sonraGelen;
  ASSERT_EQ(gelen.size(), static_cast<std::size_t>(kYazar));
  for (int i = 0; i < kYazar; ++i)
    EXPECT_EQ(gelen[i], fmt::format("{{\"tip\":\"takma_ad\",\"takma_ad\":\"yazar{}-{}\"}}", i, std::string(40, 'x')));
}

// The same client against the development relay, which keeps its own
// codes per key and checks signatures its own way.
class GelistirmeRelayIle : public IstemciTest {
 protected:
  std::unique_ptr<gelistirme::RelaySunucu> baslat() {
    auto r = testyardim::GelistirmeRelayBaslat(
        {.Sertifika = &sert.Localhost, .Gunlukcu = relayGunlugu.Gunlukcu()});
    EXPECT_TRUE(r) << r.error().Metin();
    return r ? std::move(*r) : nullptr;
  }
  testyardim::GunlukKaydi relayGunlugu;
};

TEST_F(GelistirmeRelayIle, BuyukHarfliPortluAdresleKayitOlur) {
  auto relay = baslat();
  ASSERT_TRUE(relay);
  CalisanIstemci c(Istemci::Yeni(yapilandirma(fmt::format("wss://LOCALHOST:{}/uzak/ws", relay->Port()))));
  ASSERT_TRUE(relay->KayitBekle(1, kBekleSiniri));
  auto k = relay->Kayitlar();
  ASSERT_TRUE(olaylar.Bekle("kod:" + k[0].Kod, kBekleSiniri));
  c.Durdur();
  EXPECT_EQ(k[0].Pubkey, diskteki());
  EXPECT_TRUE(uyarilar().empty());
}

TEST_F(GelistirmeRelayIle, CakismadaYeniAnahtarlaHemenDoner) {
  auto relay = baslat();
  ASSERT_TRUE(relay);
  gelistirme::Davranis cakisma;
  cakisma.Ne = gelistirme::Aksaklik::Reddet;
  cakisma.Nerede = gelistirme::Asama::SonucYerine;
  cakisma.Neden = "cakisma";
  relay->DavranisSirala({cakisma});
  const std::string eski = diskteki();
  CalisanIstemci c(Istemci::Yeni(yapilandirma(relay->Adres())));
  ASSERT_TRUE(relay->KayitBekle(1, kBekleSiniri));
  c.Durdur();
  auto k = relay->Kayitlar();
  EXPECT_NE(k[0].Pubkey, eski);
  EXPECT_EQ(k[0].Pubkey, diskteki());
  EXPECT_EQ(relay->BaglantiSayisi(), 2u);
  EXPECT_TRUE(uyarilar().empty());
}

TEST_F(GelistirmeRelayIle, IkiliCerceveBaglantiyiBitirir) {
  auto relay = baslat();
  ASSERT_TRUE(relay);
  CalisanIstemci c(Istemci::Yeni(yapilandirma(relay->Adres())));
  ASSERT_TRUE(relay->KayitBekle(1, kBekleSiniri));
  ASSERT_TRUE(gunluk.Bekle("kayıt başarılı", 1, kBekleSiniri));
  ASSERT_TRUE(relay->IkiliGonder("x"));
  ASSERT_TRUE(relay->KayitBekle(2, kBekleSiniri));
  c.Durdur();
  auto w = uyarilar();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(deger(w[0], "hata"), "\"baglanti: beklenmeyen çerçeve tipi: ikili\"") << w[0];
}

}  // namespace
