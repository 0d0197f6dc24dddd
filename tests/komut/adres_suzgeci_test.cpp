#include "komut/adres_suzgeci.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct SinifDurumu {
  std::string adres;
  bool izinsiz;     // passes without the internal-network permission
  bool izinli;      // passes with it
  std::string metin;  // the canonical form when it passes
};

TEST(IzinliIP, HerSinif) {
  const std::vector<SinifDurumu> durumlar = {
      // loopback
      {"127.0.0.1", false, false, ""},
      {"127.255.255.254", false, false, ""},
      {"::1", false, false, ""},
      {"::ffff:127.0.0.1", false, false, ""},
      // link-local unicast
      {"169.254.1.1", false, false, ""},
      {"fe80::1", false, false, ""},
      {"febf::1", false, false, ""},
      {"::ffff:169.254.9.9", false, false, ""},
      // link-local multicast
      {"224.0.0.251", false, false, ""},
      {"ff02::1", false, false, ""},
      {"ff12::1", false, false, ""},
      // multicast
      {"224.0.1.1", false, false, ""},
      {"239.255.255.250", false, false, ""},
      {"ff05::2", false, false, ""},
      {"ff0e::1", false, false, ""},
      // unspecified
      {"0.0.0.0", false, false, ""},
      {"::", false, false, ""},
      {"::ffff:0.0.0.0", false, false, ""},
      // private
      {"10.0.0.1", false, true, "10.0.0.1"},
      {"172.16.0.1", false, true, "172.16.0.1"},
      {"172.31.255.255", false, true, "172.31.255.255"},
      {"192.168.1.1", false, true, "192.168.1.1"},
      {"fc00::1", false, true, "fc00::1"},
      {"fdff:1::1", false, true, "fdff:1::1"},
      {"::ffff:10.1.2.3", false, true, "10.1.2.3"},
      {"::ffff:192.168.0.1", false, true, "192.168.0.1"},
      // everything else passes
      {"172.15.255.255", true, true, "172.15.255.255"},
      {"172.32.0.1", true, true, "172.32.0.1"},
      {"192.169.0.1", true, true, "192.169.0.1"},
      {"100.64.0.1", true, true, "100.64.0.1"},
      {"255.255.255.255", true, true, "255.255.255.255"},
      {"198.51.100.7", true, true, "198.51.100.7"},
      {"1.1.1.1", true, true, "1.1.1.1"},
      {"223.255.255.255", true, true, "223.255.255.255"},
      {"240.0.0.1", true, true, "240.0.0.1"},
      {"169.253.255.255", true, true, "169.253.255.255"},
      {"::ffff:8.8.8.8", true, true, "8.8.8.8"},
      {"fec0::1", true, true, "fec0::1"},
      {"fe00::1", true, true, "fe00::1"},
      {"fe::1", true, true, "fe::1"},
      {"2001:DB8:0:0:0:0:0:1", true, true, "2001:db8::1"},
      {"2001:db8:0:0:1:0:0:1", true, true, "2001:db8::1:0:0:1"},
      {"2001:0db8:0000:0001:0000:0000:0000:0001", true, true, "2001:db8:0:1::1"},
      {"2001:db8::1:0:0:0:1", true, true, "2001:db8:0:1::1"},
      {"2001:db8:1:1:1:1:1:0", true, true, "2001:db8:1:1:1:1:1:0"},
      {"2001:db8:0:1:1:1:1:1", true, true, "2001:db8:0:1:1:1:1:1"},
      {"::1.2.3.4", true, true, "::102:304"},
      {"64:ff9b::1.2.3.4", true, true, "64:ff9b::102:304"},
      // not addresses
      {"fe80::1%eth0", false, false, ""},
      {"2001:db8::1%1", false, false, ""},
      {"site.test", false, false, ""},
      {"1.2.3", false, false, ""},
      {"01.2.3.4", false, false, ""},
      {" 1.2.3.4", false, false, ""},
      {"1.2.3.4 ", false, false, ""},
      {"", false, false, ""},
      {"[2001:db8::1]", false, false, ""},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.adres);
    EXPECT_EQ(komut::izinliIP({d.adres}, false), d.izinsiz ? d.metin : "");
    EXPECT_EQ(komut::izinliIP({d.adres}, true), d.izinli ? d.metin : "");
  }
}

TEST(IzinliIP, SiradakiIlkGecen) {
  const std::vector<std::string> liste = {"yok", "127.0.0.1", "192.168.5.5", "fe80::1", "203.0.113.9", "8.8.8.8"};
  EXPECT_EQ(komut::izinliIP(liste, false), "203.0.113.9");
  EXPECT_EQ(komut::izinliIP(liste, true), "192.168.5.5");
  EXPECT_EQ(komut::izinliIP({}, true), "");
  EXPECT_EQ(komut::izinliIP({"127.0.0.1", "::1", "169.254.0.1"}, true), "");
}

}  // namespace
