/*
 * Tests a protocol library's key helpers: base64 in both directions, public key and nonce
 * decoding, fingerprint and digest, the host taken from a relay address, the byte layout of the
 * challenge text, and Ed25519 key pairs and signatures. Expected values come from published
 * vectors, from fixed tables, or from a second reading of the same rule written here, so the
 * library is not measured against itself alone. The small helpers at the top turn hex and text
 * into the byte vector the library takes and back again. Random inputs use fixed seeds, so a
 * failing case comes back on the next run.
 */
#include "protokol/anahtar_islemleri.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>

namespace {

using protokol::Bayt;

// Reads two hex digits per step, so "af82" gives the bytes AF and 82. The bound i + 1 < size
// leaves out a last unpaired digit, and empty text gives an empty vector, which the first RFC 8032
// vector needs for its empty message.
Bayt hexCoz(std::string_view h) {
  Bayt b;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
    b.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  }
  return b;
}

// Copies the bytes as they are, with no terminating zero added, so the length seen by the library
// is exactly the length of the text.
Bayt bayt(std::string_view s) { return Bayt(s.begin(), s.end()); }

std::string metin(const Bayt& b) { return std::string(b.begin(), b.end()); }

// ---- base64 ----

TEST(Base64, Rfc4648Ornekleri) {
  // The lengths 0 to 6 take in each remainder modulo 3, so groups ending in two, one and no '='
  // all appear.
  const std::pair<std::string_view, std::string_view> ornekler[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [duz, kodlu] : ornekler) {
    EXPECT_EQ(protokol::Base64Kodla(bayt(duz)), kodlu);
    auto c = protokol::Base64Coz(kodlu);
    // A failed decode must end the test here, because the next line dereferences the result.
    ASSERT_TRUE(c) << kodlu;
    EXPECT_EQ(metin(*c), duz);
  }
}

struct CozDurumu {
  // May hold control characters and bytes above 0x7F, which is why failures print it through
  // PrintToString.
  std::string girdi;
  bool gecerli;
  // Not looked at when gecerli is false; those rows leave it empty.
  std::string beklenen;  // decoded bytes when valid
};

TEST(Base64, CozmeKurallari) {
  const CozDurumu durumlar[] = {
      {"Zg", false, ""},              // padding required
      {"Zm8", false, ""},
      {"Zg=", false, ""},             // two characters need two '='
      {"Z===", false, ""},
      {"====", false, ""},
      {"Zm9v=", false, ""},           // padding where a group starts
      {"Zg==Zg==", false, ""},        // data after padding
      {"Zg==A", false, ""},
      {"Zg=A", false, ""},
      {"Zm 9v", false, ""},           // other white space is foreign
      {"Zm\t9v", false, ""},
      {" Zm9v", false, ""},
      {"Zm9-", false, ""},            // URL alphabet is not ours
      {"Zm9_", false, ""},
      {"Zm9v\xc3\xa7", false, ""},
      {"Zm\n9v", true, "foo"},        // line breaks skipped anywhere
      {"\r\nZm9v\r\n", true, "foo"},
      {"Zg==\r\n", true, "f"},
      {"Zg=\n=", true, "f"},
      {"Zm8=\n", true, "fo"},
      {"Zh==", true, "f"},            // non-zero trailing bits accepted
      {"Zm9=", true, "fo"},
      {"\n\r\n", true, ""},
      {"", true, ""},
  };
  // The check and the decoder are held to the same verdict on each row, so a caller may use the
  // check alone to learn whether decoding would succeed.
  for (const auto& d : durumlar) {
    EXPECT_EQ(protokol::Base64Gecerli(d.girdi), d.gecerli) << testing::PrintToString(d.girdi);
    auto c = protokol::Base64Coz(d.girdi);
    ASSERT_EQ(c.has_value(), d.gecerli) << testing::PrintToString(d.girdi);
    if (c) {
      EXPECT_EQ(metin(*c), d.beklenen) << testing::PrintToString(d.girdi);
    }
  }
}

// A plain reading of the rules, to compare the fast check against.
bool kuralaGoreGecerli(std::string_view s) {
  // Line breaks go first, so the length and padding rules below see one unbroken text. "Zg=\n="
  // becomes "Zg==" and counts as properly padded.
  std::string t;
  for (char c : s) {
    if (c != '\r' && c != '\n') t.push_back(c);
  }
  if (t.size() % 4 != 0) return false;
  auto alfabede = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
  };
  // At most two '=' at the very end count as padding. For "Z===" dolgu is 2, the loop then meets
  // '=' at index 1 and refuses it, and "Zg=A" fails likewise because its last character is not
  // '='.
  std::size_t dolgu = 0;
  if (t.size() >= 4 && t[t.size() - 1] == '=') dolgu = t[t.size() - 2] == '=' ? 2 : 1;
  // The subtraction cannot wrap below zero: dolgu is non-zero only when at least four characters
  // are left. Empty text skips the loop and is valid.
  for (std::size_t i = 0; i < t.size() - dolgu; ++i) {
    if (!alfabede(t[i])) return false;
  }
  return true;
}

TEST(Base64, HizliDenetimKuralaUyar) {
  // Every byte value at positions inside and between the 64-byte steps.
  for (const std::size_t konum : {0u, 15u, 16u, 63u, 64u, 100u, 127u, 128u, 190u}) {
    for (int b = 0; b < 256; ++b) {
      // 192 characters are three steps of 64 and a multiple of 4, so the text is valid until one
      // byte is replaced. A line break put there leaves 191 characters, which both readings must
      // refuse for length alone.
      std::string s(192, 'A');
      s[konum] = static_cast<char>(b);
      EXPECT_EQ(protokol::Base64Gecerli(s), kuralaGoreGecerli(s)) << "konum " << konum << " bayt " << b;
    }
  }
  // Random texts over a small alphabet that makes every rule matter.
  std::mt19937 rng(20260923);
  // Repeated letters act as weights: out of 20 characters, two are '=', two are line breaks and
  // two are foreign (space and '-'). With more foreign ones, nearly every text would fail for that
  // reason and the padding rules would hardly be reached.
  const std::string harfler = "AAAAAAAAzz09+/==\r\n -";
  for (int n = 0; n < 20000; ++n) {
    std::string s(rng() % 300, 'A');
    for (char& c : s) c = harfler[rng() % harfler.size()];
    EXPECT_EQ(protokol::Base64Gecerli(s), kuralaGoreGecerli(s)) << testing::PrintToString(s);
  }
}

TEST(Base64, UzunVeriGidipGelir) {
  std::mt19937 rng(7);
  // 48 bytes encode to exactly 64 characters, so 47, 48 and 49 lie around one full step: 64
  // characters with one '=', 64 with none, and 68.
  for (const std::size_t uzunluk : {1u, 47u, 48u, 49u, 1000u, 4097u}) {
    Bayt veri(uzunluk);
    for (auto& b : veri) b = static_cast<std::uint8_t>(rng());
    const std::string kodlu = protokol::Base64Kodla(veri);
    ASSERT_TRUE(protokol::Base64Gecerli(kodlu));
    EXPECT_EQ(protokol::Base64Coz(kodlu).value(), veri);
    // MIME-style lines of 76 characters decode to the same bytes.
    std::string satirli;
    // substr stops at the end of the text, so the last line may be shorter; it still gets its line
    // break.
    for (std::size_t i = 0; i < kodlu.size(); i += 76) satirli += kodlu.substr(i, 76) + "\r\n";
    EXPECT_EQ(protokol::Base64Coz(satirli).value(), veri);
    // One foreign character deep inside is found.
    if (kodlu.size() > 200) {
      // Only the 1000 and 4097 byte inputs get this far, with 1336 and 5464 characters. Index 150
      // lies in the third step of 64, past anything a check of the first step would see.
      std::string bozuk = kodlu;
      bozuk[150] = '.';
      EXPECT_FALSE(protokol::Base64Gecerli(bozuk));
      EXPECT_FALSE(protokol::Base64Coz(bozuk));
    }
  }
}

// ---- public key, nonce, fingerprint, digest ----

TEST(Pubkey, KodlaCozGidipGelir) {
  Bayt genel(32);
  // Runs from 1 to 218 without repeating a value, so swapped or shifted bytes would show in the
  // comparison.
  for (std::size_t i = 0; i < genel.size(); ++i) genel[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const std::string t = protokol::PubkeyKodla(genel);
  // 32 bytes are ten groups of three and two bytes more, which makes eleven groups of four
  // characters, the last with a single '='.
  EXPECT_EQ(t.size(), 44u);
  EXPECT_EQ(t.back(), '=');
  EXPECT_EQ(protokol::PubkeyCoz(t).value(), genel);

  // Without the final '=' it fails; a line feed in the middle is skipped.
  auto eksik = protokol::PubkeyCoz(t.substr(0, 43));
  ASSERT_FALSE(eksik);
  EXPECT_EQ(eksik.error().Metin(), "protokol: pubkey 32 bayt base64 olmalı");
  EXPECT_EQ(protokol::PubkeyCoz(t.substr(0, 20) + "\n" + t.substr(20)).value(), genel);

  // Valid base64 of the wrong length fails the same way.
  for (const std::size_t n : {0u, 31u, 33u, 64u}) {
    // 31 and 33 bytes also encode to 44 characters, so the text length cannot tell them from a
    // proper key; the decoded size has to be checked. Zero bytes give empty text, which is valid
    // base64 and still refused as a key.
    auto r = protokol::PubkeyCoz(protokol::Base64Kodla(Bayt(n, 1)));
    ASSERT_FALSE(r) << n;
    EXPECT_EQ(r.error().Metin(), "protokol: pubkey 32 bayt base64 olmalı");
  }
}

TEST(Nonce, OtuzIkiBaytOlmali) {
  const Bayt n(32, 0x5A);
  EXPECT_EQ(protokol::NonceCoz(protokol::Base64Kodla(n)).value(), n);
  // One input of the wrong size, one that is not base64 at all, and an empty one: the caller gets
  // the same message for the three.
  for (const std::string& kotu : {protokol::Base64Kodla(Bayt(31, 1)), std::string("kısa"), std::string()}) {
    auto r = protokol::NonceCoz(kotu);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Metin(), "protokol: nonce 32 bayt base64 olmalı");
  }
}

TEST(ParmakIzi, IlkDortBaytKucukHex) {
  Bayt genel(32, 0x77);
  genel[0] = 0x01;
  genel[1] = 0xAB;
  // The zero byte must appear as two digits, "00"; the 0x77 bytes after the fourth must leave no
  // trace in the result.
  genel[2] = 0x00;
  genel[3] = 0xFF;
  EXPECT_EQ(protokol::ParmakIzi(protokol::PubkeyKodla(genel)), "01ab00ff");
  // Bad input yields an empty string, not an error, so a caller has to treat an empty fingerprint
  // as "no valid key".
  EXPECT_EQ(protokol::ParmakIzi("anahtar değil"), "");
  EXPECT_EQ(protokol::ParmakIzi(protokol::Base64Kodla(Bayt(16, 1))), "");
}

TEST(AnahtarOzeti, TamBaytlarinSha256si) {
  // Empty input maps to an empty digest, not to the SHA-256 of zero bytes.
  EXPECT_EQ(protokol::AnahtarOzeti(""), "");
  EXPECT_EQ(protokol::AnahtarOzeti("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Not trimmed: a trailing line feed changes the digest.
  EXPECT_EQ(protokol::AnahtarOzeti("abc\n"), "edeaaff3f1774ad2888673770c6d64097e391bc362d7d6fb34982ddf0efd18cb");
  EXPECT_EQ(protokol::AnahtarOzeti("kurulum-anahtari"),
            "3d2685a12d00277306555f73d77ad5bd33b92805fe16ba7ff8df3ab0da0c4a45");
}

// ---- relay host ----

struct HostDurumu {
  std::string adres;
  std::string host;   // expected host, or empty for an error
  std::string hata;   // the error text, or its prefix when it ends in ": "
};

TEST(RelayHost, Adresler) {
  const HostDurumu durumlar[] = {
      {"wss://Relay.Example.COM:8443/ws/yol?x=1", "relay.example.com", ""},
      {"wss://relay.example.com", "relay.example.com", ""},
      {"wss://[2001:DB8::1]:443/", "2001:db8::1", ""},
      {"wss://[::1]", "::1", ""},
      {"wss://relay.example.com:/ws", "relay.example.com", ""},
      {"wss://kisi@relay.example.com/", "relay.example.com", ""},
      {"ws://192.0.2.10:8080", "192.0.2.10", ""},
      {"relay.example.com", "relay.example.com", ""},
      {"Relay.Example.com:443", "relay.example.com", ""},
      {"relay.example.com:443/ws", "relay.example.com", ""},
      {"//relay.example.com/ws", "relay.example.com", ""},
      {"", "", "protokol: relay adresi host içermiyor"},
      {"/yalniz/yol", "", "protokol: relay adresi host içermiyor"},
      {"1.2.3.4:80", "", "protokol: relay adresi çözülemedi: "},
      {"wss://relay example.com", "", "protokol: relay adresi çözülemedi: "},
  };
  for (const auto& d : durumlar) {
    auto r = protokol::RelayHost(d.adres);
    if (d.host.empty()) {
      ASSERT_FALSE(r) << d.adres << " -> " << *r;
      if (d.hata.ends_with(": ")) {
        EXPECT_TRUE(r.error().Metin().starts_with(d.hata)) << r.error().Metin();
        // The prefix by itself would satisfy starts_with, so the text must also be longer than it.
        EXPECT_GT(r.error().Metin().size(), d.hata.size()) << "the parser's description is missing";
      } else {
        EXPECT_EQ(r.error().Metin(), d.hata);
      }
    } else {
      ASSERT_TRUE(r) << d.adres << ": " << r.error().Metin();
      EXPECT_EQ(*r, d.host) << d.adres;
    }
  }
}

// ---- challenge text ----

TEST(MeydanMesaji, YerlesimVeUzunluk) {
  Bayt nonce(32);
  for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<std::uint8_t>(0xA0 + i);
  const std::string host = "relay.example.com";
  const std::string zaman = "2026-09-23T18:56:00Z";
  const Bayt m = protokol::MeydanMesaji(nonce, host, zaman);
  // 56 is 21 for the label, 32 for the nonce and 3 zero separators. With a host of 17 and a time
  // of 20 characters the message has 93 bytes.
  ASSERT_EQ(m.size(), 56 + host.size() + zaman.size());
  EXPECT_EQ(std::string(m.begin(), m.begin() + 21), "tervan-uzak-meydan-v1");
  EXPECT_EQ(m[21], 0);
  EXPECT_EQ(Bayt(m.begin() + 22, m.begin() + 54), nonce);
  EXPECT_EQ(m[54], 0);
  EXPECT_EQ(std::string(m.begin() + 55, m.begin() + 55 + static_cast<long>(host.size())), host);
  EXPECT_EQ(m[55 + host.size()], 0);
  EXPECT_EQ(std::string(m.end() - static_cast<long>(zaman.size()), m.end()), zaman);

  // An empty time still leaves the separator in front of it, so the message ends in a zero byte.
  const Bayt bos = protokol::MeydanMesaji(nonce, host, "");
  ASSERT_EQ(bos.size(), 56 + host.size());
  EXPECT_EQ(bos.back(), 0);
}

// ---- Ed25519 ----

struct Rfc8032Vektoru {
  // Becomes part of the test name, where GoogleTest accepts only letters, digits and underscores.
  const char* ad;
  const char* tohum;
  const char* genel;
  const char* mesaj;
  const char* imza;
};

// RFC 8032, section 7.1.
const Rfc8032Vektoru kVektorler[] = {
    {"TEST1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
     "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"TEST2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
     "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"TEST3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
     "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    {"TEST_SHA_abc", "833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b589"
     "09351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704"},
};

class Ed25519Rfc : public ::testing::TestWithParam<Rfc8032Vektoru> {};

TEST_P(Ed25519Rfc, AnahtarVeImza) {
  const auto& v = GetParam();
  const Bayt tohum = hexCoz(v.tohum);
  const Bayt genel = hexCoz(v.genel);
  ASSERT_EQ(tohum.size(), 32u);

  // The span has a fixed extent of 32 and reads that many bytes from the pointer, so the size
  // assertion above must come first.
  const auto cift = protokol::AnahtarCiftiTohumdan(std::span<const std::uint8_t, 32>(tohum.data(), 32));
  EXPECT_EQ(cift.Genel, genel);
  // The private key is the 32-byte seed followed by the 32-byte public key, 64 bytes in all.
  Bayt ozel = tohum;
  ozel.insert(ozel.end(), genel.begin(), genel.end());
  EXPECT_EQ(cift.Ozel, ozel);

  auto imza = protokol::Imzala(ozel, hexCoz(v.mesaj));
  ASSERT_TRUE(imza) << imza.error().Metin();
  // A 64-byte signature makes 22 groups of four characters.
  EXPECT_EQ(imza->size(), 88u);
  EXPECT_EQ(*imza, protokol::Base64Kodla(hexCoz(v.imza)));
}

INSTANTIATE_TEST_SUITE_P(Bolum71, Ed25519Rfc, ::testing::ValuesIn(kVektorler),
                         [](const auto& bilgi) { return std::string(bilgi.param.ad); });

// Verifies through OpenSSL directly, so a signature is judged by code other than the library
// function that made it. Ed25519 takes no separate digest, hence the null digest argument and the
// one-shot verify call. The && chain stops at a failed allocation, and both free functions accept
// null.
bool dogrula(const Bayt& genel, const Bayt& mesaj, const std::string& imzaB64) {
  const auto imza = protokol::Base64Coz(imzaB64).value();
  EVP_PKEY* k = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, genel.data(), genel.size());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = k && ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, k) == 1 &&
                  EVP_DigestVerify(ctx, imza.data(), imza.size(), mesaj.data(), mesaj.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(k);
  return ok;
}

TEST(Imzala, OzelAnahtar64BaytOlmali) {
  for (const std::size_t n : {0u, 32u, 63u, 65u}) {
    // 32 is the size of a bare seed: it is refused too, not expanded to a full key.
    auto r = protokol::Imzala(Bayt(n, 1), bayt("mesaj"));
    ASSERT_FALSE(r) << n;
    EXPECT_EQ(r.error().Metin(), "protokol: özel anahtar 64 bayt olmalı");
  }
}

TEST(Imzala, UretilenAnahtarlaDeterministikVeDogrulanir) {
  auto cift = protokol::AnahtarCiftiUret();
  ASSERT_TRUE(cift) << cift.error().Metin();
  ASSERT_EQ(cift->Genel.size(), 32u);
  ASSERT_EQ(cift->Ozel.size(), 64u);
  EXPECT_EQ(Bayt(cift->Ozel.begin() + 32, cift->Ozel.end()), cift->Genel);

  auto ikinci = protokol::AnahtarCiftiUret();
  ASSERT_TRUE(ikinci);
  // Guards against a generator that returns the same key on each call.
  EXPECT_NE(ikinci->Genel, cift->Genel);

  const Bayt mesaj = protokol::MeydanMesaji(Bayt(32, 9), "relay.example.com", "1758653760");
  const auto a = protokol::Imzala(cift->Ozel, mesaj);
  const auto b = protokol::Imzala(cift->Ozel, mesaj);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(a->size(), 88u);
  EXPECT_EQ(*a, *b);
  EXPECT_TRUE(dogrula(cift->Genel, mesaj, *a));
  Bayt baska = mesaj;
  // Flips one bit in the last byte of the message; the same signature must no longer verify.
  baska.back() ^= 1;
  EXPECT_FALSE(dogrula(cift->Genel, baska, *a));
}

TEST(Imzala, TohumdanImzalarSaklananGenelYariyaBakmaz) {
  // A damaged public half does not change the signature: it is the seed's
  // canonical one, valid for the key the seed determines.
  const auto& v = kVektorler[2];
  Bayt ozel = hexCoz(v.tohum);
  const Bayt genel = hexCoz(v.genel);
  ozel.insert(ozel.end(), genel.begin(), genel.end());
  Bayt bozuk = ozel;
  // Index 40 lies in the second half, bytes 32 to 63, so the seed stays whole and only the stored
  // public key is damaged.
  bozuk[40] ^= 0xFF;
  const Bayt mesaj = hexCoz(v.mesaj);
  EXPECT_EQ(protokol::Imzala(bozuk, mesaj).value(), protokol::Imzala(ozel, mesaj).value());
}

}  // namespace
