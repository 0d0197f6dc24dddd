/*
 * Pins down which relay addresses the agent accepts and how refusals are worded. Addresses go
 * through relayGuvenli one at a time, and the error text is compared with messages built from the
 * same host constant the agent has built in. The development switch is tested by changing the
 * environment between calls, so those tests go through the fixture. The case-insensitive
 * comparison is tested on its own.
 */
#include "ajan/relay_guvenli.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ajan/derleme_sabitleri.h"
#include "ajan/gelistirme_ortami.h"

namespace {

using RelayGuvenli = GelistirmeOrtami;

const std::string kHost(ajan::kRelayHost);

std::string buyukHarf(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The host with its first character percent-encoded.
std::string kodlanmisHost() { return fmt::format("%{:02X}{}", kHost[0], kHost.substr(1)); }

std::string semaMesaji(std::string_view tirnakli) {
  return "relay yalnız şifreli (wss://) olabilir; " + std::string(tirnakli) +
         " reddedildi — sahte/şifresiz sunucu koruması";
}

std::string hostMesaji(std::string_view tirnakli) {
  return "relay yalnız " + kHost + " olabilir; " + std::string(tirnakli) + " reddedildi — sahte sunucu koruması";
}

struct Durum {
  std::string relay;
  std::string hata;  // empty: accepted
};

TEST_F(RelayGuvenli, RelayAdresleri) {
  // The scheme is judged before the host: an address without a scheme gets the scheme message with
  // "", and the host message appears only for wss. Letter case, port, path, query and user name do
  // not count. A percent-encoded host is decoded first, so %22 and %0a come out as an escaped
  // quote and newline. The host must match whole, not just as a prefix.
  const std::vector<Durum> durumlar = {
      {std::string(ajan::kRelayAdresi), ""},
      {"wss://" + kHost, ""},
      {"WSS://" + buyukHarf(kHost) + ":8443/baska/yol?x=1#y", ""},
      {"wss://kullanici:parola@" + kHost + ":1/", ""},
      {"wss://" + kodlanmisHost() + "/uzak/ws", ""},
      {"ws://" + kHost + "/uzak/ws", semaMesaji("\"ws\"")},
      {"WS://" + kHost + "/uzak/ws", semaMesaji("\"ws\"")},
      {"https://" + kHost + "/uzak/ws", semaMesaji("\"https\"")},
      {"", semaMesaji("\"\"")},
      {kHost + "/uzak/ws", semaMesaji("\"\"")},
      {"//" + kHost + "/uzak/ws", semaMesaji("\"\"")},
      {"wss://sahte.example:443/uzak/ws", hostMesaji("\"sahte.example\"")},
      {"wss://" + kHost + ".sahte.example/uzak/ws", hostMesaji("\"" + kHost + ".sahte.example\"")},
      {"wss://[2001:db8::1]:8443/uzak/ws", hostMesaji("\"2001:db8::1\"")},
      {"wss://198.51.100.7:443/", hostMesaji("\"198.51.100.7\"")},
      {"wss:///uzak/ws", hostMesaji("\"\"")},
      {"wss://a%22b%0a/", hostMesaji("\"a\\\"b\\n\"")},
  };
  for (const auto& d : durumlar) {
    auto r = ajan::relayGuvenli(d.relay);
    if (d.hata.empty()) {
      EXPECT_TRUE(r) << d.relay << ": " << r.error().Metin();
    } else {
      // Stops here on a wrongly accepted address, since the next line reads error(), which needs a
      // refusal.
      ASSERT_FALSE(r) << d.relay;
      EXPECT_EQ(r.error().Metin(), d.hata) << d.relay;
    }
  }
}

TEST_F(RelayGuvenli, CozumlenemeyenAdres) {
  // An unclosed bracket, a percent sign without hex digits, and a space in the host. The reason
  // after the prefix is not pinned, only that there is one.
  for (std::string relay : {"wss://[2001:db8::1", "wss://%zz/", "wss://a b/"}) {
    auto r = ajan::relayGuvenli(relay);
    ASSERT_FALSE(r) << relay;
    EXPECT_TRUE(r.error().Metin().starts_with("relay adresi çözümlenemedi: ")) << r.error().Metin();
    EXPECT_GT(r.error().Metin().size(), std::string_view("relay adresi çözümlenemedi: ").size());
  }
}

TEST_F(RelayGuvenli, YalnizBirKorumayiKaldirir) {
  ayarla("1");
  // Even text that cannot be parsed passes, so the switch has to win over parse errors as well.
  for (std::string relay : {"ws://127.0.0.1:8080/uzak/ws", "wss://sahte.example/", "", "adres değil [", "http://["}) {
    EXPECT_TRUE(ajan::relayGuvenli(relay)) << relay;
  }
  // Read on every call: clearing it brings the guard back at once.
  unsetenv(kAd);
  EXPECT_FALSE(ajan::relayGuvenli("ws://127.0.0.1:8080/uzak/ws"));

  // Only the exact text 1 lifts the guard; "1 " and 01 do not. The address has the right host, so
  // just its ws scheme is left to refuse.
  for (const char* deger : {"true", "0", "", "1 ", "01", "yes"}) {
    ayarla(deger);
    auto r = ajan::relayGuvenli("ws://" + kHost + "/uzak/ws");
    ASSERT_FALSE(r) << "UZAK_GELISTIRME=" << deger;
    EXPECT_EQ(r.error().Metin(), semaMesaji("\"ws\"")) << "UZAK_GELISTIRME=" << deger;
  }
}

struct Karsilastirma {
  std::string_view a, b;
  bool esit;
};

TEST(EsitHarfDuyarsiz, UnicodeBasitHarfKatlamasi) {
  // Simple folding maps one code point to one, but byte lengths may differ: k is one byte and
  // U+212A three, yet they are equal. Unequal sizes alone decide nothing.
  const std::vector<Karsilastirma> durumlar = {
      {"", "", true},
      {"relay.tervan.example", "RELAY.Tervan.EXAMPLE", true},
      {"abc", "abd", false},
      {"abc", "ab", false},
      {"ab", "abc", false},
      {"k", "K", true},
      {"k", "\u212A", true},  // KELVIN SIGN
      {"K", "\u212A", true},
      {"s", "\u017F", true},  // LATIN SMALL LETTER LONG S
      {"S", "\u017F", true},
      {"\u00DF", "\u1E9E", true},  // ß and capital sharp s
      {"\u00DF", "ss", false},     // full folding is not simple folding
      {"\u03C3", "\u03A3", true},  // σ Σ ς share one orbit
      {"\u03C2", "\u03A3", true},
      {"\u00E9", "\u00C9", true},   // é É
      {"\u00E5", "\u212B", true},   // å and ANGSTROM SIGN
      {"i", "\u0130", false},       // İ has no simple folding to i
      {"I", "\u0131", false},       // nor ı to I
      {"\xff", "\xff", true},
      {"\xff", "\xfe", false},
      {"\xff", "\uFFFD", false},  // an invalid byte is not the replacement character
      {"pos\u212Ai.example", "POSKI.EXAMPLE", true},
  };
  for (const auto& d : durumlar) {
    EXPECT_EQ(ajan::esitHarfDuyarsiz(d.a, d.b), d.esit) << d.a << " / " << d.b;
    EXPECT_EQ(ajan::esitHarfDuyarsiz(d.b, d.a), d.esit) << d.b << " / " << d.a;
  }
}

}  // namespace
