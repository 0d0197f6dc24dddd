// The development relay against a minimal scripted agent that signs with the
// protocol's own functions and talks through the real WebSocket transport.
#include "gelistirme_relay/relay/relay_sunucu.h"

#include "gelistirme_relay/relay/operator_satiri.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "baglanti/test_sunucu.h"
#include "baglanti/websocket.h"
#include "ortak/gelistirme_relay.h"
#include "protokol/anahtar_islemleri.h"
#include "protokol/mesaj.h"
#include "protokol/metin_kurallari.h"
#include "temel/baglam.h"

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using gelistirme::Aksaklik;
using gelistirme::Asama;
using gelistirme::Davranis;
using gelistirme::RelaySunucu;

// Bounds one step, not a whole test: a new deadline is made for each connect, read and write, and
// the same length limits the waits on the relay and its event queues.
constexpr auto kSinir = 20s;

// Keeps only the context of the returned pair and drops the other half, so callers have nothing to
// cancel with; the deadline is what limits the operation.
temel::BaglamPtr baglam() { return temel::ZamanAsimiIle(temel::Baglam::Kok(), kSinir).first; }

// Gives a new identity per call. The relay ties the code and the nickname to the key, so a test
// about a returning agent must reuse one pair across its kaydol calls.
protokol::AnahtarCifti yeniAnahtar() {
  auto a = protokol::AnahtarCiftiUret();
  EXPECT_TRUE(a);
  return *a;
}

// One answer of the relay as the agent saw it.
struct Cevap {
  std::string tip;  // message type, "ikili" for a binary frame, "hata" when the read failed
  std::string ham;  // the frame, or the error's text
  // Null for "ikili" and "hata". A dynamic_cast of a null pointer gives null, so kaydol can cast
  // the last answer without looking at its type first.
  protokol::MesajPtr mesaj;
};

// Turns each outcome of a read into a Cevap instead of failing the test, because several tests
// expect a broken read and compare it as part of the sequence.
asio::awaitable<Cevap> cevapOku(baglanti::WebSocket& ws) {
  auto c = co_await ws.Oku(baglam());
  if (!c) co_return Cevap{"hata", c.error().Metin(), nullptr};
  if (c->Tip == baglanti::CerceveTipi::Ikili) co_return Cevap{"ikili", c->Veri, nullptr};
  auto m = protokol::Coz(c->Veri);
  // A text frame that cannot be parsed also becomes "hata", just like a failed read. A test that
  // must tell them apart looks at the start of `ham`, as AksakliklarCevabinYeriniAlir does.
  if (!m) co_return Cevap{"hata", m.error().Metin(), nullptr};
  // Copied into a string of its own while the message is still held by m, which the next line
  // moves from.
  std::string tip(m.value()->MesajTipi());
  co_return Cevap{tip, c->Veri, std::move(*m)};
}

// False has two sources: a message that cannot be packed also fails the test, while a failed write
// is only reported to the caller, which then stops talking.
asio::awaitable<bool> gonder(baglanti::WebSocket& ws, const protokol::Mesaj& m) {
  auto paket = protokol::Paketle(&m);
  // The streamed part runs only when the expectation fails, so error() is not called on a good
  // result.
  EXPECT_TRUE(paket) << paket.error().Metin();
  if (!paket) co_return false;
  co_return (co_await ws.MetinYaz(baglam(), *paket)).has_value();
}

// What a scripted agent does after it registered; gets the open connection.
using SonraFn = std::function<asio::awaitable<void>(baglanti::WebSocket&, std::vector<Cevap>&)>;

// Describes one scripted agent. The key pair is borrowed, not copied, so it must outlive the
// kaydol call that uses it.
struct AjanAyari {
  std::string adres;
  const protokol::AnahtarCifti* anahtar;
  std::string imzaHostu;  // empty: the host of `adres`, as the agent computes it
  SonraFn sonra;
};

// Registers as an agent would and returns every answer read, in order.
std::vector<Cevap> kaydol(const AjanAyari& a) {
  // The lambda is called on the spot, and the coroutine reaches its captures through that
  // temporary closure. This holds because the closure lives to the end of the return statement and
  // Calistir returns the coroutine's finished result within it.
  return testyardim::Calistir([&]() -> asio::awaitable<std::vector<Cevap>> {
    std::vector<Cevap> cevaplar;
    auto ws = co_await baglanti::WebSocket::Bagla(baglam(), a.adres);
    if (!ws) {
      // A failed connection is reported as a single "hata" entry, so a refused TLS handshake can
      // be checked with the same list comparison as a protocol answer.
      cevaplar.push_back({"hata", ws.error().Metin(), nullptr});
      co_return cevaplar;
    }
    protokol::Kayit k;
    k.Proto = 1;
    k.Pubkey = protokol::PubkeyKodla(a.anahtar->Genel);
    k.Platform = "linux";
    k.Ad = "test-makinesi";
    k.Surum = "20260923-1856";
    k.Yetenekler = std::vector<std::string>{};
    if (!co_await gonder(**ws, k)) co_return cevaplar;
    cevaplar.push_back(co_await cevapOku(**ws));
    // Signs only when the first answer really is a challenge. With a refusal, a binary frame or a
    // failed read the cast gives null, and the list ends after that one entry.
    if (auto* meydan = dynamic_cast<protokol::Meydan*>(cevaplar.back().mesaj.get())) {
      auto nonce = protokol::NonceCoz(meydan->Nonce);
      // The signed text covers the nonce, the host and the relay's time. Setting imzaHostu, for
      // example to "baska.example", yields a well-formed signature by the right key for the wrong
      // host.
      auto host = a.imzaHostu.empty() ? protokol::RelayHost(a.adres) : temel::Belki<std::string>(a.imzaHostu);
      EXPECT_TRUE(nonce && host);
      auto imza = protokol::Imzala(a.anahtar->Ozel, protokol::MeydanMesaji(*nonce, *host, meydan->Zaman));
      EXPECT_TRUE(imza);
      protokol::Imza im;
      im.Imza = *imza;
      if (!co_await gonder(**ws, im)) co_return cevaplar;
      cevaplar.push_back(co_await cevapOku(**ws));
    }
    // The follow-up appends to the same list, so its first answer has index 2, after meydan and
    // kayit_ok. The socket is a local of this coroutine: once `sonra` returns, the connection goes
    // with it, so a follow-up that needs the relay to act first has to wait inside itself.
    if (a.sonra && cevaplar.back().tip == "kayit_ok") co_await a.sonra(**ws, cevaplar);
    co_return cevaplar;
  }());
}

std::vector<std::string> tipler(const std::vector<Cevap>& c) {
  std::vector<std::string> t;
  for (const auto& x : c) t.push_back(x.tip);
  return t;
}

// Gives each test its own relay with a certificate for localhost, so registrations, nicknames and
// set behaviours do not carry over from one test to the next.
class RelayTest : public testing::Test {
 protected:
  void SetUp() override {
    // AlinanSiniri makes the relay keep the frames it receives, which Alinanlar and AlinanBekle
    // then read; without it both come back empty, as the certificate test at the end shows.
    auto r = testyardim::GelistirmeRelayBaslat(
        {.Sertifika = &sert.Localhost,
         .Host = "localhost",
         .Gunlukcu = std::make_shared<temel::Gunlukcu>(
             [this](std::string_view satir) { satirlar.Ekle(std::string(satir)); }),
         .AlinanSiniri = 64});
    // A fatal failure in SetUp makes googletest skip the test body, so the tests may use `relay`
    // without checking it.
    ASSERT_TRUE(r) << r.error().Metin();
    relay = std::move(*r);
  }

  // Stores the address of `a`, so pass a named key pair that outlives the returned settings. The
  // empty host means that the agent signs for the host in the relay's address.
  AjanAyari ajan(const protokol::AnahtarCifti& a, SonraFn sonra = nullptr) {
    return {relay->Adres(), &a, "", std::move(sonra)};
  }

  const testyardim::TestSertifikalari& sert = testyardim::TestSertifikalari::Hazirla();
  // Declared before `relay` and therefore destroyed after it: the relay's log callback writes here
  // for as long as the relay lives.
  testyardim::Olaylar satirlar;
  std::unique_ptr<RelaySunucu> relay;
};

TEST_F(RelayTest, KayitMeydanImzaVeKod) {
  const auto a = yeniAnahtar();
  auto c = kaydol(ajan(a));
  // Fatal on purpose: the lines below index the list and dereference the casts, which holds only
  // for exactly this sequence. The other tests use the same pattern.
  ASSERT_EQ(tipler(c), (std::vector<std::string>{"meydan", "kayit_ok"}));
  auto* meydan = dynamic_cast<protokol::Meydan*>(c[0].mesaj.get());
  EXPECT_FALSE(meydan->Zaman.empty());
  auto* ok = dynamic_cast<protokol::KayitOk*>(c[1].mesaj.get());
  EXPECT_TRUE(protokol::KodGecerli(ok->Kod)) << ok->Kod;
  EXPECT_EQ(ok->TakmaAd, "");

  ASSERT_TRUE(relay->KayitBekle(1, kSinir));
  // This is a record of accepted registrations, not of live agents: the agent's socket is already
  // gone when kaydol returns, and the entry must still be there.
  auto kayitlar = relay->Kayitlar();
  ASSERT_EQ(kayitlar.size(), 1u);
  EXPECT_EQ(kayitlar[0].Pubkey, protokol::PubkeyKodla(a.Genel));
  EXPECT_EQ(kayitlar[0].Kod, ok->Kod);

  // What the relay received, in order, and a log that never holds the whole code.
  auto alinan = relay->Alinanlar();
  ASSERT_EQ(alinan.size(), 2u);
  EXPECT_EQ(alinan[0].Tip, "kayit");
  EXPECT_EQ(alinan[1].Tip, "imza");
  // Requires the acceptance line to have been logged, so the check that no line holds the code
  // cannot pass merely because the log is empty.
  bool kabulSatiri = false;
  for (const auto& s : satirlar.Hepsi()) {
    EXPECT_EQ(s.find(ok->Kod), std::string::npos) << s;
    kabulSatiri |= s.find("msg=\"kayıt kabul edildi\"") != std::string::npos;
  }
  EXPECT_TRUE(kabulSatiri);
}

TEST_F(RelayTest, KodAnahtarBasinaSabitAnahtarDegisinceYeni) {
  const auto a = yeniAnahtar(), b = yeniAnahtar();
  auto ilk = kaydol(ajan(a));
  auto ikinci = kaydol(ajan(a));
  auto baska = kaydol(ajan(b));
  ASSERT_EQ(ilk.back().tip, "kayit_ok");
  ASSERT_EQ(ikinci.back().tip, "kayit_ok");
  ASSERT_EQ(baska.back().tip, "kayit_ok");
  // Dereferences the cast unchecked, so it may be used only after the three assertions above have
  // shown that each list ends in kayit_ok.
  auto kod = [](const std::vector<Cevap>& c) { return dynamic_cast<protokol::KayitOk*>(c.back().mesaj.get())->Kod; };
  EXPECT_EQ(kod(ilk), kod(ikinci));
  EXPECT_NE(kod(ilk), kod(baska));
}

// Key, nonce and time are right and only the host in the signed text differs, so the refusal shows
// that the relay includes its own host in what it verifies.
TEST_F(RelayTest, YanlisHostIcinImzaReddedilir) {
  const auto a = yeniAnahtar();
  auto ayar = ajan(a);
  ayar.imzaHostu = "baska.example";
  auto c = kaydol(ayar);
  ASSERT_EQ(tipler(c), (std::vector<std::string>{"meydan", "kayit_hata"}));
  EXPECT_EQ(dynamic_cast<protokol::KayitHata*>(c[1].mesaj.get())->Neden, "imza");
  EXPECT_TRUE(relay->Kayitlar().empty());
}

// Here the host is right and the key is wrong. The relay gives the same reason, "imza", as for a
// wrong host, so the answer does not tell the two cases apart.
TEST_F(RelayTest, BaskaAnahtarlaImzalananReddedilir) {
  const auto a = yeniAnahtar(), b = yeniAnahtar();
  // Announces a's public key but signs with b's private key.
  protokol::AnahtarCifti karisik{a.Genel, b.Ozel};
  auto ayar = ajan(karisik);
  auto c = kaydol(ayar);
  ASSERT_EQ(tipler(c), (std::vector<std::string>{"meydan", "kayit_hata"}));
  EXPECT_EQ(dynamic_cast<protokol::KayitHata*>(c[1].mesaj.get())->Neden, "imza");
}

// The frame does name the type kayit, but has proto 0 and no key. It is written as raw text, past
// gonder and Paketle, and the relay answers with kayit_hata in place of a challenge.
TEST_F(RelayTest, IlkMesajKayitDegilseGecersiz) {
  auto c = testyardim::Calistir([&]() -> asio::awaitable<std::vector<Cevap>> {
    std::vector<Cevap> cevaplar;
    auto ws = co_await baglanti::WebSocket::Bagla(baglam(), relay->Adres());
    // A failed connection leaves the list empty, which the comparison below reports as a failure.
    if (!ws) co_return cevaplar;
    co_await (*ws)->MetinYaz(baglam(), "{\"tip\":\"kayit\",\"proto\":0}");
    cevaplar.push_back(co_await cevapOku(**ws));
    co_return cevaplar;
  }());
  ASSERT_EQ(tipler(c), std::vector<std::string>{"kayit_hata"});
  EXPECT_EQ(dynamic_cast<protokol::KayitHata*>(c[0].mesaj.get())->Neden, "gecersiz");
}

// Sends one nickname request and notes the answer.
SonraFn takmaAdIste(std::string istenen) {
  // The wish is captured by value because the returned function runs later, inside kaydol, when
  // the parameter of takmaAdIste no longer exists.
  return [istenen](baglanti::WebSocket& ws, std::vector<Cevap>& cevaplar) -> asio::awaitable<void> {
    protokol::TakmaAd t;
    t.TakmaAd = istenen;
    if (co_await gonder(ws, t)) cevaplar.push_back(co_await cevapOku(ws));
  };
}

// Three entries mean meydan, kayit_ok and the answer to the wish; a different count or type gives
// null. The pointer refers into `c` and dangles once `c` is assigned again, so the tests fetch it
// anew after each registration.
protokol::TakmaAdSonuc* takmaAdSonucu(const std::vector<Cevap>& c) {
  return c.size() == 3 ? dynamic_cast<protokol::TakmaAdSonuc*>(c[2].mesaj.get()) : nullptr;
}

TEST_F(RelayTest, TakmaAdKonurSaklanirVeSilinir) {
  const auto a = yeniAnahtar(), b = yeniAnahtar();
  // The relay stores a folded form: lower case, Turkish letters turned into plain ones, spaces
  // removed. "Ağ Şubesi 7" becomes "agsubesi7", and "AGSUBESI7" further down folds to the same
  // name and so collides with it.
  auto c = kaydol(ajan(a, takmaAdIste("Ağ Şubesi 7")));
  auto* s = takmaAdSonucu(c);
  ASSERT_TRUE(s) << testing::PrintToString(tipler(c));
  EXPECT_TRUE(s->Ok);
  EXPECT_EQ(s->TakmaAd, "agsubesi7");

  // Kept for the key: the next registration carries it.
  c = kaydol(ajan(a));
  EXPECT_EQ(dynamic_cast<protokol::KayitOk*>(c.back().mesaj.get())->TakmaAd, "agsubesi7");

  // Taken for another key; an invalid wish keeps what the key had.
  c = kaydol(ajan(b, takmaAdIste("AGSUBESI7")));
  s = takmaAdSonucu(c);
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->Ok);
  EXPECT_EQ(s->Neden, "dolu");
  EXPECT_EQ(s->TakmaAd, "");
  c = kaydol(ajan(a, takmaAdIste("ab c")));
  s = takmaAdSonucu(c);
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->Ok);
  EXPECT_EQ(s->Neden, "gecersiz");
  // A refusal reports the name the key still holds, not the one asked for: "agsubesi7" here, but
  // empty for the other key above, which had none.
  EXPECT_EQ(s->TakmaAd, "agsubesi7");

  // Deleted, and then free for the other key.
  c = kaydol(ajan(a, takmaAdIste("")));
  s = takmaAdSonucu(c);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->Ok);
  EXPECT_EQ(s->TakmaAd, "");
  c = kaydol(ajan(b, takmaAdIste("agsubesi7")));
  s = takmaAdSonucu(c);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->Ok);
  c = kaydol(ajan(a));
  EXPECT_EQ(dynamic_cast<protokol::KayitOk*>(c.back().mesaj.get())->TakmaAd, "");
}

// One refusal the relay is told to give: the reason, an optional address, and whether it replaces
// the challenge or the result.
struct RetDurumu {
  std::string neden;
  std::string url;
  Asama nerede;
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// RetDurumu. The case with an address prints as "guncelle+url_meydan_yerine", the one for "imza"
// as "imza_sonuc_yerine".
void PrintTo(const RetDurumu& d, std::ostream* os) {
  *os << d.neden << (d.url.empty() ? "" : "+url") << (d.nerede == Asama::MeydanYerine ? "_meydan_yerine" : "_sonuc_yerine");
}

class RelayReddi : public RelayTest, public testing::WithParamInterface<RetDurumu> {};

TEST_P(RelayReddi, IstenenNedenleReddeder) {
  const auto& d = GetParam();
  Davranis dav;
  dav.Ne = Aksaklik::Reddet;
  dav.Neden = d.neden;
  dav.URL = d.url;
  dav.Nerede = d.nerede;
  // Must come before kaydol, since it decides how the next connection is treated.
  relay->DavranisKoy(dav);
  const auto a = yeniAnahtar();
  auto c = kaydol(ajan(a));
  // When the refusal replaces the result, the agent has already answered the challenge with a
  // correct signature. Even "imza" is then the set behaviour speaking and not a failed check.
  const std::vector<std::string> beklenen =
      d.nerede == Asama::MeydanYerine ? std::vector<std::string>{"kayit_hata"} : std::vector<std::string>{"meydan", "kayit_hata"};
  ASSERT_EQ(tipler(c), beklenen);
  auto* h = dynamic_cast<protokol::KayitHata*>(c.back().mesaj.get());
  EXPECT_EQ(h->Neden, d.neden);
  EXPECT_EQ(h->URL, d.url);
  EXPECT_TRUE(relay->Kayitlar().empty());
}

// "cakisma" is tried at both stages, and "guncelle" once with an address and once without, where
// the URL must arrive empty.
INSTANTIATE_TEST_SUITE_P(
    Nedenler, RelayReddi,
    testing::Values(RetDurumu{"dolu", "", Asama::MeydanYerine}, RetDurumu{"imza", "", Asama::SonucYerine},
                    RetDurumu{"cakisma", "", Asama::MeydanYerine}, RetDurumu{"cakisma", "", Asama::SonucYerine},
                    RetDurumu{"gecersiz", "", Asama::MeydanYerine}, RetDurumu{"zaten_bagli", "", Asama::SonucYerine},
                    RetDurumu{"guncelle", "https://tervan.example/indir", Asama::MeydanYerine},
                    RetDurumu{"guncelle", "", Asama::SonucYerine}));

TEST_F(RelayTest, AksakliklarCevabinYeriniAlir) {
  struct Durum {
    Aksaklik ne;
    Asama nerede;
    std::vector<std::string> beklenen;
    std::string hataOneki;  // for a failed read
  };
  // BuyukMesaj and BaglantiyiKes never reach the agent as a frame; both show up as a failed read
  // with the same transport prefix. In the result's place the challenge still comes first, so
  // "meydan" precedes the fault.
  const std::vector<Durum> durumlar = {
      {Aksaklik::KayitOkGonder, Asama::MeydanYerine, {"kayit_ok"}, ""},
      {Aksaklik::IkiliCerceve, Asama::MeydanYerine, {"ikili"}, ""},
      {Aksaklik::IkiliCerceve, Asama::SonucYerine, {"meydan", "ikili"}, ""},
      {Aksaklik::BuyukMesaj, Asama::MeydanYerine, {"hata"}, "baglanti: okuma: "},
      {Aksaklik::BaglantiyiKes, Asama::MeydanYerine, {"hata"}, "baglanti: okuma: "},
      {Aksaklik::BaglantiyiKes, Asama::SonucYerine, {"meydan", "hata"}, "baglanti: okuma: "},
  };
  const auto a = yeniAnahtar();
  for (const auto& d : durumlar) {
    Davranis dav;
    dav.Ne = d.ne;
    dav.Nerede = d.nerede;
    // Replaces the behaviour of the previous round, so a single relay can serve the whole table.
    relay->DavranisKoy(dav);
    auto c = kaydol(ajan(a));
    EXPECT_EQ(tipler(c), d.beklenen) << static_cast<int>(d.ne);
    // Checks where the error came from, since a frame that fails to parse would also have the type
    // "hata".
    if (!d.hataOneki.empty() && !c.empty()) {
      EXPECT_TRUE(c.back().ham.starts_with(d.hataOneki)) << c.back().ham;
    }
  }
  // Holds for the KayitOkGonder round too: the agent was sent a kayit_ok there, but without a
  // verified signature the relay records no registration.
  EXPECT_TRUE(relay->Kayitlar().empty());
}

TEST_F(RelayTest, GecikmelerCevaplariErteler) {
  constexpr auto kGecikme = 300ms;
  for (bool meydan : {true, false}) {
    // A fresh value per round, so only one of the two delays is set at a time: first the one
    // before the challenge, then the one before the result.
    Davranis dav;
    (meydan ? dav.MeydanGecikmesi : dav.SonucGecikmesi) = kGecikme;
    relay->DavranisKoy(dav);
    const auto a = yeniAnahtar();
    const auto basla = std::chrono::steady_clock::now();
    auto c = kaydol(ajan(a));
    // Only the lower bound is checked, because a loaded machine may take much longer than the 300
    // ms.
    EXPECT_GE(std::chrono::steady_clock::now() - basla, kGecikme);
    EXPECT_EQ(tipler(c), (std::vector<std::string>{"meydan", "kayit_ok"}));
  }
}

TEST_F(RelayTest, SiralanmisDavranislarSiraylaSonraDuran) {
  Davranis cakisma;
  cakisma.Ne = Aksaklik::Reddet;
  cakisma.Neden = "cakisma";
  Davranis kes;
  kes.Ne = Aksaklik::BaglantiyiKes;
  // Each connection uses up one entry: the first is refused, the second is cut off. From the third
  // on the standing behaviour applies, which no one has changed here, so the agent is accepted.
  // Neither entry sets Nerede, and the expected lists show that the default acts in the
  // challenge's place.
  relay->DavranisSirala({cakisma, kes});
  const auto a = yeniAnahtar();
  EXPECT_EQ(tipler(kaydol(ajan(a))), std::vector<std::string>{"kayit_hata"});
  EXPECT_EQ(tipler(kaydol(ajan(a))), std::vector<std::string>{"hata"});
  EXPECT_EQ(tipler(kaydol(ajan(a))), (std::vector<std::string>{"meydan", "kayit_ok"}));
  EXPECT_EQ(tipler(kaydol(ajan(a))), (std::vector<std::string>{"meydan", "kayit_ok"}));
}

TEST_F(RelayTest, KayitliAjanaCerceveItilirVeGelenlerBeklenir) {
  EXPECT_FALSE(relay->Gonder("{\"tip\":\"kilit_ac\"}"));  // nobody registered yet
  const auto a = yeniAnahtar();
  auto c = kaydol(ajan(a, [this](baglanti::WebSocket& ws, std::vector<Cevap>& cevaplar) -> asio::awaitable<void> {
    EXPECT_TRUE(relay->Gonder("{\"tip\":\"kilit_ac\"}"));
    cevaplar.push_back(co_await cevapOku(ws));
    EXPECT_TRUE(relay->IkiliGonder("ham"));
    cevaplar.push_back(co_await cevapOku(ws));
    protokol::Karar k;
    k.OturumID = "oturum-1";
    k.Onay = true;
    co_await gonder(ws, k);
  }));
  ASSERT_EQ(tipler(c), (std::vector<std::string>{"meydan", "kayit_ok", "kilit_ac", "ikili"}));
  EXPECT_EQ(c[3].ham, "ham");
  // The wait is needed because kaydol returns once the agent has written its frame, which can be
  // before the relay has handled it. A match is removed from the kept frames, so the second call
  // below finds nothing.
  auto karar = relay->AlinanBekle("karar", kSinir);
  ASSERT_TRUE(karar);
  EXPECT_NE(karar->Ham.find("oturum-1"), std::string::npos);
  EXPECT_FALSE(relay->AlinanBekle("karar", 10ms));  // taken once
}

// The operator's desk: an agent found by code, nickname or connection gets
// requests, commands and closes in the order sent; its decisions, results and
// closes come back as events, to queues and to callbacks; its comings and
// goings are events too.
// GCC 12 at -O1 and above inlines Asio's recycling frame allocator into the
// coroutine below and then reports its operator delete as mismatched with the
// operator new it cannot see through (GCC bug 109224, a false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
TEST_F(RelayTest, OperatorMasasiAjanlaKonusur) {
  using gelistirme::AjanSecimi;
  using gelistirme::OlayTuru;
  auto& masa = relay->Operator();
  // Opened, like the subscription below, before an agent connects; otherwise the arrival event
  // would be missed.
  auto kuyruk = masa.KuyrukAc();
  std::vector<std::string> geriCagri;  // on the relay's io thread; read after the agent ended
  std::mutex geriKilit;
  auto abonelik = masa.Abone([&](const gelistirme::OlayPtr& o) {
    std::lock_guard k(geriKilit);
    geriCagri.push_back(std::string(gelistirme::OlayTuruAdi(o->Tur)));
  });

  protokol::Istek bozuk;  // breaks its own rules: never sent
  EXPECT_FALSE(masa.IstekGonder(AjanSecimi::Kodla("123456"), bozuk));
  // Now the request obeys the rules, so the error that follows can only be about the agent that is
  // not there.
  bozuk.Metin = "x";
  bozuk.Komutlar = std::vector<std::string>{"sistem_bilgisi"};
  bozuk.ZamanAsimiSn = 10;
  auto yok = masa.IstekGonder(AjanSecimi::Kodla("123456"), bozuk);
  ASSERT_FALSE(yok);
  EXPECT_EQ(yok.error().Metin(), "bu kodla bağlı ajan yok: 123456");

  const auto a = yeniAnahtar();
  std::string oturum;
  auto c = kaydol(ajan(a, [&](baglanti::WebSocket& ws, std::vector<Cevap>& cevaplar) -> asio::awaitable<void> {
    protokol::TakmaAd t;
    t.TakmaAd = "Masa Bir";
    co_await gonder(ws, t);
    cevaplar.push_back(co_await cevapOku(ws));  // takma_ad_sonuc
    // Works at this point because the relay's answer to the nickname wish has already been read.
    // The name is looked up in its folded form, "masabir" for "Masa Bir".
    auto bulunan = masa.AjanBul(AjanSecimi::TakmaAdla("masabir"));
    // ASSERT macros contain a plain return, which a coroutine does not allow, so a fatal check is
    // written as an expectation followed by co_return.
    EXPECT_TRUE(bulunan);
    if (!bulunan) co_return;

    protokol::Istek istek;
    istek.Metin = "Merhaba";
    istek.Komutlar = std::vector<std::string>{"sistem_bilgisi"};
    istek.ZamanAsimiSn = 30;
    // The three sends address the same agent in three ways: by code, by nickname and by "#" with
    // the connection number.
    auto id = masa.IstekGonder(AjanSecimi::Kodla(bulunan->Kod), istek);
    EXPECT_TRUE(id) << id.error().Metin();
    oturum = id.value_or("");
    protokol::Komut komut;
    komut.OturumID = oturum;
    komut.Komut = "sistem_bilgisi";
    auto kid = masa.KomutGonder(AjanSecimi::TakmaAdla("masabir"), komut);
    EXPECT_TRUE(kid);
    protokol::Kapat kapat;
    kapat.OturumID = oturum;
    kapat.Neden = "tamam";
    EXPECT_TRUE(masa.KapatGonder(AjanSecimi::Metinden("#" + std::to_string(bulunan->Baglanti)), kapat));
    // Read only after all three were sent, so the type list checked below also proves that they
    // arrive in the order of sending.
    for (int i = 0; i < 3; ++i) cevaplar.push_back(co_await cevapOku(ws));

    protokol::Karar karar;
    karar.OturumID = oturum;
    karar.Onay = true;
    co_await gonder(ws, karar);
    protokol::Sonuc sonuc;
    sonuc.OturumID = oturum;
    sonuc.KomutID = kid.value_or("k");
    sonuc.Ok = true;
    sonuc.Ozet = "tamam";
    co_await gonder(ws, sonuc);
    protokol::Kapat kes;
    kes.OturumID = oturum;
    kes.Neden = "kullanici";
    co_await gonder(ws, kes);
    // Kept until the relay has seen them all.
    EXPECT_TRUE(kuyruk->Bekle(kSinir, gelistirme::OturumdanOlan(OlayTuru::Kapat, oturum)));
  }));
  ASSERT_EQ(tipler(c), (std::vector<std::string>{"meydan", "kayit_ok", "takma_ad_sonuc", "istek", "komut", "kapat"}));
  auto* istek = dynamic_cast<protokol::Istek*>(c[3].mesaj.get());
  EXPECT_EQ(istek->OturumID, oturum);
  EXPECT_EQ(oturum.size(), 16u);
  EXPECT_EQ(dynamic_cast<protokol::Komut*>(c[4].mesaj.get())->KomutID.size(), 16u);
  EXPECT_EQ(dynamic_cast<protokol::Kapat*>(c[5].mesaj.get())->Neden, "tamam");

  // Bekle takes the first event that matches and leaves the others queued. That is why the arrival
  // can still be fetched here, although the later kapat event was already taken inside the agent's
  // coroutine.
  auto baglandi = kuyruk->Bekle(kSinir, gelistirme::TuruOlan(OlayTuru::AjanBaglandi));
  ASSERT_TRUE(baglandi);
  EXPECT_EQ(baglandi->Ajan.ParmakIzi, protokol::ParmakIzi(protokol::PubkeyKodla(a.Genel)));
  EXPECT_EQ(baglandi->Ajan.Ad, "test-makinesi");
  auto ad = kuyruk->Bekle(kSinir, gelistirme::TuruOlan(OlayTuru::TakmaAdDegisti));
  ASSERT_TRUE(ad);
  EXPECT_EQ(ad->Ajan.TakmaAd, "masabir");
  auto karar = kuyruk->Bekle(kSinir, gelistirme::TuruOlan(OlayTuru::Karar));
  ASSERT_TRUE(karar && karar->KararMi());
  EXPECT_TRUE(karar->KararMi()->Onay);
  EXPECT_EQ(karar->OturumID(), oturum);
  // The event carries the agent's details including the nickname, although that was set only after
  // the registration.
  EXPECT_EQ(karar->Ajan.TakmaAd, "masabir");
  auto sonuc = kuyruk->Bekle(kSinir, gelistirme::TuruOlan(OlayTuru::Sonuc));
  ASSERT_TRUE(sonuc && sonuc->SonucMu());
  EXPECT_NE(sonuc->Ham.find("\"ozet\":\"tamam\""), std::string::npos) << sonuc->Ham;
  EXPECT_LT(karar->Sira, sonuc->Sira);
  auto ayrildi = kuyruk->Bekle(kSinir, gelistirme::TuruOlan(OlayTuru::AjanAyrildi));
  ASSERT_TRUE(ayrildi);
  EXPECT_EQ(ayrildi->Ajan.Baglanti, baglandi->Ajan.Baglanti);
  // Six events were raised and six were taken: kapat in the coroutine, and the arrival, nickname,
  // decision, result and departure here. The callback list at the end must name the same six.
  EXPECT_FALSE(kuyruk->Al());
  EXPECT_TRUE(masa.Ajanlar().empty());
  // The nickname still belongs to the key, but the desk finds only connected agents.
  EXPECT_FALSE(masa.KapatGonder(AjanSecimi::TakmaAdla("masabir"), {}));

  // The callback holds references to geriCagri and geriKilit, so the subscription must not outlive
  // them. The lock is still taken for the comparison because the entries were written on another
  // thread.
  abonelik.Birak();
  std::lock_guard k(geriKilit);
  EXPECT_EQ(geriCagri, (std::vector<std::string>{"ajan_baglandi", "takma_ad_degisti", "karar", "sonuc", "kapat",
                                                 "ajan_ayrildi"}));
}
#pragma GCC diagnostic pop

TEST(AjanSecimi, MetindenBaglantiKodVeTakmaAd) {
  using gelistirme::AjanSecimi;
  EXPECT_EQ(AjanSecimi::Metinden("#12").Ne, AjanSecimi::Tur::Baglanti);
  EXPECT_EQ(AjanSecimi::Metinden("#12").Baglanti, 12u);
  // Six digits count as a code even when typed with a space between them, and the space is dropped
  // from the value.
  EXPECT_EQ(AjanSecimi::Metinden("123 456").Ne, AjanSecimi::Tur::Kod);
  EXPECT_EQ(AjanSecimi::Metinden("123 456").Deger, "123456");
  EXPECT_EQ(AjanSecimi::Metinden("123456").Deger, "123456");
  // What is neither "#" with a number nor a six-digit code falls back to a nickname, so seven
  // digits or a lone "#" are no error here; they simply match no agent later.
  EXPECT_EQ(AjanSecimi::Metinden("1234567").Ne, AjanSecimi::Tur::TakmaAd);
  EXPECT_EQ(AjanSecimi::Metinden("#").Ne, AjanSecimi::Tur::TakmaAd);
  EXPECT_EQ(AjanSecimi::Metinden("destek7").Deger, "destek7");
}

// The terminal's operator lines: what a person typing them gets back.
TEST_F(RelayTest, OperatorSatirlari) {
  auto& masa = relay->Operator();
  struct Durum {
    const char* satir;
    const char* cevap;  // printed text, or the error's text after "hata: "
  };
  // No agent is connected yet, so the table also fixes the order of checks: a duration that is not
  // a number, or parameters such as [1] that are JSON but not an object, are reported before the
  // missing agent is.
  const std::vector<Durum> durumlar = {
      {"", ""},
      {"ajanlar", "bağlı ajan yok\n"},
      {"istek #5 30 sistem_bilgisi Merhaba", "hata: bağlı ajan yok: #5"},
      {"istek 123456 otuz sistem_bilgisi Merhaba", "hata: süre sayı olmalı: otuz"},
      {"komut destek7 o1 sistem_bilgisi [1]", "hata: parametreler bir JSON nesnesi olmalı"},
      {"kapat destek7 o1", "hata: bu takma adla bağlı ajan yok: destek7"},
      {"sil #1", "hata: komutlar: ajanlar | istek AJAN SURE KOMUT[,KOMUT] METIN | komut AJAN OTURUM KOMUT [JSON] | "
                 "kapat AJAN OTURUM [NEDEN]  (AJAN: #N, kod ya da takma ad)"},
  };
  for (const auto& d : durumlar) {
    auto c = gelistirme::OperatorSatiri(masa, d.satir);
    // Folds success and error into one string; the "hata: " prefix keeps an error from passing as
    // printed text.
    EXPECT_EQ(c ? *c : "hata: " + c.error().Metin(), d.cevap) << d.satir;
  }

  const auto a = yeniAnahtar();
  std::vector<std::string> cevaplar;
  auto kuyruk = masa.KuyrukAc();
  kaydol(ajan(a, [&](baglanti::WebSocket& ws, std::vector<Cevap>& gelen) -> asio::awaitable<void> {
    const std::string no = "#" + std::to_string(masa.Ajanlar().at(0).Baglanti);
    // The request text is the rest of the line, spaces included. The id "o1" is not the one the
    // relay gave the request, yet the command and the close are sent: the desk does not check
    // typed session ids against its own requests.
    for (const std::string& satir : {"istek " + no + " 30 sistem_bilgisi,ag_tani Merhaba dünya",
                                    "komut " + no + " o1 ag_tani {\"hedef\":\"example.com\",\"port\":443}",
                                    "kapat " + no + " o1"}) {
      auto c = gelistirme::OperatorSatiri(masa, satir);
      cevaplar.push_back(c ? *c : c.error().Metin());
      // One frame is read per line typed. The frames go into kaydol's list, which is not used
      // afterwards; what the operator would see is gathered in `cevaplar`.
      gelen.push_back(co_await cevapOku(ws));
    }
    protokol::Karar k;
    k.OturumID = "o1";
    k.Onay = false;
    k.Neden = "kullanici";
    co_await gonder(ws, k);
    // Blocks the agent's side only; the relay raises the event on its own thread. Waiting here
    // also keeps the connection open until the frame has been handled.
    auto olay = kuyruk->Bekle(kSinir, gelistirme::TuruOlan(gelistirme::OlayTuru::Karar));
    EXPECT_TRUE(olay);
    if (olay)
      cevaplar.push_back(gelistirme::OlayMetni(*olay));
    // A screenshot is told by its size, never its payload.
    protokol::Sonuc r;
    r.OturumID = "o1";
    r.KomutID = "k1";
    r.Ok = true;
    r.EkranNo = 1;
    r.EkranSayisi = 1;
    r.VeriB64 = std::string(400'000, 'A');
    r.Alanlar = protokol::json::Nesne{{"genislik", 10}, {"yukseklik", 10}};
    co_await gonder(ws, r);
    olay = kuyruk->Bekle(kSinir, gelistirme::TuruOlan(gelistirme::OlayTuru::Sonuc));
    EXPECT_TRUE(olay);
    if (olay)
      cevaplar.push_back(gelistirme::OlayMetni(*olay));
  }));
  // Three replies to typed lines and two event texts. A wait that timed out would leave fewer, and
  // the indexing below relies on five.
  ASSERT_EQ(cevaplar.size(), 5u);
  EXPECT_EQ(cevaplar[0].rfind("istek gönderildi oturum=", 0), 0u) << cevaplar[0];
  EXPECT_EQ(cevaplar[1].rfind("komut gönderildi komut_id=", 0), 0u) << cevaplar[1];
  EXPECT_EQ(cevaplar[2], "kapat gönderildi\n");
  EXPECT_NE(cevaplar[3].find("] karar #"), std::string::npos) << cevaplar[3];
  EXPECT_NE(cevaplar[3].find(" oturum=o1 onay=false neden=kullanici bayt="), std::string::npos) << cevaplar[3];
  // The size is that of the whole frame: 400,000 characters of payload plus the other fields,
  // hence a 4 followed by five digits. alan=2 counts genislik and yukseklik.
  EXPECT_TRUE(std::regex_match(
      cevaplar[4], std::regex(R"(\[[0-9]+\] sonuc #[0-9]+ oturum=o1 komut_id=k1 ok=true ekran=1/1 alan=2 bayt=4[0-9]{5}\n)")))
      << cevaplar[4];
  for (const auto& c : cevaplar) EXPECT_LE(c.size(), 300u);
}

// The certificate made for --sertifika-uret, trusted the way the tool tells
// the user to: SSL_CERT_FILE naming it.
TEST(RelaySertifikasi, KendindenImzaliSertifikayaGuvenilebilir) {
  const auto& sert = testyardim::TestSertifikalari::Hazirla();
  auto dosyalar = gelistirme::KendindenImzaliUret(sert.Dizin / "relay-kendi", "relay.localhost");
  ASSERT_TRUE(dosyalar) << dosyalar.error().Metin();
  // No host is given, while the agent signs for localhost, the host in `adres`; the registration
  // accepted below depends on the relay expecting that name by default.
  auto relay = testyardim::GelistirmeRelayBaslat({.Sertifika = &*dosyalar});
  ASSERT_TRUE(relay);
  const auto a = yeniAnahtar();
  const std::string adres = "wss://localhost:" + std::to_string((*relay)->Port()) + "/uzak/ws";

  // Not trusted by the test CA alone.
  EXPECT_EQ(tipler(kaydol({adres, &a, "", nullptr})), std::vector<std::string>{"hata"});
  ::setenv("SSL_CERT_FILE", dosyalar->Sertifika.c_str(), 1);
  // Relay, address and key are the same as in the failed attempt, so only the trust file makes the
  // difference. The variable belongs to the whole process and is set back right after the call,
  // before the checks, because other tests connect with the test CA.
  auto c = kaydol({adres, &a, "", nullptr});
  ::setenv("SSL_CERT_FILE", sert.Ca.c_str(), 1);
  EXPECT_EQ(tipler(c), (std::vector<std::string>{"meydan", "kayit_ok"}));
  // Unless a test asks for them, frames are not kept once handled.
  EXPECT_TRUE((*relay)->Alinanlar().empty());
  // The signature frame did arrive, since the registration was accepted, so an empty answer
  // without waiting means it was not kept.
  EXPECT_FALSE((*relay)->AlinanBekle("imza", std::chrono::milliseconds(0)));
}

}  // namespace
