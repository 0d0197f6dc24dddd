#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ag/coz_baglan.h"
#include "ag_ortami.h"
#include "komut/yurutucu.h"
#include "komut_yardim.h"
#include "ortak/is_parcaciklari.h"
#include "ortak/takilan_dns.h"
#include "web_sunucusu.h"

namespace {

using namespace komuttest;
using boost::asio::ip::make_address;
using Saat = std::chrono::steady_clock;

protokol::Sonuc agTani(const komut::YurutucuPtr& y, const std::string& hedef, int port,
                       temel::BaglamPtr baglam = temel::Baglam::Kok()) {
  auto s = Yurut(y, KomutYap("ag_tani", {{"hedef", hedef}, {"port", static_cast<double>(port)}}), std::move(baglam));
  EXPECT_EQ(s.size(), 1u);
  return s.at(0);
}

void acik(const protokol::Sonuc& s, int port) {
  ASSERT_TRUE(s.Ok) << s.Hata;
  EXPECT_TRUE(Bayrak(s.Alanlar, "dns_ok"));
  EXPECT_TRUE(Bayrak(s.Alanlar, "tcp_ok"));
  EXPECT_EQ(s.Alanlar.size(), 3u);
  EXPECT_EQ(s.Ozet, fmt::format("DNS çözüldü, {} portu açık ({} ms)", port, Tam(s.Alanlar, "sure_ms")));
}

void kapali(const protokol::Sonuc& s, int port) {
  ASSERT_TRUE(s.Ok) << s.Hata;
  EXPECT_TRUE(Bayrak(s.Alanlar, "dns_ok"));
  EXPECT_FALSE(Bayrak(s.Alanlar, "tcp_ok"));
  EXPECT_EQ(s.Ozet, fmt::format("DNS çözüldü, {} portu kapalı ya da erişilemiyor", port));
}

TEST(AgTani, KotaOnda) {
  auto y = komut::YeniYurutucu(true);
  for (int i = 0; i < 10; ++i) {
    auto s = agTani(y, "127.0.0.1", 80);
    EXPECT_EQ(s.Hata, "hedef_yasak") << i;  // refused targets count too
  }
  auto onbirinci = agTani(y, "127.0.0.1", 80);
  EXPECT_FALSE(onbirinci.Ok);
  EXPECT_EQ(onbirinci.Hata, "ag_tani_kotasi_doldu");
  EXPECT_TRUE(onbirinci.Alanlar.empty());
  EXPECT_EQ(agTani(y, "localhost", 80).Hata, "ag_tani_kotasi_doldu");
  // Other commands are not counted, and the next session starts again.
  EXPECT_EQ(Yurut(y, KomutYap("sistem_bilgisi")).at(0).Ok, true);
  EXPECT_EQ(agTani(komut::YeniYurutucu(true), "127.0.0.1", 80).Hata, "hedef_yasak");
}

// The web diagnosis probes a host and port as well: it draws on the same ten.
TEST(AgTani, WebTaniKotayiPaylasir) {
  auto y = komut::YeniYurutucu(false);
  const auto web = [&] {
    return Yurut(y, KomutYap("web_erisim_tani", {{"hedef", "127.0.0.1"}, {"port", 80.0}})).at(0);
  };
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(agTani(y, "127.0.0.1", 80).Hata, "hedef_yasak") << i;
    const auto w = web();
    ASSERT_TRUE(w.Ok) << i;
    EXPECT_EQ(Metin(w.Alanlar, "neden"), "ic_ag");
  }
  const auto dolu = web();
  EXPECT_FALSE(dolu.Ok);
  EXPECT_EQ(dolu.Hata, "ag_tani_kotasi_doldu");
  EXPECT_TRUE(dolu.Alanlar.empty());
  EXPECT_TRUE(dolu.Ozet.empty());
  EXPECT_EQ(agTani(y, "127.0.0.1", 80).Hata, "ag_tani_kotasi_doldu");
  // Ten web diagnoses alone fill it too.
  auto y2 = komut::YeniYurutucu(false);
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(Yurut(y2, KomutYap("web_erisim_tani", {{"hedef", "localhost"}})).at(0).Ok) << i;
  }
  EXPECT_EQ(agTani(y2, "127.0.0.1", 80).Hata, "ag_tani_kotasi_doldu");
}

TEST(AgTani, EszamanliKomutlarSonYeriPaylasmaz) {
  for (int tur = 0; tur < 5; ++tur) {
    auto y = komut::YeniYurutucu(false);
    for (int i = 0; i < 9; ++i) agTani(y, "127.0.0.1", 80);
    constexpr int kIs = 16;
    std::atomic<int> basla{0}, kabul{0}, ret{0};
    std::vector<std::thread> isler;
    for (int i = 0; i < kIs; ++i) {
      isler.emplace_back([&] {
        ++basla;
        while (basla < kIs) std::this_thread::yield();
        auto s = Calistir(y->agTani(temel::Baglam::Kok(), KomutYap("ag_tani", {{"hedef", "127.0.0.1"}, {"port", 80.0}})));
        (s.Hata == "ag_tani_kotasi_doldu" ? ret : kabul)++;
      });
    }
    for (auto& t : isler) t.join();
    EXPECT_EQ(kabul, 1);
    EXPECT_EQ(ret, kIs - 1);
  }
}

TEST(AgTani, YerelMakineYasak) {
  for (bool izin : {false, true}) {
    for (const char* hedef : {"localhost", "127.0.0.1", "0.0.0.0", "169.254.1.1", "224.0.0.1"}) {
      auto s = agTani(komut::YeniYurutucu(izin), hedef, 80);
      EXPECT_FALSE(s.Ok) << hedef;
      EXPECT_EQ(s.Hata, "hedef_yasak") << hedef;
      EXPECT_TRUE(s.Alanlar.empty());
      EXPECT_TRUE(s.Ozet.empty());
    }
  }
  EXPECT_EQ(agTani(komut::YeniYurutucu(false), "192.168.1.1", 80).Hata, "hedef_yasak");
}

TEST(AgTaniAdAlani, AcikKapaliVeAdlar) {
  AD_ALANINDA(AgAyari());
  auto y = [] { return komut::YeniYurutucu(false); };

  TcpDinleyici v4(make_address(testyardim::kAdAlaniIPv4));
  acik(agTani(y(), "site.test", v4.Port()), v4.Port());
  acik(agTani(y(), "198.51.100.1", v4.Port()), v4.Port());
  EXPECT_EQ(v4.Baglanti(2), 2);

  TcpDinleyici v6(make_address(testyardim::kAdAlaniIPv6));
  acik(agTani(y(), "alti.test", v6.Port()), v6.Port());
  EXPECT_EQ(v6.Baglanti(1), 1);

  // A port nobody listens on: refused at once.
  std::uint16_t bos = 0;
  {
    TcpDinleyici gecici(make_address(testyardim::kAdAlaniIPv4));
    bos = gecici.Port();
  }
  auto s = agTani(y(), "site.test", bos);
  kapali(s, bos);
  EXPECT_LT(Tam(s.Alanlar, "sure_ms"), 1000);

  auto yok = agTani(y(), "yok.test", 80);
  ASSERT_TRUE(yok.Ok);
  EXPECT_FALSE(Bayrak(yok.Alanlar, "dns_ok"));
  EXPECT_FALSE(Bayrak(yok.Alanlar, "tcp_ok"));
  EXPECT_EQ(Tam(yok.Alanlar, "sure_ms"), 0);
  EXPECT_EQ(yok.Ozet, "DNS çözümü başarısız");

  for (bool izin : {false, true}) EXPECT_EQ(agTani(komut::YeniYurutucu(izin), "localhost", 80).Hata, "hedef_yasak");
}

protokol::Sonuc webTani(bool izin, const std::string& hedef, int port) {
  auto s = Yurut(komut::YeniYurutucu(izin),
                 KomutYap("web_erisim_tani", {{"hedef", hedef}, {"port", static_cast<double>(port)}}));
  EXPECT_EQ(s.size(), 1u);
  return s.at(0);
}

// Services listening on every address of the machine are out of reach
// through each of the machine's own addresses, by both commands, whatever
// the permission; the listeners see no connection.
TEST(AgTaniAdAlani, MakineninKendiAdresleriYasak) {
  AD_ALANINDA(AgAyari());
  using Yer = TcpDinleyici::Yer;
  TcpDinleyici herV4(make_address("0.0.0.0"), 0, Yer::Kendi);
  TcpDinleyici herV6(make_address("::"), 0, Yer::Kendi);
  // They are there: a plain connection from the machine itself reaches both.
  for (auto [adres, port] : {std::pair{testyardim::kAdAlaniKendiIPv4, herV4.Port()},
                             std::pair{testyardim::kAdAlaniKendiIPv6, herV6.Port()}}) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket soket(io);
    boost::system::error_code ec;
    soket.connect({make_address(adres), port}, ec);
    EXPECT_FALSE(ec) << adres << ": " << ec.message();
  }
  ASSERT_EQ(herV4.Baglanti(1), 1);
  ASSERT_EQ(herV6.Baglanti(1), 1);

  const std::vector<std::string> v4Hedefler = {testyardim::kAdAlaniKendiIPv4, testyardim::kAdAlaniKendiOzelIPv4,
                                               "kendi.test", "kendi-ozel.test", "0.0.0.0", "0.1.2.3", "127.0.0.1"};
  const std::vector<std::string> v6Hedefler = {"kendi6.test"};
  for (bool izin : {false, true}) {
    for (const auto* dinleyici : {&herV4, &herV6}) {
      for (const auto& hedef : v4Hedefler) {
        SCOPED_TRACE(hedef + (izin ? " izinli" : " izinsiz"));
        EXPECT_EQ(agTani(komut::YeniYurutucu(izin), hedef, dinleyici->Port()).Hata, "hedef_yasak");
        EXPECT_EQ(Metin(webTani(izin, hedef, dinleyici->Port()).Alanlar, "neden"), "ic_ag");
      }
    }
    for (const auto& hedef : v6Hedefler) {
      SCOPED_TRACE(hedef + (izin ? " izinli" : " izinsiz"));
      EXPECT_EQ(agTani(komut::YeniYurutucu(izin), hedef, herV6.Port()).Hata, "hedef_yasak");
      EXPECT_EQ(Metin(webTani(izin, hedef, herV6.Port()).Alanlar, "neden"), "ic_ag");
    }
  }
  EXPECT_EQ(herV4.Baglanti(1), 1);
  EXPECT_EQ(herV6.Baglanti(1), 1);
}

// Addresses no interface lists that the machine answers all the same: a
// whole range made local by an address on lo, and an AnyIP `local` route to
// a public-looking range (IPv4 and IPv6). By literal and by name, with and
// without the permission, both commands refuse them and a listener on every
// address of the machine sees nothing.
TEST(AgTaniAdAlani, YerelRotalarMakineninKendisi) {
  auto ayar = AgAyari();
  ayar.Hosts += "192.0.2.77 lo-aralik.test\n203.0.113.9 anyip.test\n2001:db8:77::9 anyip6.test\n";
  AD_ALANINDA(ayar);
  ASSERT_EQ(std::system("ip addr add 192.0.2.1/24 dev lo && ip route add local 203.0.113.0/24 dev lo && "
                        "ip -6 route add local 2001:db8:77::/64 dev lo"),
            0);
  using Yer = TcpDinleyici::Yer;
  TcpDinleyici herV4(make_address("0.0.0.0"), 0, Yer::Kendi);
  TcpDinleyici herV6(make_address("::"), 0, Yer::Kendi);
  {
    // The machine answers there: a plain connection reaches the listener.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket soket(io);
    boost::system::error_code ec;
    soket.connect({make_address("203.0.113.9"), herV4.Port()}, ec);
    EXPECT_FALSE(ec) << ec.message();
  }
  ASSERT_EQ(herV4.Baglanti(1), 1);
  const struct {
    const char* hedef;
    const TcpDinleyici* dinleyici;
  } durumlar[] = {{"192.0.2.77", &herV4}, {"lo-aralik.test", &herV4}, {"203.0.113.9", &herV4},
                  {"anyip.test", &herV4}, {"anyip6.test", &herV6}};
  for (bool izin : {false, true}) {
    for (const auto& d : durumlar) {
      SCOPED_TRACE(std::string(d.hedef) + (izin ? " izinli" : " izinsiz"));
      EXPECT_EQ(agTani(komut::YeniYurutucu(izin), d.hedef, d.dinleyici->Port()).Hata, "hedef_yasak");
      EXPECT_EQ(Metin(webTani(izin, d.hedef, d.dinleyici->Port()).Alanlar, "neden"), "ic_ag");
    }
  }
  EXPECT_EQ(herV4.Baglanti(1), 1);
  EXPECT_EQ(herV6.Baglanti(0), 0);
}

// Names whose only answer is an IPv6 address carrying a private, loopback
// or own IPv4 address for a translator or tunnel. The private ones are
// routed to a listener in the servers' namespace, so the permission reaches
// them and its absence is what refuses them.
TEST(AgTaniAdAlani, CevrilmisAdreslerGomuluIPv4IleYargilanir) {
  auto ayar = AgAyari();
  const struct {
    const char* ad;
    const char* adres;
    bool ozel;  // else loopback or the machine's own: never
  } durumlar[] = {
      {"nat64.test", "64:ff9b::a14:1e01", true},             // DNS64 answer for 10.20.30.1
      {"nat64-lo.test", "64:ff9b::7f00:1", false},           // the gateway's loopback
      {"nat64-kendi.test", "64:ff9b::c633:6402", false},     // this machine's 198.51.100.2
      {"nat64-yerel.test", "64:ff9b:1:a14:1e:100::", true},  // local-use /48 prefix
      {"siit.test", "::ffff:0:a14:1e01", true},
      {"uyumlu.test", "::a14:1e01", true},
      {"6to4.test", "2002:a14:1e01::1", true},
      {"6to4-lo.test", "2002:7f00:1::1", false},
      {"teredo.test", "2001:0:a14:1e01::1", true},  // its server 10.20.30.1
      {"teredo-lo.test", "2001:0:7f00:1::1", false},
      {"teredo-istemci.test", "2001:0:808:808::39cc:9bfd", false},  // its client this machine's 198.51.100.2
      {"isatap.test", "2001:db8:5::5efe:a14:1e01", true},
      {"isatap-kendi.test", "2001:db8:5::200:5efe:c633:6402", false},
      {"site-yerel.test", "fec0::1", true},
  };
  for (const auto& d : durumlar) ayar.Hosts += std::string(d.adres) + " " + d.ad + "\n";
  AD_ALANINDA(ayar);

  TcpDinleyici dinleyici(make_address("::"));
  const int port = dinleyici.Port();
  int ulasilan = 0;
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    if (d.ozel) {
      ASSERT_TRUE(KarsiyaIPv6Ekle(d.adres));
    }
    EXPECT_EQ(agTani(komut::YeniYurutucu(false), d.ad, port).Hata, "hedef_yasak");
    EXPECT_EQ(Metin(webTani(false, d.ad, port).Alanlar, "neden"), "ic_ag");
    if (d.ozel) {
      acik(agTani(komut::YeniYurutucu(true), d.ad, port), port);
      EXPECT_EQ(dinleyici.Baglanti(++ulasilan), ulasilan);
    } else {
      EXPECT_EQ(agTani(komut::YeniYurutucu(true), d.ad, port).Hata, "hedef_yasak");
      EXPECT_EQ(Metin(webTani(true, d.ad, port).Alanlar, "neden"), "ic_ag");
    }
  }
  EXPECT_EQ(dinleyici.Baglanti(ulasilan), ulasilan);
  // An address literal is not a target the parameters allow at all.
  EXPECT_EQ(agTani(komut::YeniYurutucu(true), "64:ff9b::a14:1e01", port).Hata, "gecersiz_parametre");
}

TEST(AgTaniAdAlani, OzelSonraGenelAdres) {
  AD_ALANINDA(AgAyari());
  TcpDinleyici genel(make_address(testyardim::kAdAlaniIPv4));
  TcpDinleyici ozel(make_address(testyardim::kAdAlaniOzelIPv4), genel.Port());
  const int port = genel.Port();

  acik(agTani(komut::YeniYurutucu(false), "karisik.test", port), port);
  EXPECT_EQ(genel.Baglanti(1), 1);
  EXPECT_EQ(ozel.Baglanti(0), 0);

  acik(agTani(komut::YeniYurutucu(true), "karisik.test", port), port);
  EXPECT_EQ(genel.Baglanti(1), 1);
  EXPECT_EQ(ozel.Baglanti(1), 1);

  EXPECT_EQ(agTani(komut::YeniYurutucu(false), "ozel.test", port).Hata, "hedef_yasak");
  EXPECT_EQ(agTani(komut::YeniYurutucu(false), "10.20.30.1", port).Hata, "hedef_yasak");
  acik(agTani(komut::YeniYurutucu(true), "10.20.30.1", port), port);
  EXPECT_EQ(ozel.Baglanti(2), 2);
}

TEST(AgTaniAdAlani, SessizHedefUcSaniye) {
  AD_ALANINDA(AgAyari());
  auto s = agTani(komut::YeniYurutucu(false), "sessiz.test", 443);
  kapali(s, 443);
  EXPECT_GE(Tam(s.Alanlar, "sure_ms"), 2900);
  EXPECT_LE(Tam(s.Alanlar, "sure_ms"), 4500);
}


TEST(AgTani, IptalYavasCozumuKeser) {
  // The test's getaddrinfo sleeps for this one name.
  ::setenv("UZAK_TEST_GAI_GECIKME_MS", "20000", 1);
  ::setenv("UZAK_TEST_GAI_GECIKMELI", "yavas.test", 1);
  auto [baglam, iptal] = temel::IptalIle(temel::Baglam::Kok());
  std::atomic<Saat::rep> iptalAni{0};
  std::thread iptalci([&, iptal = iptal] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    iptalAni = Saat::now().time_since_epoch().count();
    iptal();
  });
  auto s = agTani(komut::YeniYurutucu(false), "yavas.test", 80, baglam);
  const auto bitti = Saat::now();
  iptalci.join();
  ::unsetenv("UZAK_TEST_GAI_GECIKME_MS");
  ::unsetenv("UZAK_TEST_GAI_GECIKMELI");
  ASSERT_TRUE(s.Ok);
  EXPECT_FALSE(Bayrak(s.Alanlar, "dns_ok"));
  EXPECT_EQ(Tam(s.Alanlar, "sure_ms"), 0);
  EXPECT_EQ(s.Ozet, "DNS çözümü başarısız");
  EXPECT_LT(bitti - Saat::time_point(Saat::duration(iptalAni.load())), std::chrono::milliseconds(100));
}

TEST(AgTaniAdAlani, IptalBaglantiyiKeser) {
  AD_ALANINDA(AgAyari());
  auto [baglam, iptal] = temel::IptalIle(temel::Baglam::Kok());
  std::atomic<Saat::rep> iptalAni{0};
  std::thread iptalci([&, iptal = iptal] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    iptalAni = Saat::now().time_since_epoch().count();
    iptal();
  });
  auto s = agTani(komut::YeniYurutucu(false), "sessiz.test", 80, baglam);
  const auto bitti = Saat::now();
  iptalci.join();
  kapali(s, 80);
  EXPECT_LT(bitti - Saat::time_point(Saat::duration(iptalAni.load())), std::chrono::milliseconds(100));
  EXPECT_LT(Tam(s.Alanlar, "sure_ms"), 2500);
}

// A name server that answers UDP truncated and never answers the TCP retry:
// glibc's lookup then waits without end. The diagnoses answer within the
// lookup's deadline, other work goes on, and the threads glibc keeps never
// number more than the agent's cap.
TEST(AgTaniAdAlani, TakilanAdSunucusuSureVeSinirIcinde) {
  auto ayar = AgAyari();
  ayar.ResolvConf = std::string("nameserver ") + testyardim::kAdAlaniIPv4 + "\noptions timeout:1 attempts:1\n";
  AD_ALANINDA(ayar);
  auto dns = testyardim::KarsiAlanda([] { return std::make_unique<testler::TakilanDns>(testyardim::kAdAlaniIPv4); });
  ASSERT_TRUE(dns->Hazir());
  {
    // The contexts' timer thread lives for the process; start it before counting.
    auto [t, ti] = temel::ZamanAsimiIle(temel::Baglam::Kok(), std::chrono::hours(1));
    ti();
  }
  const int once = testler::isParcacigiSayisi();
  const auto bas = Saat::now();
  auto ag = std::async(std::launch::async, [] { return agTani(komut::YeniYurutucu(false), "durgun.test", 80); });
  auto web = std::async(std::launch::async, [] {
    return Yurut(komut::YeniYurutucu(false), KomutYap("web_erisim_tani", {{"hedef", std::string("durgun.test")}}));
  });
  // Both wait on the name server now; other work does not.
  const auto sistemBas = Saat::now();
  const auto sistem = Yurut(komut::YeniYurutucu(false), KomutYap("sistem_bilgisi"));
  EXPECT_LT(Saat::now() - sistemBas, std::chrono::seconds(1));
  ASSERT_EQ(sistem.size(), 1u);
  EXPECT_TRUE(sistem[0].Ok) << sistem[0].Hata;
  const auto sinir = ag::kCozumSuresi + std::chrono::seconds(3);
  ASSERT_EQ(ag.wait_for(sinir), std::future_status::ready) << "ag_tani çözümü beklemede kaldı";
  ASSERT_EQ(web.wait_for(sinir), std::future_status::ready) << "web_erisim_tani çözümü beklemede kaldı";
  EXPECT_LT(Saat::now() - bas, sinir);
  const auto agSonuc = ag.get();
  ASSERT_TRUE(agSonuc.Ok) << agSonuc.Hata;
  EXPECT_FALSE(Bayrak(agSonuc.Alanlar, "dns_ok"));
  const auto webSonuc = web.get();
  ASSERT_EQ(webSonuc.size(), 1u);
  EXPECT_EQ(Metin(webSonuc[0].Alanlar, "neden"), "dns_yok");
  EXPECT_GE(dns->TcpKabul(), 1) << "çözücü TCP ile yeniden sormadı";
  EXPECT_LE(testler::isParcacigiSayisi(), once + ag::kEnCokCozum);

  // Twenty more in ten sessions, two at once, each session ended after its
  // answers: the lookups over the cap fail at once.
  for (int oturum = 0; oturum < 10; ++oturum) {
    SCOPED_TRACE(oturum);
    auto [baglam, bitir] = temel::IptalIle(temel::Baglam::Kok());
    auto birinci = std::async(std::launch::async, [b = baglam] {
      return agTani(komut::YeniYurutucu(false), "durgun.test", 80, b);
    });
    auto ikinci = std::async(std::launch::async, [b = baglam] {
      return agTani(komut::YeniYurutucu(false), "durgun.test", 80, b);
    });
    EXPECT_EQ(birinci.wait_for(sinir), std::future_status::ready);
    EXPECT_EQ(ikinci.wait_for(sinir), std::future_status::ready);
    EXPECT_LE(testler::isParcacigiSayisi(), once + ag::kEnCokCozum + 2) << "iki komutun kendi iş parçacığı";
    bitir();
    birinci.wait();
    ikinci.wait();
    EXPECT_LE(testler::isParcacigiSayisi(), once + ag::kEnCokCozum);
  }

  // The commands' places are all held by glibc now; the relay's is not.
  const auto komutun = Calistir(ag::Coz(temel::Baglam::Kok(), "site.test"));
  EXPECT_FALSE(komutun) << "komutların yeri dolu";
  const auto relayin = Calistir(ag::Coz(temel::Baglam::Kok(), "site.test", ag::CozumSirasi::Relay));
  ASSERT_TRUE(relayin) << relayin.error().Metin();
  EXPECT_EQ(relayin->at(0), make_address(testyardim::kAdAlaniIPv4));
}

}  // namespace
