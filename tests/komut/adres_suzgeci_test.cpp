#include "komut/ag/adres_suzgeci.h"

#include <algorithm>
#include <string>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <gtest/gtest.h>

namespace {

using boost::asio::ip::address;
using boost::asio::ip::make_address;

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
      {"0.1.2.3", false, false, ""},
      {"0.255.255.255", false, false, ""},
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
      {"fec0::1", false, true, "fec0::1"},
      {"feff::1", false, true, "feff::1"},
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
    EXPECT_EQ(komut::izinliIP({d.adres}, false, {}), d.izinsiz ? d.metin : "");
    EXPECT_EQ(komut::izinliIP({d.adres}, true, {}), d.izinli ? d.metin : "");
  }
}

// IPv6 addresses that hand an IPv4 address to a translator or a tunnel are
// judged by that address too: a private one passes only with the permission,
// loopback never, a public one always.
TEST(IzinliIP, GomuluIPv4) {
  const std::vector<SinifDurumu> durumlar = {
      // NAT64, well-known prefix (RFC 6052)
      {"64:ff9b::a09:1", false, true, "64:ff9b::a09:1"},
      {"64:ff9b::7f00:1", false, false, ""},
      {"64:ff9b::a9fe:a9fe", false, false, ""},
      {"64:ff9b::808:808", true, true, "64:ff9b::808:808"},
      // NAT64, local-use prefix (RFC 8215) of length /48, /56, /64 and /96
      {"64:ff9b:1:a09:0:100::", false, true, "64:ff9b:1:a09:0:100::"},
      {"64:ff9b:1:7f00:0:100::", false, false, ""},
      {"64:ff9b:1:0:a:900:100:0", false, true, "64:ff9b:1:0:a:900:100:0"},
      {"64:ff9b:1::a09:1", false, true, "64:ff9b:1::a09:1"},
      {"64:ff9b:1::7f00:1", false, false, ""},
      {"64:ff9b:1:808:8:800::", true, true, "64:ff9b:1:808:8:800::"},
      {"64:ff9b:1::808:808", true, true, "64:ff9b:1::808:808"},
      {"64:ff9b:1::", false, false, ""},
      // SIIT, ::ffff:0:0:0/96
      {"::ffff:0:a09:1", false, true, "::ffff:0:a09:1"},
      {"::ffff:0:7f00:1", false, false, ""},
      {"::ffff:0:808:808", true, true, "::ffff:0:808:808"},
      // IPv4-compatible, ::/96
      {"::a09:1", false, true, "::a09:1"},
      {"::c0a8:101", false, true, "::c0a8:101"},
      {"::7f00:1", false, false, ""},
      {"::2", false, false, ""},
      // 6to4, 2002::/16
      {"2002:a09:1::1", false, true, "2002:a09:1::1"},
      {"2002:7f00:1::1", false, false, ""},
      {"2002:e000:1::1", false, false, ""},
      {"2002:808:808::1", true, true, "2002:808:808::1"},
      // Teredo, 2001::/32: the server's address, and the client's stored inverted
      {"2001:0:a09:1::1", false, true, "2001:0:a09:1::1"},
      {"2001:0:7f00:1::1", false, false, ""},
      {"2001:0:4136:e378:8000:63bf:3fff:fdd2", true, true, "2001:0:4136:e378:8000:63bf:3fff:fdd2"},
      {"2001:0:4136:e378:8000:63bf:f5f6:fffe", false, true, "2001:0:4136:e378:8000:63bf:f5f6:fffe"},
      {"2001:0:4136:e378:8000:63bf:80ff:fffe", false, false, ""},
      // ISATAP under any prefix: the address in its interface identifier
      {"2001:db8::5efe:a09:1", false, true, "2001:db8::5efe:a09:1"},
      {"2001:db8::200:5efe:7f00:1", false, false, ""},
      {"2001:db8::5efe:808:808", true, true, "2001:db8::5efe:808:808"},
      {"2001:db8::300:5efe:7f00:1", true, true, "2001:db8::300:5efe:7f00:1"},
      // Not translation prefixes: judged as IPv6 alone.
      {"64:ff9c::7f00:1", true, true, "64:ff9c::7f00:1"},
      {"2001:1:7f00:1::1", true, true, "2001:1:7f00:1::1"},
      {"2003:7f00:1::1", true, true, "2003:7f00:1::1"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.adres);
    EXPECT_EQ(komut::izinliIP({d.adres}, false, {}), d.izinsiz ? d.metin : "");
    EXPECT_EQ(komut::izinliIP({d.adres}, true, {}), d.izinli ? d.metin : "");
  }
}

// The machine's own addresses are refused like loopback, with or without
// the permission, also when they sit inside a translated address.
TEST(IzinliIP, KendiAdresleri) {
  const std::vector<address> kendi = {make_address("203.0.113.5"), make_address("10.1.1.1"),
                                      make_address("2001:db8:5::5")};
  const struct {
    std::string adres;
    std::string izinsiz, izinli;
  } durumlar[] = {
      {"203.0.113.5", "", ""},
      {"::ffff:203.0.113.5", "", ""},
      {"64:ff9b::cb00:7105", "", ""},
      {"2002:cb00:7105::1", "", ""},
      {"2001:0:808:808::34ff:8efa", "", ""},
      {"2001:db8:1::5efe:cb00:7105", "", ""},
      {"10.1.1.1", "", ""},
      {"2001:db8:5::5", "", ""},
      {"2001:db8:5::6", "2001:db8:5::6", "2001:db8:5::6"},
      {"203.0.113.6", "203.0.113.6", "203.0.113.6"},
      {"10.1.1.2", "", "10.1.1.2"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.adres);
    EXPECT_EQ(komut::izinliIP({d.adres}, false, kendi), d.izinsiz);
    EXPECT_EQ(komut::izinliIP({d.adres}, true, kendi), d.izinli);
  }
  EXPECT_EQ(komut::izinliIP({"203.0.113.5", "10.1.1.1", "203.0.113.9"}, true, kendi), "203.0.113.9");
}

TEST(IzinliIP, MakineninAdresleriOkunur) {
  const auto kendi = komut::kendiAdresleri();
  ASSERT_TRUE(kendi) << kendi.error().Metin();
  EXPECT_NE(std::find(kendi->begin(), kendi->end(), make_address("127.0.0.1")), kendi->end());
  // Every address of this machine but loopback's is refused by the form that reads them.
  for (const auto& a : *kendi) {
    SCOPED_TRACE(a.to_string());
    EXPECT_EQ(komut::izinliIP({a.to_string()}, true), "");
  }
}

TEST(IzinliIP, SiradakiIlkGecen) {
  const std::vector<std::string> liste = {"yok", "127.0.0.1", "192.168.5.5", "fe80::1", "203.0.113.9", "8.8.8.8"};
  EXPECT_EQ(komut::izinliIP(liste, false, {}), "203.0.113.9");
  EXPECT_EQ(komut::izinliIP(liste, true, {}), "192.168.5.5");
  EXPECT_EQ(komut::izinliIP({}, true, {}), "");
  EXPECT_EQ(komut::izinliIP({"127.0.0.1", "::1", "169.254.0.1"}, true, {}), "");
}

}  // namespace
