/*
 * Runs the web_erisim_tani command through the executor against local test servers and checks the
 * reason, the flags and the summary it reports. The helper `web` builds the parameters, runs the
 * command and checks the shape of its one result; the tests then read single fields from it. The
 * servers differ in certificate, status, Date header and behaviour, so that each table row stops
 * the diagnosis at a chosen point. Other tests cover the exact request bytes, time limits, odd
 * association files and cancellation, with open descriptors counted to catch leaks.
 */
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include <gtest/gtest.h>

#include "ag_ortami.h"
#include "komut/yurutucu.h"
#include "komut_yardim.h"
#include "ortak/gecici_dizin.h"
#include "web_sertifikalari.h"
#include "web_sunucusu.h"

namespace {

using namespace komuttest;
using testler::GeciciDizin;
using boost::asio::ip::make_address;
using Saat = std::chrono::steady_clock;
using std::chrono::seconds;

constexpr seconds kIkiGun{2 * 86400};

// An absent port or path is left out of the parameters altogether, so the command's own default
// applies. The port goes in as a double, the form of a JSON number.
protokol::Sonuc web(const std::string& hedef, std::optional<int> port, std::optional<std::string> yol = std::nullopt,
                    temel::BaglamPtr baglam = temel::Baglam::Kok()) {
  protokol::json::Nesne p{{"hedef", hedef}};
  if (port) p["port"] = static_cast<double>(*port);
  if (yol) p["yol"] = *yol;
  auto s = Yurut(komut::YeniYurutucu(false), KomutYap("web_erisim_tani", p), std::move(baglam));
  EXPECT_EQ(s.size(), 1u);
  // at() throws on an empty list, so a missing result fails the test instead of reading out of
  // bounds. The reference points into the local vector, and the return copies the result out.
  const auto& r = s.at(0);
  EXPECT_TRUE(r.Ok);
  // A diagnosis that ends early still has to carry all ten fields, with zero or false for the
  // steps it did not reach.
  EXPECT_EQ(r.Alanlar.size(), 10u);
  return r;
}

// Every web test runs with a home whose association file names Firefox.
class WebAdAlani : public ::testing::Test {
 protected:
  // Runs before each test, so a test that replaces the file or moves HOME does not affect the next
  // one.
  void SetUp() override {
    ev_.Yaz(".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=firefox.desktop;\n");
    ::setenv("HOME", ev_.Yol().c_str(), 1);
  }
  GeciciDizin ev_;
};

struct WebDurumu {
  const char* ad;
  // A pointer to member, so that a row names its certificate without needing the object. The same
  // pointer is compared further down to choose the expected day count.
  const gelistirme::PemDosyalari WebSertifikalari::*sertifika;
  Davranis tur;
  int durum;
  // The amount by which the server's Date runs ahead of the clock; nullopt stands for a reply
  // without a date.
  std::optional<seconds> tarih;
  std::string hedef;
  std::string neden;
  bool gecerli;
};

// The rows fix which finding wins when several apply. Status 502 or 503 comes before a bad
// certificate, and a clock two days off comes before certificate faults, including expiry. A
// difference of 86400 seconds is still tolerated, and without a date the certificate's own fault
// is named.
TEST_F(WebAdAlani, SonucTablosununSatirlari) {
  AD_ALANINDA(AgAyari());
  const auto& s = WebSertifikalari::Hazirla();
  const seconds sifir{0};
  const std::vector<WebDurumu> durumlar = {
      {"200", &WebSertifikalari::Site, Davranis::Yanit, 200, sifir, "site.test", "erisilebilir", true},
      {"404", &WebSertifikalari::Site, Davranis::Yanit, 404, sifir, "site.test", "erisilebilir", true},
      {"401", &WebSertifikalari::Site, Davranis::Yanit, 401, sifir, "site.test", "yetki_gerekli", true},
      {"403", &WebSertifikalari::Site, Davranis::Yanit, 403, sifir, "site.test", "yetki_gerekli", true},
      {"503", &WebSertifikalari::Site, Davranis::Yanit, 503, sifir, "site.test", "sunucu_bakim", true},
      {"502", &WebSertifikalari::Site, Davranis::Yanit, 502, sifir, "site.test", "sunucu_hatasi", true},
      {"503 kötü sertifika", &WebSertifikalari::KendindenImzali, Davranis::Yanit, 503, sifir, "site.test",
       "sunucu_bakim", false},
      {"502 kötü sertifika", &WebSertifikalari::KendindenImzali, Davranis::Yanit, 502, sifir, "site.test",
       "sunucu_hatasi", false},
      {"yanıtsız", &WebSertifikalari::Site, Davranis::CevapsizKapat, 0, sifir, "site.test", "bilinmiyor", true},
      {"kendinden imzalı", &WebSertifikalari::KendindenImzali, Davranis::Yanit, 200, sifir, "site.test",
       "sertifika_gecersiz", false},
      {"başka ad", &WebSertifikalari::BaskaAd, Davranis::Yanit, 200, sifir, "site.test", "sertifika_yanlis", false},
      {"süresi dolmuş", &WebSertifikalari::SuresiDolmus, Davranis::Yanit, 200, sifir, "site.test",
       "sertifika_suresi_dolmus", false},
      {"yeni dolmuş", &WebSertifikalari::YeniDolmus, Davranis::Yanit, 200, sifir, "site.test",
       "sertifika_suresi_dolmus", false},
      {"saat iki gün geride", &WebSertifikalari::KendindenImzali, Davranis::Yanit, 200, kIkiGun, "site.test",
       "saat_yanlis", false},
      {"saat geride, süre de dolmuş", &WebSertifikalari::SuresiDolmus, Davranis::Yanit, 200, kIkiGun, "site.test",
       "saat_yanlis", false},
      {"saat bir gün geride", &WebSertifikalari::KendindenImzali, Davranis::Yanit, 200, seconds(86400), "site.test",
       "sertifika_gecersiz", false},
      {"tarihsiz", &WebSertifikalari::SuresiDolmus, Davranis::Yanit, 200, std::nullopt, "site.test",
       "sertifika_suresi_dolmus", false},
      {"ara sertifika", &WebSertifikalari::AraSertifikali, Davranis::Yanit, 200, sifir, "site.test", "erisilebilir",
       true},
      {"joker", &WebSertifikalari::Joker, Davranis::Yanit, 200, sifir, "a.joker.test", "erisilebilir", true},
      {"joker kökte", &WebSertifikalari::Joker, Davranis::Yanit, 200, sifir, "joker.test", "sertifika_yanlis", false},
      {"ip adresi", &WebSertifikalari::IpSan, Davranis::Yanit, 200, sifir, "198.51.100.1", "erisilebilir", true},
      {"ip adı değil", &WebSertifikalari::Site, Davranis::Yanit, 200, sifir, "198.51.100.1", "sertifika_yanlis", false},
      {"düz metin", &WebSertifikalari::Site, Davranis::DuzMetin, 0, sifir, "site.test", "tls_yok", false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Picks this row's certificate and key out of the shared set.
    const auto& pem = s.*(d.sertifika);
    WebSunucusu sunucu({.Adres = make_address(testyardim::kAdAlaniIPv4),
                        .Sertifika = pem.Sertifika,
                        .Anahtar = pem.Anahtar,
                        .Tur = d.tur,
                        .Durum = d.durum,
                        .TarihKaydirma = d.tarih});
    const auto r = web(d.hedef, sunucu.Port());
    const auto& a = r.Alanlar;
    EXPECT_EQ(Metin(a, "neden"), d.neden);
    EXPECT_TRUE(Bayrak(a, "dns_ok"));
    EXPECT_TRUE(Bayrak(a, "tcp_ok"));
    // A bad certificate does not clear tls_ok: the handshake still counts as done, and the fault
    // shows in sertifika_gecerli alone. Of these rows, just the plain-text server has no TLS.
    EXPECT_EQ(Bayrak(a, "tls_ok"), d.tur != Davranis::DuzMetin);
    EXPECT_EQ(Bayrak(a, "sertifika_gecerli"), d.gecerli);
    EXPECT_EQ(Tam(a, "http_durum"), d.durum);
    EXPECT_EQ(Metin(a, "yerel_ip"), testyardim::kAdAlaniKendiIPv4);
    EXPECT_EQ(Metin(a, "tarayici"), "Mozilla Firefox");
    EXPECT_EQ(r.Ozet, "web erişim tanısı: " + d.neden + " · ip 198.51.100.2 · tarayıcı Mozilla Firefox");
    const auto sapma = Tam(a, "saat_sapma_sn");
    // Without a reply or a date there is nothing to compare, so the skew has to be 0.
    if (d.tur != Davranis::Yanit || !d.tarih) {
      EXPECT_EQ(sapma, 0);
    } else {
      // Skew is local time minus server time, so a server two days ahead gives about -172800. One
      // second of slack either way covers truncation and the time the exchange takes.
      EXPECT_LE(sapma, -d.tarih->count() + 1);
      EXPECT_GE(sapma, -d.tarih->count() - 1);
    }
    const auto gun = Tam(a, "sertifika_gun_kaldi");
    if (d.tur == Davranis::DuzMetin) {
      EXPECT_EQ(gun, 0);
    } else if (d.sertifika == &WebSertifikalari::SuresiDolmus) {
      EXPECT_EQ(gun, -30);
    } else if (d.sertifika == &WebSertifikalari::YeniDolmus) {
      // Zero here and -30 above show that days are cut toward zero: a certificate that has just
      // expired gives 0, not -1, and one with slightly under 30 days left gives 29.
      EXPECT_EQ(gun, 0);
    } else {
      EXPECT_EQ(gun, 29);
    }
  }
}

TEST_F(WebAdAlani, ErkenBitenler) {
  AD_ALANINDA(AgAyari());
  std::uint16_t bos = 0;
  {
    // Opened just to obtain a free port number. The listener closes at the end of the block, so a
    // connection to that port finds nobody.
    TcpDinleyici gecici(make_address(testyardim::kAdAlaniIPv4));
    bos = gecici.Port();
  }
  const struct {
    std::string hedef;
    int port;
    std::string neden;
    bool dns, tcp;
  } durumlar[] = {
      {"yok.test", 443, "dns_yok", false, false},
      {"localhost", 443, "ic_ag", true, false},
      {"ozel.test", 443, "ic_ag", true, false},
      {"site.test", bos, "baglanti_yok", true, false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.hedef);
    const auto r = web(d.hedef, d.port);
    const auto& a = r.Alanlar;
    EXPECT_EQ(Metin(a, "neden"), d.neden);
    EXPECT_EQ(Bayrak(a, "dns_ok"), d.dns);
    EXPECT_EQ(Bayrak(a, "tcp_ok"), d.tcp);
    EXPECT_FALSE(Bayrak(a, "tls_ok"));
    EXPECT_FALSE(Bayrak(a, "sertifika_gecerli"));
    EXPECT_EQ(Tam(a, "http_durum"), 0);
    EXPECT_EQ(Tam(a, "sertifika_gun_kaldi"), 0);
    EXPECT_EQ(Tam(a, "saat_sapma_sn"), 0);
    // The local address is reported even though no connection was made in any of these rows.
    EXPECT_EQ(Metin(a, "yerel_ip"), "198.51.100.2");
    EXPECT_EQ(r.Ozet, "web erişim tanısı: " + d.neden + " · ip 198.51.100.2 · tarayıcı Mozilla Firefox");
  }
  // Without an association file the summary ends after the address.
  ::setenv("HOME", (ev_.Yol() / "bos").c_str(), 1);
  auto r = web("yok.test", 443);
  EXPECT_EQ(Metin(r.Alanlar, "tarayici"), "");
  EXPECT_EQ(r.Ozet, "web erişim tanısı: dns_yok · ip 198.51.100.2");
}

TEST_F(WebAdAlani, IstekBaytlari) {
  AD_ALANINDA(AgAyari());
  const auto& s = WebSertifikalari::Hazirla();
  {
    WebSunucusu sunucu({.Adres = make_address(testyardim::kAdAlaniIPv4), .Sertifika = s.Site.Sertifika,
                        .Anahtar = s.Site.Anahtar});
    const auto r = web("site.test", sunucu.Port(), "/durum/saglik.json");
    EXPECT_EQ(Metin(r.Alanlar, "neden"), "erisilebilir");
    // Compares the whole request byte for byte, including header order and the empty line at the
    // end. Host holds the name without the port, although the port was passed explicitly.
    EXPECT_EQ(sunucu.IlkIstek(),
              "GET /durum/saglik.json HTTP/1.1\r\nHost: site.test\r\nUser-Agent: TervanUzakDestek-Tani/1\r\n"
              "Connection: close\r\n\r\n");
  }
}

TEST_F(WebAdAlani, VarsayilanPortVeYol) {
  AD_ALANINDA(AgAyari());
  const auto& s = WebSertifikalari::Hazirla();
  // Has to listen on 443 itself, because the call below names no port and the command falls back
  // to that one.
  WebSunucusu sunucu({.Adres = make_address(testyardim::kAdAlaniIPv4), .Port = 443, .Sertifika = s.Site.Sertifika,
                      .Anahtar = s.Site.Anahtar});
  const auto r = web("site.test", std::nullopt);
  EXPECT_EQ(Metin(r.Alanlar, "neden"), "erisilebilir");
  EXPECT_EQ(sunucu.IlkIstek(),
            "GET / HTTP/1.1\r\nHost: site.test\r\nUser-Agent: TervanUzakDestek-Tani/1\r\nConnection: close\r\n\r\n");
  // IPv6 only: the bracketed address, the name in Host.
  WebSunucusu alti({.Adres = make_address(testyardim::kAdAlaniIPv6), .Sertifika = s.Site.Sertifika,
                    .Anahtar = s.Site.Anahtar});
  const auto r6 = web("alti.test", alti.Port(), "/");
  EXPECT_EQ(Metin(r6.Alanlar, "neden"), "erisilebilir");
  EXPECT_EQ(alti.IlkIstek(),
            "GET / HTTP/1.1\r\nHost: alti.test\r\nUser-Agent: TervanUzakDestek-Tani/1\r\nConnection: close\r\n\r\n");
}

// Each server here holds its reply back or never ends it. The endless body still counts as
// reachable, since status 200 is known from the head; with the other three no status is obtained
// and http_durum stays 0.
TEST_F(WebAdAlani, DusmanSunucularZamanindaBiter) {
  AD_ALANINDA(AgAyari());
  const auto& s = WebSertifikalari::Hazirla();
  const struct {
    const char* ad;
    Davranis tur;
    std::string neden;
    int durum;
  } durumlar[] = {
      {"yanıt vermeyen", Davranis::Sessiz, "bilinmiyor", 0},
      {"sonsuz başlık", Davranis::SonsuzBaslik, "bilinmiyor", 0},
      {"dev durum satırı", Davranis::DevDurumSatiri, "bilinmiyor", 0},
      {"sonsuz gövde", Davranis::SonsuzGovde, "erisilebilir", 200},
  };
  // Counted before the first server starts, so descriptors of servers and diagnoses alike must be
  // gone by the final comparison.
  const int once = AcikTanimlayicilar();
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    WebSunucusu sunucu({.Adres = make_address(testyardim::kAdAlaniIPv4), .Sertifika = s.Site.Sertifika,
                        .Anahtar = s.Site.Anahtar, .Tur = d.tur});
    const auto bas = Saat::now();
    const auto r = web("site.test", sunucu.Port());
    // Bounds the full run as the caller sees it, including name lookup, connection and handshake.
    EXPECT_LT(Saat::now() - bas, std::chrono::milliseconds(4500));
    EXPECT_EQ(Metin(r.Alanlar, "neden"), d.neden);
    EXPECT_EQ(Tam(r.Alanlar, "http_durum"), d.durum);
    // The certificate is judged from the handshake, so a reply that never finishes does not spoil
    // that finding.
    EXPECT_TRUE(Bayrak(r.Alanlar, "sertifika_gecerli"));
  }
  // Every socket of the diagnoses (and of the servers, gone now) is closed.
  EXPECT_EQ(AcikTanimlayicilar(), once);
}

// A FIFO in place of the first association file (no writer: opening it to
// read would wait for ever) is passed over, and the diagnosis ends as usual.
TEST_F(WebAdAlani, FifoIlisklendirmeDosyasi) {
  AD_ALANINDA(AgAyari());
  const auto fifo = ev_.Yol() / ".config/mimeapps.list";
  // SetUp has put a regular file here, and mkfifo fails on a path that exists.
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Names a different browser than SetUp's file, so Brave in the result proves that the second
  // file was used.
  ev_.Yaz(".local/share/applications/mimeapps.list", "x-scheme-handler/https=brave-browser.desktop\n");
  const auto& s = WebSertifikalari::Hazirla();
  WebSunucusu sunucu({.Adres = make_address(testyardim::kAdAlaniIPv4), .Sertifika = s.Site.Sertifika,
                      .Anahtar = s.Site.Anahtar});
  const auto bas = Saat::now();
  const auto r = web("site.test", sunucu.Port());
  EXPECT_LT(Saat::now() - bas, std::chrono::milliseconds(4500));
  EXPECT_EQ(Metin(r.Alanlar, "neden"), "erisilebilir");
  EXPECT_EQ(Metin(r.Alanlar, "tarayici"), "Brave");
  EXPECT_EQ(r.Ozet, "web erişim tanısı: erisilebilir · ip 198.51.100.2 · tarayıcı Brave");
}

// The first association file a symbolic link to a FIFO, to a character
// device and to a directory: each is passed over, the diagnosis answers as
// usual, and the device is never opened (inotify sees every open of its node).
TEST_F(WebAdAlani, IlisklendirmeBaglantisiDuzenliDosyaDegil) {
  AD_ALANINDA(AgAyari());
  const auto& s = WebSertifikalari::Hazirla();
  WebSunucusu sunucu({.Adres = make_address(testyardim::kAdAlaniIPv4), .Sertifika = s.Site.Sertifika,
                      .Anahtar = s.Site.Anahtar});
  ev_.Yaz(".local/share/applications/mimeapps.list", "x-scheme-handler/https=brave-browser.desktop\n");
  const auto fifo = ev_.Yol() / "fifo", aygit = ev_.Yol() / "aygit", dizin = ev_.Yol() / "dizin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // A node of its own rather than the system's device: the watch is bound to this node, so other
  // processes opening the real device do not count.
  ASSERT_EQ(::mknod(aygit.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << "/dev/null gibi bir aygıt";
  std::filesystem::create_directory(dizin);
  // Non-blocking, so that a read with no event waiting fails at once instead of hanging the test.
  const int izleyici = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(izleyici, 0);
  ASSERT_GE(::inotify_add_watch(izleyici, aygit.c_str(), IN_OPEN), 0);
  // Reading also removes the events, so each call answers for the time since the previous one.
  // With nothing queued, read returns -1 and the answer is no.
  const auto acildiMi = [&] {
    char olay[4096];
    return ::read(izleyici, olay, sizeof olay) > 0;
  };
  {
    // The watch sees an open of the node.
    const int fd = ::open(aygit.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Besides proving that the watch works, this takes the test's own open out of the queue; left
    // there, it would fail the first round below.
    ASSERT_TRUE(acildiMi());
  }
  const auto bag = ev_.Yol() / ".config/mimeapps.list";
  for (const auto& hedef : {fifo, aygit, dizin}) {
    SCOPED_TRACE(hedef.filename().string());
    // Removes the link itself, or in the first round SetUp's file, and leaves the link's target
    // alone.
    std::filesystem::remove(bag);
    std::filesystem::create_symlink(hedef, bag);
    const auto bas = Saat::now();
    const auto r = web("site.test", sunucu.Port());
    EXPECT_LT(Saat::now() - bas, std::chrono::milliseconds(4500));
    EXPECT_EQ(Metin(r.Alanlar, "neden"), "erisilebilir");
    EXPECT_EQ(Metin(r.Alanlar, "tarayici"), "Brave");
    // Checked after each of the three targets, so an open of the device is caught in the round
    // that caused it.
    EXPECT_FALSE(acildiMi()) << "aygıt açıldı";
  }
  ::close(izleyici);
}

// A Date header outside 1970 to 9998 counts as missing: no skew, and the
// certificate's own finding stands (no "saat_yanlis").
TEST_F(WebAdAlani, UcDegerTarihlerYokSayilir) {
  AD_ALANINDA(AgAyari());
  const auto& s = WebSertifikalari::Hazirla();
  const struct {
    std::string tarih;
    std::string neden;
  } durumlar[] = {
      {"Fri, 31 Dec 9999 23:59:59 GMT", "sertifika_gecersiz"},
      {"Mon, 01 Jan 0001 00:00:00 GMT", "sertifika_gecersiz"},
      {"Wed, 31 Dec 1969 23:59:59 GMT", "sertifika_gecersiz"},
      {"Fri 31 Dec 9999 23:59:59 GMT", "sertifika_gecersiz"},  // not a date at all
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.tarih);
    WebSunucusu sunucu({.Adres = make_address(testyardim::kAdAlaniIPv4),
                        .Sertifika = s.KendindenImzali.Sertifika,
                        .Anahtar = s.KendindenImzali.Anahtar,
                        .TarihMetni = d.tarih});
    const auto r = web("site.test", sunucu.Port());
    EXPECT_EQ(Tam(r.Alanlar, "http_durum"), 200);
    EXPECT_EQ(Tam(r.Alanlar, "saat_sapma_sn"), 0);
    EXPECT_EQ(Metin(r.Alanlar, "neden"), d.neden);
  }
  // The last year that counts gives a skew of some -250 billion seconds, held exactly.
  WebSunucusu sunucu({.Adres = make_address(testyardim::kAdAlaniIPv4),
                      .Sertifika = s.KendindenImzali.Sertifika,
                      .Anahtar = s.KendindenImzali.Anahtar,
                      .TarihMetni = "Thu, 31 Dec 9998 23:59:59 GMT"});
  // The command reads its clock at some moment between this reading and the one after it, which
  // brackets the skew without knowing that moment.
  const auto once = std::chrono::floor<seconds>(std::chrono::system_clock::now());
  const auto r = web("site.test", sunucu.Port());
  const auto sonra = std::chrono::floor<seconds>(std::chrono::system_clock::now());
  // Kept in whole seconds on purpose: a 64-bit count of nanoseconds since 1970 ends in the year
  // 2262.
  const auto hedef = std::chrono::sys_days{std::chrono::year{9998} / 12 / 31} + std::chrono::hours{23} +
                     std::chrono::minutes{59} + seconds{59};
  const auto sapma = Tam(r.Alanlar, "saat_sapma_sn");
  EXPECT_GE(sapma, (once - hedef).count());
  // The extra second comes from truncation toward zero. A local clock at x.9 s gives a negative
  // skew whose fraction is dropped upward, one more than the floored reading suggests.
  EXPECT_LE(sapma, (sonra - hedef).count() + 1);
  EXPECT_LT(sapma, -250'000'000'000);
  EXPECT_EQ(Metin(r.Alanlar, "neden"), "saat_yanlis");
}

// Cancels a diagnosis 300 ms in and checks that it ended within 100 ms of it.
protokol::Sonuc iptalle(const std::string& hedef, int port) {
  // The cancelling thread takes its own copy of `iptal`; the other variables are shared by
  // reference, which holds because the thread is joined before the function ends.
  auto [baglam, iptal] = temel::IptalIle(temel::Baglam::Kok());
  // Holds the raw tick count of the cancel moment, as it is written on one thread and read on
  // another.
  std::atomic<Saat::rep> iptalAni{0};
  std::thread iptalci([&, iptal = iptal] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Noted before the cancel, so the time the cancel itself takes counts toward the 100 ms.
    iptalAni = Saat::now().time_since_epoch().count();
    iptal();
  });
  auto r = web(hedef, port, std::nullopt, baglam);
  // Taken before the join, so that waiting for the helper thread is not measured.
  const auto bitti = Saat::now();
  iptalci.join();
  EXPECT_LT(bitti - Saat::time_point(Saat::duration(iptalAni.load())), std::chrono::milliseconds(100));
  return r;
}

// Cancelled while the lookup is still running, the diagnosis reports "dns_yok": the step that was
// cut off names the reason.
TEST_F(WebAdAlani, IptalYavasCozumdeDnsYok) {
  AD_ALANINDA(YavasCozucuAyari());
  EXPECT_EQ(Metin(iptalle("yavas.test", 443).Alanlar, "neden"), "dns_yok");
}

// Applies the same rule to the later steps. A cut connection gives "baglanti_yok", a cut handshake
// "tls_yok", and a cut wait for the reply "bilinmiyor" with tls_ok already true.
TEST_F(WebAdAlani, IptalAdimlari) {
  AD_ALANINDA(AgAyari());
  const int once = AcikTanimlayicilar();
  // A connection that never completes.
  EXPECT_EQ(Metin(iptalle("sessiz.test", 443).Alanlar, "neden"), "baglanti_yok");
  {
    // A peer that accepts and never speaks TLS.
    TcpDinleyici dilsiz(make_address(testyardim::kAdAlaniIPv4));
    EXPECT_EQ(Metin(iptalle("site.test", dilsiz.Port()).Alanlar, "neden"), "tls_yok");
    // A server that takes the request and never answers.
    const auto& s = WebSertifikalari::Hazirla();
    WebSunucusu sessiz({.Adres = make_address(testyardim::kAdAlaniIPv4), .Sertifika = s.Site.Sertifika,
                        .Anahtar = s.Site.Anahtar, .Tur = Davranis::Sessiz});
    const auto r = iptalle("site.test", sessiz.Port());
    EXPECT_EQ(Metin(r.Alanlar, "neden"), "bilinmiyor");
    EXPECT_TRUE(Bayrak(r.Alanlar, "tls_ok"));
    EXPECT_EQ(Tam(r.Alanlar, "http_durum"), 0);
  }
  // The listener and the server live in the inner block, so they have closed their sockets by now;
  // a higher count would mean that a cancelled diagnosis left a descriptor open.
  EXPECT_EQ(AcikTanimlayicilar(), once);
}

}  // namespace
