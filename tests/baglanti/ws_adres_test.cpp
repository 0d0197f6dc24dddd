/*
 * Checks how WsHedefCoz splits a WebSocket address into the parts needed to connect. One table
 * holds addresses that parse, with the parts expected from them, the other holds refused addresses
 * with the start of the error text.
 */
#include "baglanti/ws_adres.h"

#include <gtest/gtest.h>

namespace {

struct AdresDurumu {
  const char* adres;
  bool tls;
  const char* host;
  // True for IPv4 and IPv6 literals. For "[::1]:9000", host loses the brackets and hostBasligi
  // keeps them.
  bool ip;
  const char* port;
  // Has the port only when it isn't the scheme's default: ws with 80 gives "h.example", ws with
  // 443 gives "h.example:443".
  const char* hostBasligi;
  // Path and query as written. A fragment is dropped, so "/ws#parca" gives "/ws", and an empty
  // path becomes "/".
  const char* hedef;
};

void PrintTo(const AdresDurumu& d, std::ostream* os) { *os << d.adres; }

class WsHedefGecerli : public testing::TestWithParam<AdresDurumu> {};

TEST_P(WsHedefGecerli, AdrestenOkunur) {
  const auto& d = GetParam();
  auto h = baglanti::WsHedefCoz(d.adres);
  ASSERT_TRUE(h) << h.error().Metin();
  EXPECT_EQ(h->Tls, d.tls);
  EXPECT_EQ(h->Host, d.host);
  EXPECT_EQ(h->IpAdresi, d.ip);
  EXPECT_EQ(h->Port, d.port);
  EXPECT_EQ(h->HostBasligi, d.hostBasligi);
  EXPECT_EQ(h->Hedef, d.hedef);
}

INSTANTIATE_TEST_SUITE_P(
    Adresler, WsHedefGecerli,
    testing::Values(AdresDurumu{"wss://relay.tervan.example/uzak/ws", true, "relay.tervan.example", false, "443",
                                "relay.tervan.example", "/uzak/ws"},
                    AdresDurumu{"wss://Relay.Example:8443/a/b?x=1&y=%20", true, "Relay.Example", false, "8443",
                                "Relay.Example:8443", "/a/b?x=1&y=%20"},
                    AdresDurumu{"WSS://h.example:443", true, "h.example", false, "443", "h.example", "/"},
                    AdresDurumu{"ws://h.example", false, "h.example", false, "80", "h.example", "/"},
                    AdresDurumu{"ws://h.example:80/x", false, "h.example", false, "80", "h.example", "/x"},
                    AdresDurumu{"ws://h.example:443/x", false, "h.example", false, "443", "h.example:443", "/x"},
                    AdresDurumu{"wss://127.0.0.1:9000/ws#parca", true, "127.0.0.1", true, "9000", "127.0.0.1:9000",
                                "/ws"},
                    AdresDurumu{"wss://[::1]:9000/ws", true, "::1", true, "9000", "[::1]:9000", "/ws"},
                    AdresDurumu{"wss://h.example:/ws", true, "h.example", false, "443", "h.example", "/ws"}));

TEST(WsHedefHatali, KabulEdilmeyenAdresler) {
  struct Durum {
    const char* adres;
    const char* metin;
  };
  // Without "//", the part before the colon is taken as the scheme, so "h.example:443" is refused
  // for its scheme.
  for (const auto& d : {Durum{"https://h.example/", "desteklenmeyen şema: \"https\""},
                        Durum{"h.example:443", "desteklenmeyen şema: \"h.example\""},
                        Durum{"wss:///yol", "adreste host yok"},
                        Durum{"", "adres çözülemedi: "},
                        Durum{"wss://a b/", "adres çözülemedi: "}}) {
    auto h = baglanti::WsHedefCoz(d.adres);
    ASSERT_FALSE(h) << d.adres;
    EXPECT_TRUE(h.error().Metin().starts_with(d.metin)) << d.adres << " → " << h.error().Metin();
  }
}

}  // namespace
