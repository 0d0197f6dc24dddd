// Registration against a real relay peer over wss: what goes on the wire,
// the signature the peer checks, every refusal and failure text, and the
// once-per-process nickname step.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "anahtar/anahtarlik.h"
#include "baglanti/istemci.h"
#include "baglanti/istemci_yardimci.h"
#include "baglanti/websocket.h"
#include "ortak/betikli_relay.h"
#include "ortak/gecici_dizin.h"
#include "protokol/mesaj.h"

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using baglanti::IstemciTestErisimi;
using baglanti::Istemci;
using baglanti::WebSocket;
using baglanti::Yapilandirma;
using temel::Belki;
using testyardim::BetikliRelay;
using testyardim::Betik;
using testyardim::Oyun;

// Caps the dial and the registration together. It has to stay well above the product's own waits
// of five seconds each, or the timeout tests would see this outer deadline expire instead of the
// one they are about.
constexpr auto kTestSiniri = 20s;

class KayitTest : public testing::Test {
 protected:
  // The capabilities and the UI flag are fixed here because KayitMesajiAlanlariIleGider compares
  // the registration message character by character; changing them changes its expected text.
  Yapilandirma yapilandirma(const std::string& url) {
    Yapilandirma y = testyardim::TestYapilandirmasi(url, dizin.yol(), gunluk);
    y.Yetenekler = {"ekran_goruntusu", "sistem_bilgisi"};
    y.UI = true;
    return y;
  }

  // A fresh client dials `url` and registers.
  Belki<std::unique_ptr<protokol::KayitOk>> kayitOl(const std::string& url) {
    // The client dies with this call, so a test that needs it afterwards, for its public key say,
    // makes its own and uses the other overload.
    auto istemci = Istemci::Yeni(yapilandirma(url));
    return kayitOl(*istemci, url);
  }

  // Dials `url` and runs the registration on it.
  static Belki<std::unique_ptr<protokol::KayitOk>> kayitOl(Istemci& istemci, const std::string& url) {
    // The closure is a temporary that lives until the end of this return statement, so the
    // coroutine may use its reference captures only while Calistir runs it.
    return testyardim::Calistir([&]() -> asio::awaitable<Belki<std::unique_ptr<protokol::KayitOk>>> {
      auto b = temel::ZamanAsimiIle(temel::Baglam::Kok(), kTestSiniri).first;
      auto ws = co_await WebSocket::Bagla(b, url);
      // A failed dial comes back through the same result type as a refused registration, which is
      // why the tests compare the error's text and not just the failure.
      if (!ws) co_return temel::Hatali(ws.error());
      // The result is held rather than returned at once, so that the socket is closed after a
      // refusal as well as after a success.
      auto sonuc = co_await IstemciTestErisimi::kayitOl(istemci, b, **ws);
      (*ws)->HemenKapat();
      co_return sonuc;
    }());
  }

  const testyardim::TestSertifikalari& sert = testyardim::TestSertifikalari::Hazirla();
  // googletest builds a new fixture for each test, so the directory and the log are not shared
  // between tests; the exact counts of log lines further down depend on that.
  testler::GeciciDizin dizin;
  testyardim::GunlukKaydi gunluk;
};

TEST_F(KayitTest, KayitMesajiAlanlariIleGider) {
  BetikliRelay relay(&sert.Localhost, {Betik{}});
  ASSERT_TRUE(relay.Hazir());
  auto istemci = Istemci::Yeni(yapilandirma(relay.Adres()));
  auto sonuc = kayitOl(*istemci, relay.Adres());
  // The streamed text is evaluated only when the assertion fails, so error() is not called on a
  // successful result.
  ASSERT_TRUE(sonuc) << sonuc.error().Metin();
  EXPECT_EQ((*sonuc)->Kod, "123456");

  auto g = relay.Baglantilar();
  ASSERT_EQ(g.size(), 1u);
  const std::string pubkey = IstemciTestErisimi::anahtarlik(*istemci)->Pubkey();
  // Comparing the raw text pins the field order, the spacing and the absence of further fields, so
  // a field added to the message must be added here too. The key differs per client and is spliced
  // in; anahtar_ozeti is empty because no setup key was saved.
  EXPECT_EQ(g[0].kayitHam,
            "{\"tip\":\"kayit\",\"proto\":1,\"pubkey\":\"" + pubkey +
                "\",\"platform\":\"linux\",\"ad\":\"masa-1\",\"surum\":\"20260923-1856\","
                "\"yetenekler\":[\"ekran_goruntusu\",\"sistem_bilgisi\"],\"anahtar_ozeti\":\"\",\"ui\":true}");
  EXPECT_TRUE(g[0].imzaGecerli);
}

TEST_F(KayitTest, KurulumAnahtariOzetiGider) {
  BetikliRelay relay(&sert.Localhost, {Betik{}});
  ASSERT_TRUE(relay.Hazir());
  auto y = yapilandirma(relay.Adres());
  // Saved through the configuration's key store before the client is made from that same
  // configuration, so the digest is already there when the client registers.
  auto ozet = y.Anahtarlik->KurulumAnahtariKaydet("kurulum-anahtari-1");
  ASSERT_TRUE(ozet) << ozet.error().Metin();
  // Checked first because an empty digest would make the search below look for an empty
  // anahtar_ozeti, which a registration without a setup key also contains.
  ASSERT_EQ(ozet->size(), 64u);
  auto istemci = Istemci::Yeni(y);
  ASSERT_TRUE(kayitOl(*istemci, relay.Adres()));
  auto g = relay.Baglantilar();
  ASSERT_EQ(g.size(), 1u);
  EXPECT_NE(g[0].kayitHam.find("\"anahtar_ozeti\":\"" + *ozet + "\""), std::string::npos) << g[0].kayitHam;
}

// The peer checks the signature over its own nonce, "localhost" and its
// time stamp, whatever the case and port of the agent's address.
TEST_F(KayitTest, ImzaliMetindeHostKucukHarfVePortsuz) {
  // The third argument is the host the peer expects in the signed text. It stays lower case while
  // the dialled address changes its spelling.
  BetikliRelay relay(&sert.Localhost, {Betik{}}, "localhost");
  ASSERT_TRUE(relay.Hazir());
  for (const std::string& url : {relay.Adres("localhost"), relay.Adres("LOCALHOST"), relay.Adres("LocalHost")}) {
    SCOPED_TRACE(url);
    auto istemci = Istemci::Yeni(yapilandirma(url));
    auto sonuc = kayitOl(*istemci, url);
    EXPECT_TRUE(sonuc) << sonuc.error().Metin();
  }
  // The two flags are checked apart so that a failure tells a signature that never came from one
  // that came but did not match.
  for (const auto& g : relay.Baglantilar()) {
    EXPECT_TRUE(g.imzaGeldi);
    EXPECT_TRUE(g.imzaGecerli);
  }
}

// A peer expecting another host refuses the signature: the host really is signed.
TEST_F(KayitTest, BaskaHostIcinImzaReddedilir) {
  BetikliRelay relay(&sert.Localhost, {Betik{}}, "relay.tervan.example");
  ASSERT_TRUE(relay.Hazir());
  auto sonuc = kayitOl(relay.Adres());
  ASSERT_FALSE(sonuc);
  EXPECT_EQ(sonuc.error().Metin(), "baglanti: kayıt reddedildi: imza");
}

TEST(KayitHatasiCevir, NedenlerinHatalari) {
  // Is() identifies the error and Metin() gives its wording; both are checked because two reasons
  // have an error value of their own, while the others are told apart only by text.
  EXPECT_TRUE(IstemciTestErisimi::kayitHatasiCevir("cakisma").Is(baglanti::ErrKodCakismasi));
  EXPECT_EQ(IstemciTestErisimi::kayitHatasiCevir("cakisma").Metin(), "baglanti: kod çakışması, anahtar yenilenecek");
  EXPECT_TRUE(IstemciTestErisimi::kayitHatasiCevir("guncelle").Is(baglanti::ErrSurumGuncellenmeli));
  EXPECT_EQ(IstemciTestErisimi::kayitHatasiCevir("guncelle").Metin(), "baglanti: istemci sürümü güncellenmeli");
  // The remaining reasons keep the relay's word at the end of the text and must match neither of
  // the two special errors.
  for (const char* neden : {"dolu", "imza", "gecersiz", "zaten_bagli"}) {
    auto h = IstemciTestErisimi::kayitHatasiCevir(neden);
    EXPECT_EQ(h.Metin(), std::string("baglanti: kayıt reddedildi: ") + neden);
    EXPECT_FALSE(h.Is(baglanti::ErrKodCakismasi));
    EXPECT_FALSE(h.Is(baglanti::ErrSurumGuncellenmeli));
  }
}

// One refusal: the reason the relay gives and the point of the exchange at which it gives it.
struct Red {
  const char* neden;
  Oyun oyun;
};

class KayitRedTest : public KayitTest, public testing::WithParamInterface<Red> {};

// The same refusal gives the same error before the challenge and after the
// signature; before the challenge no signature is sent.
TEST_P(KayitRedTest, RedNedenininHatasi) {
  const Red r = GetParam();
  BetikliRelay relay(&sert.Localhost, {Betik{.oyun = r.oyun, .neden = r.neden}});
  ASSERT_TRUE(relay.Hazir());
  auto sonuc = kayitOl(relay.Adres());
  ASSERT_FALSE(sonuc);
  // The expected text comes from the converter itself, so this shows that the reason survives the
  // trip over the wire; the wording is pinned in NedenlerinHatalari.
  EXPECT_EQ(sonuc.error().Metin(), IstemciTestErisimi::kayitHatasiCevir(r.neden).Metin());
  // Compares two booleans, so it checks both directions: "cakisma" must match the error, and
  // "dolu", for one, must not.
  EXPECT_EQ(sonuc.error().Is(baglanti::ErrKodCakismasi), std::string(r.neden) == "cakisma");
  EXPECT_EQ(sonuc.error().Is(baglanti::ErrSurumGuncellenmeli), std::string(r.neden) == "guncelle");
  // Waits until the peer has seen the connection close, so that a signature still on its way is
  // not mistaken for one that was never sent.
  ASSERT_TRUE(relay.Bekle([](auto& g) { return g.size() == 1 && g[0].kapandi; }, 5s));
  EXPECT_EQ(relay.Baglantilar()[0].imzaGeldi, r.oyun == Oyun::RedImzadanSonra);
}

INSTANTIATE_TEST_SUITE_P(
    Nedenler, KayitRedTest,
    testing::Values(Red{"cakisma", Oyun::RedMeydanYerine}, Red{"guncelle", Oyun::RedMeydanYerine},
                    Red{"dolu", Oyun::RedMeydanYerine}, Red{"zaten_bagli", Oyun::RedMeydanYerine},
                    Red{"cakisma", Oyun::RedImzadanSonra}, Red{"guncelle", Oyun::RedImzadanSonra},
                    Red{"gecersiz", Oyun::RedImzadanSonra}, Red{"imza", Oyun::RedImzadanSonra}),
    [](const auto& bilgi) {
      // The suffix keeps the names unique, as googletest requires: "cakisma" occurs at both points
      // and becomes cakisma_MeydanYerine and cakisma_Sonra.
      return std::string(bilgi.param.neden) + (bilgi.param.oyun == Oyun::RedMeydanYerine ? "_MeydanYerine" : "_Sonra");
    });

// Even a success message is refused in the challenge's place, so a registration cannot complete
// without the signature step.
TEST_F(KayitTest, MeydanYerineKayitOkGelirse) {
  BetikliRelay relay(&sert.Localhost, {Betik{.oyun = Oyun::KayitOkMeydanYerine}});
  ASSERT_TRUE(relay.Hazir());
  auto sonuc = kayitOl(relay.Adres());
  ASSERT_FALSE(sonuc);
  EXPECT_EQ(sonuc.error().Metin(), "baglanti: meydan yerine kayit_ok geldi");
}

TEST_F(KayitTest, SonucYerineBaskaMesajGelirse) {
  protokol::TakmaAdSonuc tas;
  tas.Ok = true;
  // Packed before the server starts and captured by reference. It is declared ahead of the server,
  // so it is destroyed after it.
  auto paket = protokol::Paketle(&tas);
  ASSERT_TRUE(paket);
  // The relay's word after the signature is another message than the result.
  auto sunucu = testyardim::SunucuBaslat(&sert.Localhost, [&](gelistirme::BaglantiPtr b) -> asio::awaitable<void> {
    // The two reads take the registration and then the signature without checking either; the
    // challenge between them only has to be one the client can decode.
    if (!co_await b->Oku()) co_return;
    protokol::Meydan m;
    m.Nonce = protokol::Base64Kodla(protokol::Bayt(32, 7));
    m.Zaman = "t";
    co_await b->Yaz(*protokol::Paketle(&m));
    if (!co_await b->Oku()) co_return;
    co_await b->Yaz(*paket);
    // Keeps the connection open until the client leaves, so the error comes from the unexpected
    // message and not from a closed socket.
    while (co_await b->Oku()) {
    }
  });
  ASSERT_TRUE(sunucu);
  const std::string url = sunucu->Adres("localhost", "/uzak/ws");
  auto sonuc = kayitOl(url);
  ASSERT_FALSE(sonuc);
  EXPECT_EQ(sonuc.error().Metin(), "baglanti: kayıt sonucu yerine takma_ad_sonuc geldi");
}

TEST_F(KayitTest, BozukMesajBeklerkenCozmeHatasi) {
  auto sunucu = testyardim::SunucuBaslat(&sert.Localhost, [](gelistirme::BaglantiPtr b) -> asio::awaitable<void> {
    if (!co_await b->Oku()) co_return;
    // Only the nonce is bad here: the previous test's client accepts the same "t" as a time.
    co_await b->Yaz("{\"tip\":\"meydan\",\"nonce\":\"kisa\",\"zaman\":\"t\"}");
    while (co_await b->Oku()) {
    }
  });
  ASSERT_TRUE(sunucu);
  const std::string url = sunucu->Adres("localhost", "/uzak/ws");
  auto sonuc = kayitOl(url);
  ASSERT_FALSE(sonuc);
  // Only the start is compared: the step that was waiting, then the decoding, then the protocol
  // layer, whose own detail follows.
  EXPECT_TRUE(sonuc.error().Metin().starts_with("baglanti: meydan beklenirken: baglanti: çözme: protokol: "))
      << sonuc.error().Metin();
}

// These two take the full five seconds each: the wait is the product's.
TEST_F(KayitTest, MeydanBesSaniyedeGelmezse) {
  BetikliRelay relay(&sert.Localhost, {Betik{.oyun = Oyun::Sessiz}});
  ASSERT_TRUE(relay.Hazir());
  // The clock starts before the dial, so the measured time includes connecting as well; that is
  // why only a lower bound is checked below.
  const auto bas = std::chrono::steady_clock::now();
  auto sonuc = kayitOl(relay.Adres());
  const auto gecen = std::chrono::steady_clock::now() - bas;
  ASSERT_FALSE(sonuc);
  // The opening words name the wait that ran out. The late-result test below has the same ending
  // but a different opening.
  EXPECT_EQ(sonuc.error().Metin(), "baglanti: meydan beklenirken: baglanti: okuma: deadline exceeded");
  EXPECT_TRUE(sonuc.error().Is(temel::ErrSureDoldu));
  EXPECT_GE(gecen, baglanti::kKayitZamanAsimi);
}

TEST_F(KayitTest, SonucAltiSaniyedeGelirse) {
  // One second past the limit: the client gives up after about five seconds, before the relay's
  // answer is due at six.
  BetikliRelay relay(&sert.Localhost, {Betik{.sonucGecikmesi = 6s}});
  ASSERT_TRUE(relay.Hazir());
  auto sonuc = kayitOl(relay.Adres());
  ASSERT_FALSE(sonuc);
  EXPECT_EQ(sonuc.error().Metin(), "baglanti: kayıt sonucu beklenirken: baglanti: okuma: deadline exceeded");
  EXPECT_TRUE(sonuc.error().Is(temel::ErrSureDoldu));
  // Shows that the exchange got past the challenge and the signature, so the late result alone
  // caused the failure.
  EXPECT_TRUE(relay.Baglantilar()[0].imzaGecerli);
}

// A challenge that takes a while but comes within the limit is fine, and the
// result gets a fresh five seconds of its own.
TEST_F(KayitTest, IkiBeklemeAyriSayilir) {
  // Three and three make six seconds, more than one shared limit of five would allow, yet each
  // wait stays below its own.
  BetikliRelay relay(&sert.Localhost, {Betik{.meydanGecikmesi = 3s, .sonucGecikmesi = 3s}});
  ASSERT_TRUE(relay.Hazir());
  auto sonuc = kayitOl(relay.Adres());
  EXPECT_TRUE(sonuc) << sonuc.error().Metin();
}

// The nickname step: what is sent, what is logged, what the callback hears.
struct TakmaAdDurumu {
  // Becomes the name of the test case, so it must be unique and hold nothing but letters, digits
  // and underscores.
  const char* ad;
  const char* takmaAd;       // configured
  bool sil;
  const char* mevcut;        // reported by the relay
  bool gonderilir;
  const char* gonderilen;    // takma_ad of the request when sent
  // Must occur in exactly one line of the log.
  const char* gunlukParcasi;
};

class TakmaAdAdimi : public KayitTest, public testing::WithParamInterface<TakmaAdDurumu> {};

TEST_P(TakmaAdAdimi, GonderirYaDaSonucVerir) {
  const auto d = GetParam();
  // The relay reports this name in its answer to the registration, and it is handed to the
  // nickname step below as the current one.
  BetikliRelay relay(&sert.Localhost, {Betik{.takmaAd = d.mevcut}});
  ASSERT_TRUE(relay.Hazir());
  auto y = yapilandirma(relay.Adres());
  y.TakmaAd = d.takmaAd;
  y.TakmaAdSil = d.sil;
  std::vector<std::string> sonuclar;
  // Each call is flattened to "ok|name|reason", so a success for ayseyilmaz reads
  // "true|ayseyilmaz|".
  y.TakmaAdSonuc = [&](const protokol::TakmaAdSonuc& s) {
    sonuclar.push_back(fmt::format("{}|{}|{}", s.Ok, s.TakmaAd, s.Neden));
  };
  auto istemci = Istemci::Yeni(y);
  const std::string url = relay.Adres();
  // Written out instead of using kayitOl, which closes the socket after registering; both nickname
  // steps need the connection still open.
  auto sonuc = testyardim::Calistir([&]() -> asio::awaitable<Belki<>> {
    auto b = temel::ZamanAsimiIle(temel::Baglam::Kok(), kTestSiniri).first;
    auto ws = co_await WebSocket::Bagla(b, url);
    if (!ws) co_return temel::Hatali(ws.error());
    auto k = co_await IstemciTestErisimi::kayitOl(*istemci, b, **ws);
    if (!k) co_return temel::Hatali(k.error());
    auto ilk = co_await IstemciTestErisimi::takmaAdIsteGerekiyorsa(*istemci, b, **ws, (*k)->TakmaAd);
    // Once per process: a second registration's step does nothing.
    auto ikinci = co_await IstemciTestErisimi::takmaAdIsteGerekiyorsa(*istemci, b, **ws, "");
    (*ws)->HemenKapat();
    // The error of the second step is looked at first and the first step's result is returned
    // otherwise, so success here means both went well.
    if (!ikinci) co_return ikinci;
    co_return ilk;
  }());
  ASSERT_TRUE(sonuc) << sonuc.error().Metin();
  // After the close nothing more can arrive, so the count below also catches a request wrongly
  // sent by the second step.
  ASSERT_TRUE(relay.Bekle([](auto& g) { return g.size() == 1 && g[0].kapandi; }, 5s));
  auto gelen = relay.Baglantilar()[0].sonraGelen;
  if (d.gonderilir) {
    ASSERT_EQ(gelen.size(), 1u);
    // Doubled braces are literal ones in fmt. The configured name goes out as written, so "Yeni
    // Ad" keeps its capitals and its space.
    EXPECT_EQ(gelen[0], fmt::format("{{\"tip\":\"takma_ad\",\"takma_ad\":\"{}\"}}", d.gonderilen));
    EXPECT_TRUE(sonuclar.empty());
  } else {
    EXPECT_TRUE(gelen.empty());
    ASSERT_EQ(sonuclar.size(), 1u);
    // When nothing needs to be sent, the callback hears a success at once, with the name as the
    // relay holds it and an empty reason.
    EXPECT_EQ(sonuclar[0], fmt::format("true|{}|", d.mevcut));
  }
  EXPECT_EQ(gunluk.Iceren(d.gunlukParcasi).size(), 1u);
  // Wider than the check above: one line about the nickname in the whole log means the second step
  // logged nothing either.
  EXPECT_EQ(gunluk.Iceren("takma ad").size(), 1u);
}

// "Ayşe Yılmaz" equals the relay's "ayseyilmaz" once normalized, so nothing is sent. A deletion
// sends an empty name and wins over a configured one, but with no name registered there is nothing
// to delete. "ab" is sent as it stands, not held back by the client.
INSTANTIATE_TEST_SUITE_P(
    Durumlar, TakmaAdAdimi,
    testing::Values(
        TakmaAdDurumu{"AyniAdNormalizeEdilince", "Ayşe Yılmaz", false, "ayseyilmaz", false, "",
                      "level=INFO msg=\"takma ad zaten kayıtlı\" takma_ad=ayseyilmaz"},
        TakmaAdDurumu{"FarkliAdOlduguGibiGider", "Yeni Ad", false, "eskiad", true, "Yeni Ad",
                      "level=INFO msg=\"takma ad isteği gönderiliyor\" silme=false"},
        TakmaAdDurumu{"KayitsizkenSilmeTamam", "", true, "", false, "",
                      "level=INFO msg=\"takma ad zaten kayıtlı\" takma_ad=\"\""},
        TakmaAdDurumu{"KayitliykenSilmeGider", "", true, "eskiad", true, "",
                      "level=INFO msg=\"takma ad isteği gönderiliyor\" silme=true"},
        TakmaAdDurumu{"SilmeAdaUstun", "yeniad", true, "eskiad", true, "",
                      "level=INFO msg=\"takma ad isteği gönderiliyor\" silme=true"},
        TakmaAdDurumu{"GecersizAdDaGider", "ab", false, "", true, "ab",
                      "level=INFO msg=\"takma ad isteği gönderiliyor\" silme=false"}),
    [](const auto& bilgi) { return std::string(bilgi.param.ad); });

// The relay holds a name but the configuration asks for neither a new one nor a deletion, so the
// existing name must be left alone: no message and no log line.
TEST_F(KayitTest, TakmaAdIstenmezseHicbirSeyYapilmaz) {
  BetikliRelay relay(&sert.Localhost, {Betik{.takmaAd = "eskiad"}});
  ASSERT_TRUE(relay.Hazir());
  auto istemci = Istemci::Yeni(yapilandirma(relay.Adres()));
  const std::string url = relay.Adres();
  auto sonuc = testyardim::Calistir([&]() -> asio::awaitable<Belki<>> {
    auto b = temel::ZamanAsimiIle(temel::Baglam::Kok(), kTestSiniri).first;
    auto ws = co_await WebSocket::Bagla(b, url);
    if (!ws) co_return temel::Hatali(ws.error());
    auto k = co_await IstemciTestErisimi::kayitOl(*istemci, b, **ws);
    if (!k) co_return temel::Hatali(k.error());
    auto t = co_await IstemciTestErisimi::takmaAdIsteGerekiyorsa(*istemci, b, **ws, (*k)->TakmaAd);
    (*ws)->HemenKapat();
    co_return t;
  }());
  ASSERT_TRUE(sonuc) << sonuc.error().Metin();
  // An empty list proves something only once the connection has closed; before that a request
  // could still be under way.
  ASSERT_TRUE(relay.Bekle([](auto& g) { return g.size() == 1 && g[0].kapandi; }, 5s));
  EXPECT_TRUE(relay.Baglantilar()[0].sonraGelen.empty());
  EXPECT_TRUE(gunluk.Iceren("takma ad").empty());
}

}  // namespace
