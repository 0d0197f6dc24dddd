/*
 * Runs the WebSocket client against small test servers whose connection handlers are coroutines
 * written next to the test that uses them. A test starts a server with or without a certificate,
 * runs a client coroutine to its end through Calistir, and checks the value it returned. The gtest
 * ASSERT macros contain a plain return, which a coroutine can't have, so the checks stand outside
 * the coroutines. Errors are checked by the start of their text, which names the step that failed,
 * and by Is() for cancel and deadline. What the server saw is passed back through an event list,
 * and the test waits on that list because the handler runs at its own pace.
 */
#include "baglanti/websocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "baglanti/test_sunucu.h"
#include "temel/baglam.h"

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using baglanti::Cerceve;
using baglanti::CerceveTipi;
using baglanti::WebSocket;
using gelistirme::BaglantiPtr;
using temel::Belki;
using testyardim::Calistir;

// Serves as the default context limit, the longest wait for a server event, and the upper bound in
// the deadline test.
constexpr auto kTestSiniri = 20s;  // no test here should come near it

// Keeps the context and drops the cancel function that comes with it, so what this returns ends by
// its deadline. Tests that cancel call IptalIle themselves. The time starts to run at the call, so
// a fresh call gives a fresh limit.
temel::BaglamPtr baglam(std::chrono::milliseconds sure = kTestSiniri) {
  return temel::ZamanAsimiIle(temel::Baglam::Kok(), sure).first;
}

// Sends a message back with the same text or binary flag it came with, and ends at the first read
// or write that fails.
asio::awaitable<void> yankila(BaglantiPtr b) {
  for (;;) {
    auto m = co_await b->Oku();
    if (!m) co_return;
    if (!co_await b->Yaz(m->Veri, m->Metin)) co_return;
  }
}

// Reads until the client goes, then notes it.
gelistirme::Isleyici kapanisiBildir(testyardim::Olaylar* olaylar) {
  // The list is held by pointer and must outlive the server, so the tests declare it before the
  // server and it is destroyed after it.
  return [olaylar](BaglantiPtr b) -> asio::awaitable<void> {
    olaylar->Ekle("bağlandı");
    // What is read is thrown away. The loop ends when a read fails, so "kapandı" means that the
    // server has seen the connection end.
    while (co_await b->Oku()) {
    }
    olaylar->Ekle("kapandı");
  };
}

class WebSocketTest : public testing::Test {
 protected:
  const testyardim::TestSertifikalari& sert = testyardim::TestSertifikalari::Hazirla();
};

// One round trip case: the kind of server, and the way the client names it.
struct GidisGelis {
  const char* ad;
  bool tls;
  const char* host;
};

// gtest finds this by argument lookup and prints the case's short name in place of the struct's
// raw bytes.
void PrintTo(const GidisGelis& d, std::ostream* os) { *os << d.ad; }

class WebSocketGidisGelis : public WebSocketTest, public testing::WithParamInterface<GidisGelis> {};

// A message is read back before the next one is sent, so replies and messages pair up by index.
TEST_P(WebSocketGidisGelis, MetinAyniMetinOlarakDoner) {
  auto sunucu = testyardim::SunucuBaslat(GetParam().tls ? &sert.Localhost : nullptr, yankila);
  ASSERT_TRUE(sunucu);
  // A short text, a JSON text with letters beyond ASCII, and 1 << 20 = 1,048,576 bytes, which the
  // default read limit has to let through.
  const std::vector<std::string> gonderilen = {"merhaba", "{\"tip\":\"kayit\",\"ad\":\"çğıöşü\"}",
                                               std::string(1 << 20, 'x')};
  // The closure is a temporary that lives until the end of this whole expression, so its captures
  // are valid while Calistir runs the coroutine. Keeping the awaitable and running it in a later
  // statement would leave them dangling.
  auto gelen = Calistir([&]() -> asio::awaitable<Belki<std::vector<Cerceve>>> {
    // One context covers the connect and the three round trips, so they share a single 20 s limit.
    auto b = baglam();
    auto ws = co_await WebSocket::Bagla(b, sunucu->Adres(GetParam().host, "/uzak/ws"));
    if (!ws) co_return temel::Hatali(ws.error());
    std::vector<Cerceve> sonuc;
    for (const auto& m : gonderilen) {
      if (auto y = co_await (*ws)->MetinYaz(b, m); !y) co_return temel::Hatali(y.error());
      auto c = co_await (*ws)->Oku(b);
      if (!c) co_return temel::Hatali(c.error());
      sonuc.push_back(std::move(*c));
    }
    co_return sonuc;
  }());
  ASSERT_TRUE(gelen) << gelen.error().Metin();
  // Has to stop the test on a mismatch, since the loop below indexes both vectors with the same i.
  ASSERT_EQ(gelen->size(), gonderilen.size());
  for (std::size_t i = 0; i < gonderilen.size(); ++i) {
    EXPECT_EQ((*gelen)[i].Tip, CerceveTipi::Metin);
    EXPECT_EQ((*gelen)[i].Veri, gonderilen[i]);
  }
}

// TLS or plain, by name or by address. The two wss rows need a certificate that is valid for
// "localhost" and for 127.0.0.1. gtest requires the generated names to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Adresler, WebSocketGidisGelis,
                         testing::Values(GidisGelis{"WssAd", true, "localhost"}, GidisGelis{"WssIp", true, "127.0.0.1"},
                                         GidisGelis{"WsAd", false, "localhost"}, GidisGelis{"WsIp", false, "127.0.0.1"}),
                         [](const auto& bilgi) { return std::string(bilgi.param.ad); });

TEST_F(WebSocketTest, IkiliCerceveIkiliBildirilir) {
  auto sunucu = testyardim::SunucuBaslat(&sert.Localhost, [](BaglantiPtr b) -> asio::awaitable<void> {
    // The length is given because the data starts with a zero byte: built from the bare literal,
    // the string would be empty.
    co_await b->Yaz(std::string("\x00\xff\x10", 3), false);
    co_await b->Yaz("sonra", true);
    // Keeps the handler alive until the client goes. Returning ends the connection, and the client
    // might not have read both messages by then.
    co_await b->Oku();
  });
  ASSERT_TRUE(sunucu);
  auto gelen = Calistir([&]() -> asio::awaitable<Belki<std::vector<Cerceve>>> {
    auto b = baglam();
    auto ws = co_await WebSocket::Bagla(b, sunucu->Adres("localhost"));
    if (!ws) co_return temel::Hatali(ws.error());
    std::vector<Cerceve> sonuc;
    for (int i = 0; i < 2; ++i) {
      auto c = co_await (*ws)->Oku(b);
      if (!c) co_return temel::Hatali(c.error());
      sonuc.push_back(std::move(*c));
    }
    co_return sonuc;
  }());
  ASSERT_TRUE(gelen) << gelen.error().Metin();
  ASSERT_EQ(gelen->size(), 2u);
  EXPECT_EQ((*gelen)[0].Tip, CerceveTipi::Ikili);
  EXPECT_EQ((*gelen)[0].Veri, std::string("\x00\xff\x10", 3));
  EXPECT_EQ((*gelen)[1].Tip, CerceveTipi::Metin);
  EXPECT_EQ((*gelen)[1].Veri, "sonra");
  EXPECT_EQ(baglanti::CerceveTipiAdi(CerceveTipi::Ikili), "ikili");
  EXPECT_EQ(baglanti::CerceveTipiAdi(CerceveTipi::Metin), "metin");
}

// Each read's outcome: the size read, or the error's text.
struct OkumaSonucu {
  // Successes and failures go to separate lists, so the order between a success and a failure is
  // not kept.
  std::vector<std::size_t> boyutlar;
  std::vector<std::string> hatalar;
  // Set once a failed read reports ErrIptal, and not cleared by later reads.
  bool iptalMi = false;
};

// The limit is inclusive: a message of exactly kOkumaSiniri bytes is read, one byte more is an
// error. The connection is then finished, so the third message can't be read either.
TEST_F(WebSocketTest, OkumaSiniriniAsanMesajBaglantiyiBitirir) {
  auto sunucu = testyardim::SunucuBaslat(&sert.Localhost, [](BaglantiPtr b) -> asio::awaitable<void> {
    co_await b->Yaz(std::string(baglanti::kOkumaSiniri, 'a'));
    co_await b->Yaz(std::string(baglanti::kOkumaSiniri + 1, 'b'));
    co_await b->Yaz("sonraki");
    co_await b->Oku();
  });
  ASSERT_TRUE(sunucu);
  auto s = Calistir([&]() -> asio::awaitable<OkumaSonucu> {
    OkumaSonucu sonuc;
    auto b = baglam();
    auto ws = co_await WebSocket::Bagla(b, sunucu->Adres("localhost"));
    if (!ws) {
      // A failed connect leaves boyutlar empty, so the first assertion stops the test.
      sonuc.hatalar.push_back(ws.error().Metin());
      co_return sonuc;
    }
    // Goes on after an error on purpose: the third read shows that nothing can be read after the
    // oversized message.
    for (int i = 0; i < 3; ++i) {
      auto c = co_await (*ws)->Oku(b);
      // The comma in the else branch makes one statement of two, so both run only for a failed
      // read.
      if (c)
        sonuc.boyutlar.push_back(c->Veri.size());
      else
        sonuc.hatalar.push_back(c.error().Metin()), sonuc.iptalMi |= c.error().Is(temel::ErrIptal);
    }
    co_return sonuc;
  }());
  ASSERT_EQ(s.boyutlar, std::vector<std::size_t>{baglanti::kOkumaSiniri});
  ASSERT_EQ(s.hatalar.size(), 2u);  // the big one, and nothing after it
  EXPECT_TRUE(s.hatalar[0].starts_with("baglanti: okuma: ")) << s.hatalar[0];
  EXPECT_TRUE(s.hatalar[1].starts_with("baglanti: okuma: ")) << s.hatalar[1];
  // Nobody cancelled here, so the client must not report its own closing of the connection as a
  // cancel.
  EXPECT_FALSE(s.iptalMi);
}

// Lowers the limit to 10 between the connect and the first read. "0123456789" has 10 bytes and
// passes, "0123456789X" has 11 and fails.
TEST_F(WebSocketTest, OkumaSiniriDegistirilebilir) {
  auto sunucu = testyardim::SunucuBaslat(nullptr, [](BaglantiPtr b) -> asio::awaitable<void> {
    co_await b->Yaz("0123456789");
    co_await b->Yaz("0123456789X");
    co_await b->Oku();
  });
  ASSERT_TRUE(sunucu);
  auto s = Calistir([&]() -> asio::awaitable<OkumaSonucu> {
    OkumaSonucu sonuc;
    auto b = baglam();
    auto ws = co_await WebSocket::Bagla(b, sunucu->Adres("127.0.0.1"));
    // Returns with both lists empty, which fails both checks below.
    if (!ws) co_return sonuc;
    (*ws)->OkumaSiniriKoy(10);
    for (int i = 0; i < 2; ++i) {
      auto c = co_await (*ws)->Oku(b);
      if (c)
        sonuc.boyutlar.push_back(c->Veri.size());
      else
        sonuc.hatalar.push_back(c.error().Metin());
    }
    co_return sonuc;
  }());
  // The braces make a list with the one element 10. Parentheses would make ten zeros.
  EXPECT_EQ(s.boyutlar, std::vector<std::size_t>{10});
  EXPECT_EQ(s.hatalar.size(), 1u);
}

struct SertifikaDurumu {
  const char* ad;
  // A pointer to member, so the table can name a certificate without having an instance of
  // TestSertifikalari. The test applies it to the fixture's instance.
  const gelistirme::PemDosyalari testyardim::TestSertifikalari::*sertifika;
  const char* host;
  const char* neden;  // OpenSSL's verification result
};

void PrintTo(const SertifikaDurumu& d, std::ostream* os) { *os << d.ad; }

class WebSocketSertifika : public WebSocketTest, public testing::WithParamInterface<SertifikaDurumu> {};

// A certificate that fails verification has to stop the connect in its TLS step, before the
// server's handler gets a connection.
TEST_P(WebSocketSertifika, DogrulanamayanSunucuyaBaglanilmaz) {
  const auto& d = GetParam();
  testyardim::Olaylar olaylar;
  auto sunucu = testyardim::SunucuBaslat(&(sert.*d.sertifika), kapanisiBildir(&olaylar));
  ASSERT_TRUE(sunucu);
  auto sonuc = Calistir([&]() -> asio::awaitable<Belki<>> {
    auto ws = co_await WebSocket::Bagla(baglam(), sunucu->Adres(d.host));
    if (!ws) co_return temel::Hatali(ws.error());
    // An empty Belki<> counts as success, so a connect that wrongly went through would fail the
    // ASSERT_FALSE below.
    co_return Belki<>{};
  }());
  ASSERT_FALSE(sonuc);
  EXPECT_TRUE(sonuc.error().Metin().starts_with("baglanti: dial: tls: ")) << sonuc.error().Metin();
  // Searched for anywhere in the text, so the wording around OpenSSL's reason may change.
  EXPECT_NE(sonuc.error().Metin().find(d.neden), std::string::npos) << sonuc.error().Metin();
  EXPECT_EQ(sunucu->BaglantiSayisi(), 0u);
  EXPECT_TRUE(olaylar.Hepsi().empty());
}

// The BaskaAd certificate is tried by name and by address and must fail with a different reason:
// "hostname mismatch" for localhost, "IP address mismatch" for 127.0.0.1. This shows that an
// address is verified as an address and not as a host name.
INSTANTIATE_TEST_SUITE_P(
    Sertifikalar, WebSocketSertifika,
    testing::Values(
        SertifikaDurumu{"BaskaAd", &testyardim::TestSertifikalari::BaskaAd, "localhost", "hostname mismatch"},
        SertifikaDurumu{"BaskaAdIp", &testyardim::TestSertifikalari::BaskaAd, "127.0.0.1", "IP address mismatch"},
        SertifikaDurumu{"IpAdOlarakYazilmis", &testyardim::TestSertifikalari::IpAdOlarak, "127.0.0.1",
                        "IP address mismatch"},
        SertifikaDurumu{"KendindenImzali", &testyardim::TestSertifikalari::KendindenImzali, "localhost",
                        "self-signed certificate"}),
    [](const auto& bilgi) { return std::string(bilgi.param.ad); });

TEST_F(WebSocketTest, SessizSunucudaBaglanmaSureSinirindaBiter) {
  testyardim::SessizSunucu sessiz;
  constexpr auto kSure = 300ms;
  // Taken before the context is made. The 300 ms start later than this, so the measured time can't
  // come out shorter than kSure when the deadline is what ended the connect.
  const auto basla = std::chrono::steady_clock::now();
  auto sonuc = Calistir([&]() -> asio::awaitable<Belki<>> {
    auto ws = co_await WebSocket::Bagla(baglam(kSure), "wss://localhost:" + std::to_string(sessiz.Port()) + "/");
    if (!ws) co_return temel::Hatali(ws.error());
    co_return Belki<>{};
  }());
  const auto gecen = std::chrono::steady_clock::now() - basla;
  ASSERT_FALSE(sonuc);
  EXPECT_TRUE(sonuc.error().Is(temel::ErrSureDoldu));
  // Compared whole: a deadline is reported without a step such as "tcp: " or "tls: " in between.
  EXPECT_EQ(sonuc.error().Metin(), "baglanti: dial: deadline exceeded");
  EXPECT_GE(gecen, kSure);
  // A loose bound that shows the connect didn't hang, and leaves room for a slow machine.
  EXPECT_LT(gecen, kTestSiniri);
}

TEST_F(WebSocketTest, BaglanmaHatalariAdimlariyla) {
  auto tlsSunucu = testyardim::SunucuBaslat(&sert.Localhost, yankila);
  auto duzSunucu = testyardim::SunucuBaslat(nullptr, yankila);
  ASSERT_TRUE(tlsSunucu && duzSunucu);
  struct Durum {
    std::string adres;
    // Only the start is compared, because what follows can depend on the system and its libraries.
    std::string onek;
  };
  // The rows fail one step apart. A port from BosPort fails in TCP, and a plain server can't
  // answer a TLS handshake. A plain client gets through TCP to the TLS server and fails at the
  // upgrade. The https scheme is refused for what it is, though the port has a server. The
  // reserved .invalid domain does not resolve.
  const std::vector<Durum> durumlar = {
      {"wss://127.0.0.1:" + std::to_string(testyardim::BosPort()) + "/", "baglanti: dial: tcp: "},
      {"wss://localhost:" + std::to_string(duzSunucu->Port()) + "/", "baglanti: dial: tls: "},
      {"ws://localhost:" + std::to_string(tlsSunucu->Port()) + "/", "baglanti: dial: websocket: "},
      {"https://localhost:" + std::to_string(tlsSunucu->Port()) + "/", "baglanti: dial: desteklenmeyen şema"},
      {"wss://yok.invalid/", "baglanti: dial: çözümleme: "},
  };
  for (const auto& d : durumlar) {
    auto sonuc = Calistir([&]() -> asio::awaitable<Belki<>> {
      // A new context for this row, so a slow row takes no time from the next.
      auto ws = co_await WebSocket::Bagla(baglam(), d.adres);
      if (!ws) co_return temel::Hatali(ws.error());
      co_return Belki<>{};
    }());
    ASSERT_FALSE(sonuc) << d.adres;
    EXPECT_TRUE(sonuc.error().Metin().starts_with(d.onek)) << d.adres << " → " << sonuc.error().Metin();
  }
  // Stays 0 although two of the rows reached these servers' ports: a connection that fails before
  // the upgrade is done is not counted.
  EXPECT_EQ(tlsSunucu->BaglantiSayisi(), 0u);
  EXPECT_EQ(duzSunucu->BaglantiSayisi(), 0u);
}

TEST_F(WebSocketTest, BitmisBaglamlaHicBaglanilmaz) {
  testyardim::Olaylar olaylar;
  auto sunucu = testyardim::SunucuBaslat(&sert.Localhost, kapanisiBildir(&olaylar));
  ASSERT_TRUE(sunucu);
  auto [b, iptal] = temel::IptalIle(temel::Baglam::Kok());
  // Cancelled before the coroutine starts, so Bagla gets a context that has already ended.
  iptal();
  auto sonuc = Calistir([&]() -> asio::awaitable<Belki<>> {
    auto ws = co_await WebSocket::Bagla(b, sunucu->Adres("localhost"));
    if (!ws) co_return temel::Hatali(ws.error());
    co_return Belki<>{};
  }());
  ASSERT_FALSE(sonuc);
  EXPECT_TRUE(sonuc.error().Is(temel::ErrIptal));
  EXPECT_EQ(sonuc.error().Metin(), "baglanti: dial: cancelled");
  EXPECT_EQ(sunucu->BaglantiSayisi(), 0u);
}

TEST_F(WebSocketTest, OkumaBaglamIptalindeHemenBiterVeBaglantiKapanir) {
  testyardim::Olaylar olaylar;
  auto sunucu = testyardim::SunucuBaslat(&sert.Localhost, kapanisiBildir(&olaylar));
  ASSERT_TRUE(sunucu);
  // Lives outside the coroutine so that it can be joined after Calistir returns.
  std::thread iptalci;
  auto sonuc = Calistir([&]() -> asio::awaitable<Belki<Cerceve>> {
    auto ws = co_await WebSocket::Bagla(baglam(), sunucu->Adres("localhost"));
    if (!ws) co_return temel::Hatali(ws.error());
    auto [b, iptal] = temel::IptalIle(baglam());
    // The thread gets its own copy of the cancel function. The cancel ends the read and with it
    // the coroutine, whose locals may be gone while the thread is still inside the call.
    iptalci = std::thread([iptal = iptal] {
      // Gives the read time to start waiting, so that the cancel has to interrupt a read in
      // progress.
      std::this_thread::sleep_for(100ms);
      iptal();
    });
    co_return co_await (*ws)->Oku(b);
  }());
  // Joined ahead of the assertions: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the whole program.
  iptalci.join();
  ASSERT_FALSE(sonuc);
  EXPECT_TRUE(sonuc.error().Is(temel::ErrIptal));
  EXPECT_EQ(sonuc.error().Metin(), "baglanti: okuma: cancelled");
  EXPECT_TRUE(olaylar.Bekle("kapandı", kTestSiniri));
}

TEST_F(WebSocketTest, BitmisBaglamlaOkumaVeYazmaBaglantiyiKapatir) {
  testyardim::Olaylar olaylar;
  auto sunucu = testyardim::SunucuBaslat(nullptr, kapanisiBildir(&olaylar));
  ASSERT_TRUE(sunucu);
  auto sonuc = Calistir([&]() -> asio::awaitable<std::vector<temel::Hata>> {
    std::vector<temel::Hata> hatalar;
    auto ws = co_await WebSocket::Bagla(baglam(), sunucu->Adres("127.0.0.1"));
    // A failed connect gives a list of one error, which the size check below turns into a failure.
    if (!ws) co_return std::vector{ws.error()};
    auto [b, iptal] = temel::IptalIle(temel::Baglam::Kok());
    iptal();
    if (auto y = co_await (*ws)->MetinYaz(b, "gitmez"); !y) hatalar.push_back(y.error());
    if (auto o = co_await (*ws)->Oku(b); !o) hatalar.push_back(o.error());
    co_return hatalar;
  }());
  ASSERT_EQ(sonuc.size(), 2u);
  EXPECT_EQ(sonuc[0].Metin(), "baglanti: yazma: cancelled");
  EXPECT_TRUE(sonuc[0].Is(temel::ErrIptal));
  // The read comes after a write that already failed, and still has to report the cancel under its
  // own step name.
  EXPECT_EQ(sonuc[1].Metin(), "baglanti: okuma: cancelled");
  EXPECT_TRUE(olaylar.Bekle("kapandı", kTestSiniri));
}

TEST_F(WebSocketTest, YazmaSureSinirindaBiter) {
  // The server never reads, so the socket buffers fill and a write stalls.
  auto sunucu = testyardim::SunucuBaslat(&sert.Localhost, [](BaglantiPtr b) -> asio::awaitable<void> {
    // Waits for an hour in place of reading. With as_tuple, a wait that is cut short gives its
    // error back as a value and doesn't throw.
    asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::hours(1));
    co_await t.async_wait(asio::as_tuple(asio::use_awaitable));
    (void)b;
  });
  ASSERT_TRUE(sunucu);
  // At most 200 writes of 4 MiB, 800 MiB in all, meant to be far more than the socket buffers
  // take. The loop normally ends at the first write that stalls.
  constexpr int kEnCokYazma = 200;
  const std::string parca(4 << 20, 'y');
  auto sonuc = Calistir([&]() -> asio::awaitable<Belki<int>> {
    auto ws = co_await WebSocket::Bagla(baglam(), sunucu->Adres("localhost"));
    if (!ws) co_return temel::Hatali(ws.error());
    for (int i = 0; i < kEnCokYazma; ++i) {
      // The 500 ms belong to this one write, so the earlier writes that went through don't count
      // against it.
      auto y = co_await (*ws)->MetinYaz(baglam(500ms), parca);
      if (!y) co_return temel::Hatali(y.error());
    }
    co_return kEnCokYazma;
  }());
  ASSERT_FALSE(sonuc) << "hiçbir yazma takılmadı";
  EXPECT_TRUE(sonuc.error().Is(temel::ErrSureDoldu));
  EXPECT_EQ(sonuc.error().Metin(), "baglanti: yazma: deadline exceeded");
}

TEST_F(WebSocketTest, HemenKapatSunucuyaKopmaOlarakUlasir) {
  testyardim::Olaylar olaylar;
  auto sunucu = testyardim::SunucuBaslat(&sert.Localhost, kapanisiBildir(&olaylar));
  ASSERT_TRUE(sunucu);
  auto sonuc = Calistir([&]() -> asio::awaitable<Belki<Cerceve>> {
    auto ws = co_await WebSocket::Bagla(baglam(), sunucu->Adres("localhost"));
    if (!ws) co_return temel::Hatali(ws.error());
    (*ws)->HemenKapat();
    (*ws)->HemenKapat();
    // Two closes in a row must do no harm. The context is still live here, so the read has to fail
    // because of the closed connection and not as a cancel.
    co_return co_await (*ws)->Oku(baglam());
  }());
  ASSERT_FALSE(sonuc);
  EXPECT_TRUE(sonuc.error().Metin().starts_with("baglanti: okuma: ")) << sonuc.error().Metin();
  EXPECT_FALSE(sonuc.error().Is(temel::ErrIptal));
  EXPECT_TRUE(olaylar.Bekle("kapandı", kTestSiniri));
}

TEST_F(WebSocketTest, SunucuKoparincaOkumaHataVerir) {
  // Returning at once ends the connection from the server's side.
  auto sunucu = testyardim::SunucuBaslat(&sert.Localhost, [](BaglantiPtr) -> asio::awaitable<void> { co_return; });
  ASSERT_TRUE(sunucu);
  auto sonuc = Calistir([&]() -> asio::awaitable<Belki<Cerceve>> {
    auto ws = co_await WebSocket::Bagla(baglam(), sunucu->Adres("localhost"));
    if (!ws) co_return temel::Hatali(ws.error());
    co_return co_await (*ws)->Oku(baglam());
  }());
  ASSERT_FALSE(sonuc);
  EXPECT_TRUE(sonuc.error().Metin().starts_with("baglanti: okuma: ")) << sonuc.error().Metin();
  // A drop by the peer must be distinguishable from the caller's own cancel or deadline.
  EXPECT_FALSE(sonuc.error().Is(temel::ErrIptal) || sonuc.error().Is(temel::ErrSureDoldu));
}

// What the server saw of the upgrade request.
struct Istek {
  std::string hedef, host, sni;
  std::vector<std::string> basliklar;
};

TEST_F(WebSocketTest, YukseltmeIstegiEkBaslikTasimaz) {
  struct Durum {
    bool tls;
    std::string host;
    // Empty for an address, since SNI carries host names only, and empty without TLS, which has no
    // handshake to carry it.
    std::string beklenenSni;
  };
  for (const auto& d : {Durum{true, "localhost", "localhost"}, Durum{true, "127.0.0.1", ""},
                        Durum{false, "localhost", ""}}) {
    // Guards istek, which the handler fills while the test runs. These locals come before the
    // server because the handler holds references to them, and they are new in each round, so
    // headers don't pile up.
    std::mutex kilit;
    Istek istek;
    testyardim::Olaylar olaylar;
    auto sunucu = testyardim::SunucuBaslat(d.tls ? &sert.Localhost : nullptr, [&](BaglantiPtr b) -> asio::awaitable<void> {
      {
        // Released at the end of this block, before the event wakes the test, which takes the same
        // lock, and before the read suspends the coroutine.
        std::lock_guard k(kilit);
        istek.hedef = b->IstekHedefi();
        istek.sni = b->Sni();
        for (const auto& [ad, deger] : b->IstekBasliklari()) {
          istek.basliklar.push_back(ad);
          // Compares with a lower-case name, as the checks below do. If the names came in another
          // case, host would stay empty and its check would fail.
          if (ad == "host") istek.host = deger;
        }
      }
      olaylar.Ekle("istek");
      co_await b->Oku();
    });
    ASSERT_TRUE(sunucu);
    auto sonuc = Calistir([&]() -> asio::awaitable<Belki<>> {
      auto ws = co_await WebSocket::Bagla(baglam(), sunucu->Adres(d.host, "/uzak/ws?a=1"));
      if (!ws) co_return temel::Hatali(ws.error());
      co_return Belki<>{};
    }());
    ASSERT_TRUE(sonuc) << sonuc.error().Metin();
    // The client may finish its connect before the handler has filled istek, so the test waits for
    // the event before looking.
    ASSERT_TRUE(olaylar.Bekle("istek", kTestSiniri));
    // Declared after the server, so it is released before the server is destroyed.
    std::lock_guard k(kilit);
    EXPECT_EQ(istek.hedef, "/uzak/ws?a=1");
    // The port is part of the header here because the test server isn't on the scheme's default
    // port.
    EXPECT_EQ(istek.host, d.host + ":" + std::to_string(sunucu->Port()));
    EXPECT_EQ(istek.sni, d.beklenenSni);
    for (const auto& ad : istek.basliklar) {
      EXPECT_NE(ad, "sec-websocket-protocol");
      EXPECT_NE(ad, "sec-websocket-extensions");
    }
  }
}

}  // namespace
