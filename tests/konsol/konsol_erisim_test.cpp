// The console's door: where the key may come from, how it is compared, and
// what every path under /konsol answers with and without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gelistirme_relay/konsol/konsol_erisim.h"
#include "gelistirme_relay/konsol/konsol_sunucu.h"

namespace {

using gelistirme::AnahtarYeri;
using gelistirme::HttpIstegi;
using gelistirme::KonsolErisim;
using gelistirme::Yetki;

// 64 characters, the length Yeni() gives, and all of them the same, so a key one shorter or longer
// still matches in every shared position and only its length can tell it apart.
const std::string kAnahtar(64, 'a');
const std::string kCerez = "__Host-konsol-0a1b2c3d";

// Headers come as a list of pairs, so that a case can give one name twice, as the one with two
// Cookie headers does. The names are written in lower case throughout.
HttpIstegi istek(std::string hedef, std::vector<std::pair<std::string, std::string>> basliklar = {},
                 bool yukseltme = false) {
  HttpIstegi i;
  i.Yontem = "GET";
  i.Hedef = std::move(hedef);
  for (auto& [ad, deger] : basliklar) i.Basliklar.emplace(ad, deger);
  // The upgrade is a flag of its own: no Upgrade or Connection header is added for it.
  i.Yukseltme = yukseltme;
  return i;
}

TEST(KonsolErisim, YeniAnahtarlar64HexVeHerSeferindeBaska) {
  auto a = KonsolErisim::Yeni();
  auto b = KonsolErisim::Yeni();
  // Yeni() may come back empty, and both results are dereferenced below, so the test stops here if
  // either did.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Anahtar().size(), 64u);
  // Upper-case hex digits would fail this too.
  EXPECT_EQ(a->Anahtar().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a->Anahtar(), b->Anahtar());
  // Each relay its own cookie, one that browsers bind to https and the whole host.
  EXPECT_TRUE(a->CerezAdi().starts_with("__Host-konsol-")) << a->CerezAdi();
  // The prefix has 14 characters and the relay's own part 8, as in kCerez: 22 in all.
  EXPECT_EQ(a->CerezAdi().size(), std::string("__Host-konsol-").size() + 8);
  EXPECT_NE(a->CerezAdi(), b->CerezAdi());
}

// Yok means that no key was presented, Yanlis that one was and did not match. An empty "anahtar="
// counts as presented, so it is Yanlis. The name must match whole, in the address and in the
// cookie alike, and once the address holds a key the cookie is not consulted, even if the cookie's
// is right.
TEST(KonsolErisim, AnahtarinYeriVeDogrulugu) {
  const KonsolErisim e(kAnahtar, kCerez);
  // As long as the real key, so only its content can get it refused.
  const std::string yanlis(64, 'b');
  struct Durum {
    const char* ad;
    HttpIstegi istek;
    Yetki yetki;
    AnahtarYeri yer;
  };
  const std::vector<Durum> durumlar = {
      {"hiçbiri", istek("/konsol/"), Yetki::Yok, AnahtarYeri::Yok},
      {"adreste", istek("/konsol/?anahtar=" + kAnahtar), Yetki::Var, AnahtarYeri::Adres},
      {"adreste başka parametreyle", istek("/konsol/?x=1&anahtar=" + kAnahtar + "&y"), Yetki::Var, AnahtarYeri::Adres},
      {"adreste yanlış", istek("/konsol/?anahtar=" + yanlis), Yetki::Yanlis, AnahtarYeri::Adres},
      {"adreste boş", istek("/konsol/?anahtar="), Yetki::Yanlis, AnahtarYeri::Adres},
      {"adreste eksik", istek("/konsol/?anahtar=" + kAnahtar.substr(1)), Yetki::Yanlis, AnahtarYeri::Adres},
      {"adreste fazla", istek("/konsol/?anahtar=" + kAnahtar + "a"), Yetki::Yanlis, AnahtarYeri::Adres},
      {"adı benzeyen parametre", istek("/konsol/?anahtarx=" + kAnahtar), Yetki::Yok, AnahtarYeri::Yok},
      {"çerezde", istek("/konsol/", {{"cookie", kCerez + "=" + kAnahtar}}), Yetki::Var, AnahtarYeri::Cerez},
      {"başka çerezler arasında", istek("/konsol/", {{"cookie", "a=1; " + kCerez + "=" + kAnahtar + "; b=2"}}),
       Yetki::Var, AnahtarYeri::Cerez},
      {"ikinci Cookie başlığında", istek("/konsol/", {{"cookie", "a=1"}, {"cookie", kCerez + "=" + kAnahtar}}),
       Yetki::Var, AnahtarYeri::Cerez},
      {"çerezde yanlış", istek("/konsol/", {{"cookie", kCerez + "=" + yanlis}}), Yetki::Yanlis,
       AnahtarYeri::Cerez},
      {"adı benzeyen çerez", istek("/konsol/", {{"cookie", "x" + kCerez + "=" + kAnahtar}}), Yetki::Yok,
       AnahtarYeri::Yok},
      {"adresteki yanlış çerezdekinden önce gelir",
       istek("/konsol/?anahtar=" + yanlis, {{"cookie", kCerez + "=" + kAnahtar}}), Yetki::Yanlis,
       AnahtarYeri::Adres},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Set anew for each case, so that a place reported for the case before cannot satisfy this
    // one.
    AnahtarYeri yer = AnahtarYeri::Yok;
    EXPECT_EQ(e.Denetle(d.istek, &yer), d.yetki);
    EXPECT_EQ(yer, d.yer);
  }
}

TEST(KonsolErisim, CanliKanalYalnizKendiKokenimizden) {
  const KonsolErisim e(kAnahtar, kCerez);
  const std::pair<std::string, std::string> cerez{"cookie", kCerez + "=" + kAnahtar};
  const std::pair<std::string, std::string> host{"host", "127.0.0.1:8443"};
  EXPECT_EQ(e.CanliDenetle(istek("/konsol/canli", {cerez, host, {"origin", "https://127.0.0.1:8443"}})), Yetki::Var);
  // Browsers send Origin when they open a WebSocket; a client that sends none is admitted on the
  // key alone.
  EXPECT_EQ(e.CanliDenetle(istek("/konsol/canli", {cerez, host})), Yetki::Var);
  EXPECT_EQ(e.CanliDenetle(istek("/konsol/canli", {cerez, host, {"origin", "https://kotu.example"}})), Yetki::Yanlis);
  // Same host and port, but http: the scheme counts too.
  EXPECT_EQ(e.CanliDenetle(istek("/konsol/canli", {cerez, host, {"origin", "http://127.0.0.1:8443"}})), Yetki::Yanlis);
  // Without a Host header there is nothing the origin could equal, so it is refused although the
  // key is right.
  EXPECT_EQ(e.CanliDenetle(istek("/konsol/canli", {cerez, {"origin", "https://127.0.0.1:8443"}})), Yetki::Yanlis);
  EXPECT_EQ(e.CanliDenetle(istek("/konsol/canli", {host, {"origin", "https://127.0.0.1:8443"}})), Yetki::Yok);
}

// Works on a copy, so the request in a case table stays as it was. The default name is among those
// the path test allows.
HttpIstegi hostla(HttpIstegi i, std::string host = "127.0.0.1:8443") {
  i.Basliklar.emplace("host", std::move(host));
  return i;
}

TEST(KonsolSunucu, YollarVeCevaplari) {
  gelistirme::KonsolSunucu konsol(KonsolErisim(kAnahtar, kCerez), nullptr);
  konsol.HostlarKoy(gelistirme::KonsolSunucu::Hostlar("127.0.0.1", "localhost", 8443));
  const std::pair<std::string, std::string> cerez{"cookie", kCerez + "=" + kAnahtar};
  struct Durum {
    HttpIstegi istek;
    int durum;  // 0: not the console's; -1: upgraded to the live channel
  };
  // Without the key every path under /konsol gets 401, whether it exists or not, so the answer
  // does not tell which paths are there; with the key an unknown one gets 404. "/konsolx" shows
  // that the prefix ends at a path boundary. The live channel asked for without an upgrade is a
  // 400.
  const std::vector<Durum> durumlar = {
      {istek("/uzak/ws", {}, true), 0},
      {istek("/"), 0},
      {istek("/konsolx"), 0},
      {istek("/konsol"), 401},
      {istek("/konsol/"), 401},
      {istek("/konsol/konsol.js"), 401},
      {istek("/konsol/yok"), 401},
      {istek("/konsol/canli", {}, true), 401},
      {istek("/konsol/?anahtar=" + kAnahtar), 303},
      {istek("/konsol/", {cerez}), 200},
      {istek("/konsol", {cerez}), 200},
      {istek("/konsol/index.html", {cerez}), 200},
      {istek("/konsol/konsol.js", {cerez}), 200},
      {istek("/konsol/konsol.css", {cerez}), 200},
      {istek("/konsol/yok", {cerez}), 404},
      {istek("/konsol/../relay.key", {cerez}), 404},
      {istek("/konsol/canli", {cerez}), 400},
      {istek("/konsol/canli", {cerez}, true), -1},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.istek.Hedef);
    // An allowed Host is added to each request, or the 403 for unknown names would hide the status
    // under test.
    auto y = konsol.Yonlendir(hostla(d.istek));
    // Neither an answer nor an upgrade: the request is left for others to handle.
    if (d.durum == 0) {
      EXPECT_FALSE(y.Cevap);
      EXPECT_FALSE(y.Baska);
    } else if (d.durum == -1) {
      EXPECT_FALSE(y.Cevap);
      EXPECT_TRUE(y.Baska);
    } else {
      ASSERT_TRUE(y.Cevap);
      EXPECT_EQ(static_cast<int>(y.Cevap->Durum), d.durum);
      EXPECT_FALSE(y.Baska);
      if (d.durum >= 400) {
        // Error bodies hold no markup, so nothing in them can be read as a tag.
        EXPECT_EQ(y.Cevap->Govde.find('<'), std::string::npos);
      }
    }
  }
}

// Only under the names the relay serves, whatever the key: the name a
// rebinding page would use gets nothing. The cookie moves to the whole host.
TEST(KonsolSunucu, YalnizSundugumuzAdlarla) {
  gelistirme::KonsolSunucu konsol(KonsolErisim(kAnahtar, kCerez), nullptr);
  const std::pair<std::string, std::string> cerez{"cookie", kCerez + "=" + kAnahtar};
  EXPECT_EQ(konsol.Yonlendir(hostla(istek("/konsol/", {cerez}))).Cevap->Durum, 403u);  // no names set yet
  konsol.HostlarKoy(gelistirme::KonsolSunucu::Hostlar("127.0.0.1", "relay.test", 8443));
  const std::vector<std::pair<std::string, unsigned>> durumlar = {
      {"127.0.0.1:8443", 200}, {"LOCALHOST:8443", 200}, {"[::1]:8443", 200},    {"relay.test:8443", 200},
      {"127.0.0.1:8444", 403}, {"127.0.0.1", 403},      {"kotu.example", 403}, {"kotu.example:8443", 403},
      {"", 403},
  };
  for (const auto& [host, durum] : durumlar) {
    SCOPED_TRACE(host);
    auto y = konsol.Yonlendir(hostla(istek("/konsol/", {cerez}), host));
    ASSERT_TRUE(y.Cevap);
    EXPECT_EQ(y.Cevap->Durum, durum);
  }
  auto yonlendirme = konsol.Yonlendir(hostla(istek("/konsol/?anahtar=" + kAnahtar)));
  ASSERT_TRUE(yonlendirme.Cevap);
  // Stays empty if the redirect sets no cookie, and the comparison below then fails.
  std::string cerezBasligi;
  for (const auto& [ad, deger] : yonlendirme.Cevap->Basliklar)
    if (ad == "Set-Cookie") cerezBasligi = deger;
  // Browsers accept a "__Host-" name only with Secure, Path=/ and no Domain, so dropping Secure or
  // narrowing the path would lose the cookie and with it the login. The whole string is compared,
  // so the order of the attributes counts too.
  EXPECT_EQ(cerezBasligi, kCerez + "=" + kAnahtar + "; Path=/; Secure; HttpOnly; SameSite=Strict");
  // Agents' paths are not the console's business.
  EXPECT_FALSE(konsol.Yonlendir(hostla(istek("/uzak/ws", {}, true), "kotu.example")).Cevap);
}

TEST(KonsolSunucu, SayfaKendiDosyalariDisindaBirSeyYukleyemez) {
  gelistirme::KonsolSunucu konsol(KonsolErisim(kAnahtar, kCerez), nullptr);
  // Given by hand here, in the form Hostlar() returns: name and port together.
  konsol.HostlarKoy({"127.0.0.1:8443"});
  auto y = konsol.Yonlendir(hostla(istek("/konsol/", {{"cookie", kCerez + "=" + kAnahtar}})));
  ASSERT_TRUE(y.Cevap);
  std::string politika;
  for (const auto& [ad, deger] : y.Cevap->Basliklar)
    if (ad == "Content-Security-Policy") politika = deger;
  EXPECT_NE(politika.find("default-src 'none'"), std::string::npos);
  // The semicolon belongs to the check: it shows that 'self' is the last source listed for
  // scripts.
  EXPECT_NE(politika.find("script-src 'self';"), std::string::npos);
  EXPECT_EQ(politika.find("unsafe-inline"), std::string::npos);
  // The script's path is absolute because the page is served at both /konsol and /konsol/, and a
  // relative one would resolve differently at each.
  EXPECT_NE(y.Cevap->Govde.find("<script src=\"/konsol/konsol.js\""), std::string::npos);
}

}  // namespace

// The names the console answers to: the port as browsers send it (none on
// 443), and on every address the machine's own addresses.
TEST(KonsolSunucu, HostListesi) {
  using K = gelistirme::KonsolSunucu;
  // Passed in as the interface addresses, so the expected lists do not depend on the machine
  // running the test.
  const std::vector<std::string> arayuzler = {"192.0.2.7", "2001:db8::5", "127.0.0.1"};
  struct Durum {
    std::string adres, host;
    std::uint16_t port;
    std::vector<std::string> var, yok;
  } durumlar[] = {
      {"127.0.0.1", "relay.test", 8443, {"127.0.0.1:8443", "localhost:8443", "[::1]:8443", "relay.test:8443"},
       {"127.0.0.1", "relay.test", "192.0.2.7:8443"}},
      {"127.0.0.1", "relay.test", 443, {"127.0.0.1", "127.0.0.1:443", "localhost", "relay.test", "relay.test:443"}, {}},
      {"0.0.0.0", "relay.test", 8443, {"192.0.2.7:8443", "[2001:db8::5]:8443", "127.0.0.1:8443", "relay.test:8443"},
       {"192.0.2.7"}},
      {"::", "Relay.Test", 443, {"192.0.2.7", "[2001:db8::5]", "relay.test"}, {}},
      {"192.0.2.7", "relay.test", 8443, {"192.0.2.7:8443", "relay.test:8443"}, {"[2001:db8::5]:8443", "127.0.0.1:8443"}},
  };
  for (const auto& d : durumlar) {
    const auto hostlar = K::Hostlar(d.adres, d.host, d.port, arayuzler);
    // Only the names in var and yok are looked up; any further entry in the list goes unnoticed.
    for (const auto& h : d.var) EXPECT_NE(std::find(hostlar.begin(), hostlar.end(), h), hostlar.end()) << d.adres << " " << h;
    for (const auto& h : d.yok) EXPECT_EQ(std::find(hostlar.begin(), hostlar.end(), h), hostlar.end()) << d.adres << " " << h;
  }
  // The machine's own addresses are found (loopback at least).
  const auto bizim = K::ArayuzAdresleri();
  EXPECT_NE(std::find(bizim.begin(), bizim.end(), "127.0.0.1"), bizim.end());
}
