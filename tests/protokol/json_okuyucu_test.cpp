#include "protokol/json_okuyucu.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "protokol/json_yazici.h"
#include "protokol/mesaj.h"
#include "temel/utf8.h"

namespace {

using namespace std::string_literals;
using protokol::json::Deger;
using protokol::json::DegerOku;
using protokol::json::Dizi;
using protokol::json::Nesne;

constexpr std::string_view kFFFD = "\xEF\xBF\xBD";

std::string hataMetni(std::string_view girdi) {
  auto r = DegerOku(girdi);
  return r ? "<kabul edildi>" : r.error().Metin();
}

TEST(JsonOkuyucu, DegerTurleri) {
  const std::pair<std::string, Deger> ornekler[] = {
      {"null", Deger()},
      {"true", Deger(true)},
      {" false ", Deger(false)},
      {"443", Deger(443.0)},
      {"443.0", Deger(443.0)},
      {"4.43e2", Deger(443.0)},
      {"-1.5E-3", Deger(-0.0015)},
      {"1e-400", Deger(0.0)},
      {"\"a\"", Deger("a")},
      {"[]", Deger(Dizi{})},
      {"{}", Deger(Nesne{})},
      {"\t\r\n [1, \"x\" ,true,null,{\"a\":[]}]\n", Deger(Dizi{1.0, "x", true, nullptr, Nesne{{"a", Dizi{}}}})},
      // The last of equal keys wins, also over a nested value.
      {R"({"a":{"b":1},"b":2,"a":{"c":3}})", Deger(Nesne{{"a", Nesne{{"c", 3.0}}}, {"b", 2.0}})},
      {R"({"a":1,"a":null})", Deger(Nesne{{"a", nullptr}})},
  };
  for (const auto& [girdi, beklenen] : ornekler) {
    auto r = DegerOku(girdi);
    ASSERT_TRUE(r) << girdi << ": " << r.error().Metin();
    EXPECT_EQ(*r, beklenen) << girdi;
  }
  auto eksiSifir = DegerOku("-0");
  ASSERT_TRUE(eksiSifir);
  EXPECT_TRUE(std::signbit(std::get<double>(eksiSifir->v)));
  EXPECT_TRUE(std::signbit(std::get<double>(DegerOku("-1e-999")->v)));
}

TEST(JsonOkuyucu, MetinCozumu) {
  const std::pair<std::string, std::string> ornekler[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20AC")", "Aé€"},
      {R"("\u0000")", "\0"s},
      {R"("\ud83d\ude00")", "😀"},
      {R"("\uD83D\uDE00")", "😀"},
      // Lone surrogates become U+FFFD; what follows is read on its own.
      {R"("\ud800")", std::string(kFFFD)},
      {R"("\udc00")", std::string(kFFFD)},
      {R"("\ud800x")", std::string(kFFFD) + "x"},
      {R"("\ud800\u0041")", std::string(kFFFD) + "A"},
      {R"("\ud800\ud800")", std::string(kFFFD) + std::string(kFFFD)},
      {R"("\udc00\ud800\udc00")", std::string(kFFFD) + "𐀀"},
      {R"("\ud800\n")", std::string(kFFFD) + "\n"},
      // Invalid bytes become U+FFFD one by one; valid UTF-8 stays.
      {"\"\xff\"", std::string(kFFFD)},
      {"\"a\xe2\x82z\"", "a" + std::string(kFFFD) + std::string(kFFFD) + "z"},
      {"\"\xed\xa0\x80\"", std::string(kFFFD) + std::string(kFFFD) + std::string(kFFFD)},
      {"\"çğış 😀 \x7f\"", "çğış 😀 \x7f"},
      {"\"0123456789abcdef\xc3\"", "0123456789abcdef" + std::string(kFFFD)},
  };
  for (const auto& [girdi, beklenen] : ornekler) {
    auto r = DegerOku(girdi);
    ASSERT_TRUE(r) << girdi << ": " << r.error().Metin();
    EXPECT_EQ(std::get<std::string>(r->v), beklenen) << girdi;
  }
}

TEST(JsonOkuyucu, SozdizimHatalari) {
  const std::pair<std::string, std::string> ornekler[] = {
      {"", "unexpected end of JSON input"},
      {" \n", "unexpected end of JSON input"},
      {"{", "unexpected end of JSON input"},
      {R"({"a")", "unexpected end of JSON input"},
      {R"({"a":)", "unexpected end of JSON input"},
      {R"(["a",)", "unexpected end of JSON input"},
      {R"("abc)", "unexpected end of JSON input"},
      {R"("\u12)", "unexpected end of JSON input"},
      {"tru", "unexpected end of JSON input"},
      {"-", "unexpected end of JSON input"},
      {"1.", "unexpected end of JSON input"},
      {"1e+", "unexpected end of JSON input"},
      {"x", "invalid character 'x' looking for beginning of value"},
      {"'a'", "invalid character '\\'' looking for beginning of value"},
      {"\f{}", "invalid character '\\f' looking for beginning of value"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {R"({"a":1}x)", "invalid character 'x' after top-level value"},
      {R"({"a":1} })", "invalid character '}' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"truex", "invalid character 'x' after top-level value"},
      {R"({"a" 1})", "invalid character '1' after object key"},
      {R"({"a":1 "b":2})", "invalid character '\"' after object key:value pair"},
      {R"({"a":1])", "invalid character ']' after object key:value pair"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {R"({"a":1,})", "invalid character '}' looking for beginning of object key string"},
      {"[1 2]", "invalid character '2' after array element"},
      {"\"a\x01\"", "invalid character '\\x01' in string literal"},
      {"\"a\tb\"", "invalid character '\\t' in string literal"},
      {R"("\x")", "invalid character 'x' in string escape code"},
      {R"("\u12g4")", "invalid character 'g' in \\u hexadecimal character escape"},
      {R"("\ud800\u12g4")", "invalid character 'g' in \\u hexadecimal character escape"},
      {"-x", "invalid character 'x' in numeric literal"},
      {"-.5", "invalid character '.' in numeric literal"},
      {"1.x", "invalid character 'x' after decimal point in numeric literal"},
      {"1ex", "invalid character 'x' in exponent of numeric literal"},
      {"1e+-2", "invalid character '-' in exponent of numeric literal"},
      {"+1", "invalid character '+' looking for beginning of value"},
      {"trux", "invalid character 'x' in literal true (expecting 'e')"},
      {"nul1", "invalid character '1' in literal null (expecting 'l')"},
      {"fals", "unexpected end of JSON input"},
      {"\xff", "invalid character '\\xff' looking for beginning of value"},
  };
  for (const auto& [girdi, beklenen] : ornekler) {
    EXPECT_EQ(hataMetni(girdi), beklenen) << testing::PrintToString(girdi);
  }
}

TEST(JsonOkuyucu, SayiTasmasiTurHatasidir) {
  EXPECT_EQ(hataMetni("[1e400]"), "json: cannot unmarshal number 1e400 into value of type float64");
  EXPECT_EQ(hataMetni("-1e309"), "json: cannot unmarshal number -1e309 into value of type float64");
  // A later syntax error still comes first.
  EXPECT_EQ(hataMetni("[1e400,]"), "invalid character ']' looking for beginning of value");
}

TEST(JsonOkuyucu, DerinlikSiniri) {
  const std::size_t n = protokol::json::kEnFazlaDerinlik;
  auto tam = DegerOku(std::string(n, '[') + std::string(n, ']'));
  ASSERT_TRUE(tam) << tam.error().Metin();
  EXPECT_EQ(hataMetni(std::string(n + 1, '[') + std::string(n + 1, ']')), "exceeded max depth 1000");
  EXPECT_EQ(hataMetni(std::string(n, '{')), "invalid character '{' looking for beginning of object key string");
  // A whole frame of '[' is an error value, not a crash.
  EXPECT_EQ(hataMetni(std::string(16 << 20, '[')), "exceeded max depth 1000");
}

// Free-form values are built against a budget: up to it a value is read
// whole, past it the text is refused before it costs more memory.
TEST(JsonOkuyucu, DegerButcesi) {
  const std::size_t n = protokol::json::kEnFazlaDugum;
  const auto dizi = [](std::size_t eleman) {
    std::string m = "[";
    for (std::size_t i = 0; i < eleman; ++i) m += i == 0 ? "{}" : ",{}";
    return m + "]";
  };
  auto tam = DegerOku(dizi(n - 1));  // the array itself is one value
  ASSERT_TRUE(tam) << tam.error().Metin();
  EXPECT_EQ(std::get<protokol::json::Dizi>(tam->v).size(), n - 1);
  EXPECT_EQ(hataMetni(dizi(n)), "exceeded max values 100000");
  EXPECT_EQ(hataMetni(R"({"a":)" + dizi(n) + "}"), "exceeded max values 100000");
}

// A whole 16 MiB command frame whose parameters hold millions of `{}`.
TEST(JsonOkuyucu, BuyukKomutCercevesiButcedeReddedilir) {
  std::string cerceve = R"({"tip":"komut","oturum_id":"o1","komut_id":"k1","komut":"ag_tani","parametreler":{"a":[{})";
  const std::string son = "]}}";
  cerceve.reserve(16 << 20);
  while (cerceve.size() + 3 + son.size() <= (16u << 20)) cerceve += ",{}";
  cerceve += son;
  auto m = protokol::Coz(cerceve);
  ASSERT_FALSE(m);
  EXPECT_NE(m.error().Metin().find("exceeded max values 100000"), std::string::npos) << m.error().Metin();
}

TEST(JsonOkuyucu, AnahtarKatlama) {
  const std::tuple<std::string, std::string, bool> ornekler[] = {
      {"tip", "tip", true},
      {"TIP", "tip", true},
      {"tIp", "tip", true},
      {"veri_B64", "veri_b64", true},
      {"\u212Aod", "kod", true},        // Kelvin sign folds to K
      {"\u017Furum", "surum", true},    // long s folds to S
      {"\u017FURUM", "surum", true},
      {"t\u0130p", "tip", false},       // dotted capital I does not fold to i
      {"t\u0131p", "tip", false},       // nor does dotless i
      {"ti", "tip", false},
      {"tipx", "tip", false},
      {"", "tip", false},
      {"t\xffp", "tip", false},
      {"\u212A", "s", false},
      {"KOD_\u212A", "kod_k", true},
      {"TİP", "tip", false},
  };
  for (const auto& [anahtar, alan, beklenen] : ornekler) {
    EXPECT_EQ(protokol::json::AnahtarEslesir(anahtar, alan), beklenen) << anahtar << " / " << alan;
  }
}

// A small record for the field rules.
struct Ornek {
  std::string s;
  bool b = false;
  std::int64_t n = 0;
  protokol::json::MetinListesi l;
  Nesne o;
  std::string sB;  // the field "AB", to see an exact key win over a folded one

  std::array<protokol::json::Alan, 6> alanlar() {
    return {{{"s", &s}, {"b", &b}, {"n", &n}, {"l", &l}, {"o", &o}, {"ab", &sB}}};
  }
  temel::Belki<> oku(std::string_view metin) {
    auto a = alanlar();
    return protokol::json::NesneOku(metin, a, "ornek");
  }
};

TEST(JsonOkuyucuKayit, AlanlarOkunur) {
  Ornek o;
  auto r = o.oku(R"( {"s":"x\u003c","b":true,"n":-9223372036854775808,"l":["a",null,"b"],)"
                 R"("o":{"p":443,"q":443.0,"r":4.43e2,"z":[{}]},"bilinmeyen":{"x":[1,{"y":null}]}} )");
  ASSERT_TRUE(r) << r.error().Metin();
  EXPECT_EQ(o.s, "x<");
  EXPECT_TRUE(o.b);
  EXPECT_EQ(o.n, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(o.l, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(o.o, (Nesne{{"p", 443.0}, {"q", 443.0}, {"r", 443.0}, {"z", Dizi{Nesne{}}}}));
}

TEST(JsonOkuyucuKayit, AnahtarlarHarfBuyuklugunuGozetmez) {
  Ornek o;
  ASSERT_TRUE(o.oku(R"({"S":"a","B":true,"N":7,"L":[],"O":{"K":1}})"));
  EXPECT_EQ(o.s, "a");
  EXPECT_TRUE(o.b);
  EXPECT_EQ(o.n, 7);
  EXPECT_EQ(o.l, std::vector<std::string>{});
  // Keys inside an object value keep their case.
  EXPECT_EQ(o.o, (Nesne{{"K", 1.0}}));

  Ornek tamEslesme;
  ASSERT_TRUE(tamEslesme.oku(R"({"ab":"kucuk","AB":"buyuk"})"));
  EXPECT_EQ(tamEslesme.sB, "buyuk");
}

TEST(JsonOkuyucuKayit, TamEslesmeOnceGelir) {
  std::string kucuk, buyuk;
  const protokol::json::Alan alanlar[] = {{"ab", &kucuk}, {"AB", &buyuk}};
  ASSERT_TRUE(protokol::json::NesneOku(R"({"AB":"1","Ab":"2"})", alanlar, "ornek"));
  EXPECT_EQ(buyuk, "1");
  EXPECT_EQ(kucuk, "2");  // no exact match: the first field that folds equal
}

TEST(JsonOkuyucuKayit, SonTekrarKazanirNullBosaltir) {
  Ornek o;
  ASSERT_TRUE(o.oku(R"({"s":"a","S":"b","l":["x"],"l":["y","z"],"o":{"a":1},"o":{"b":2},"n":1,"n":2})"));
  EXPECT_EQ(o.s, "b");
  EXPECT_EQ(o.l, (std::vector<std::string>{"y", "z"}));
  EXPECT_EQ(o.o, (Nesne{{"b", 2.0}}));  // replaced, not merged
  EXPECT_EQ(o.n, 2);

  ASSERT_TRUE(o.oku(R"({"s":null,"b":null,"n":null,"l":null,"o":null})"));
  EXPECT_EQ(o.s, "");
  EXPECT_FALSE(o.b);
  EXPECT_EQ(o.n, 0);
  EXPECT_FALSE(o.l.has_value());
  EXPECT_TRUE(o.o.empty());

  Ornek d;
  d.s = "once";
  ASSERT_TRUE(d.oku("null"));
  EXPECT_EQ(d.s, "once");  // a top-level null leaves the fields as they are
  ASSERT_TRUE(d.oku(" {} "));
}

TEST(JsonOkuyucuKayit, AlanTuruKati) {
  const std::pair<std::string, std::string> ornekler[] = {
      {R"({"n":1.0})", "json: cannot unmarshal number 1.0 into field ornek.n of type int64"},
      {R"({"n":60.0})", "json: cannot unmarshal number 60.0 into field ornek.n of type int64"},
      {R"({"n":1e3})", "json: cannot unmarshal number 1e3 into field ornek.n of type int64"},
      {R"({"n":9223372036854775808})",
       "json: cannot unmarshal number 9223372036854775808 into field ornek.n of type int64"},
      {R"({"n":"1"})", "json: cannot unmarshal string into field ornek.n of type int64"},
      {R"({"n":true})", "json: cannot unmarshal bool into field ornek.n of type int64"},
      {R"({"s":1})", "json: cannot unmarshal number into field ornek.s of type string"},
      {R"({"s":["a"]})", "json: cannot unmarshal array into field ornek.s of type string"},
      {R"({"s":{}})", "json: cannot unmarshal object into field ornek.s of type string"},
      {R"({"b":1})", "json: cannot unmarshal number into field ornek.b of type bool"},
      {R"({"b":"true"})", "json: cannot unmarshal string into field ornek.b of type bool"},
      {R"({"l":"a"})", "json: cannot unmarshal string into field ornek.l of type []string"},
      {R"({"l":{}})", "json: cannot unmarshal object into field ornek.l of type []string"},
      {R"({"l":["a",1]})", "json: cannot unmarshal number into field ornek.l of type string"},
      {R"({"l":[["a"]]})", "json: cannot unmarshal array into field ornek.l of type string"},
      {R"({"o":[]})", "json: cannot unmarshal array into field ornek.o of type object"},
      {R"({"o":"x"})", "json: cannot unmarshal string into field ornek.o of type object"},
      {R"({"o":{"a":1e400}})", "json: cannot unmarshal number 1e400 into field ornek.o of type float64"},
      // The first kind error is kept ...
      {R"({"n":"x","s":1})", "json: cannot unmarshal string into field ornek.n of type int64"},
      // ... but any syntax error, even a later one, comes first.
      {R"({"n":1.0,"s":})", "invalid character '}' looking for beginning of value"},
      {R"({"n":1.0} x)", "invalid character 'x' after top-level value"},
      {R"({"l":[1,]})", "invalid character ']' looking for beginning of value"},
      {"[]", "json: cannot unmarshal array into value of type ornek"},
      {"\"x\"", "json: cannot unmarshal string into value of type ornek"},
      {"5", "json: cannot unmarshal number into value of type ornek"},
      {"[", "unexpected end of JSON input"},
      {"{\"s\":\"a\"", "unexpected end of JSON input"},
  };
  for (const auto& [girdi, beklenen] : ornekler) {
    Ornek o;
    auto r = o.oku(girdi);
    ASSERT_FALSE(r) << girdi;
    EXPECT_EQ(r.error().Metin(), beklenen) << girdi;
  }
  Ornek o;
  ASSERT_TRUE(o.oku(R"({"n":-0})"));
  EXPECT_EQ(o.n, 0);
}

TEST(JsonOkuyucuKayit, DerinlikUstNesneyleSayilir) {
  const std::size_t n = protokol::json::kEnFazlaDerinlik;
  Ornek o;
  // The record's own object is the first level.
  ASSERT_TRUE(o.oku(R"({"x":)" + std::string(n - 1, '[') + std::string(n - 1, ']') + "}"));
  auto r = o.oku(R"({"x":)" + std::string(n, '[') + std::string(n, ']') + "}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Metin(), "exceeded max depth 1000");
  r = o.oku(R"({"o":{"a":)" + std::string(n - 2, '[') + std::string(n - 2, ']') + "}}");
  ASSERT_TRUE(r) << r.error().Metin();
  r = o.oku(R"({"l":[)" + std::string(n, '[') + std::string(n, ']') + "]}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Metin(), "exceeded max depth 1000");
}

// Random values: written and read back they stay the same.
Deger rastgeleDeger(std::mt19937_64& r, int derinlik) {
  static const std::string metinler[] = {"", "a", "<&>", "\u2028", "çğ", "😀", "\"\\", "\x01\n", "\xff"};
  switch (r() % (derinlik > 3 ? 5 : 7)) {
    case 0: return Deger();
    case 1: return Deger(r() % 2 == 0);
    case 2: {
      double d;
      do {
        const std::uint64_t bitler = r();
        std::memcpy(&d, &bitler, sizeof d);
      } while (!std::isfinite(d));
      return Deger(d);
    }
    case 3: return Deger(static_cast<double>(static_cast<std::int32_t>(r())) / 8);
    case 4: return Deger(metinler[r() % std::size(metinler)] + metinler[r() % std::size(metinler)]);
    case 5: {
      Dizi d;
      for (int i = static_cast<int>(r() % 4); i > 0; --i) d.push_back(rastgeleDeger(r, derinlik + 1));
      return Deger(std::move(d));
    }
    default: {
      Nesne n;
      for (int i = static_cast<int>(r() % 4); i > 0; --i) {
        n[metinler[r() % std::size(metinler)] + "k"] = rastgeleDeger(r, derinlik + 1);
      }
      return Deger(std::move(n));
    }
  }
}

// Invalid bytes are written as U+FFFD, so read back they are U+FFFD.
void gecersizleriDuzelt(Deger& d) {
  if (auto* s = std::get_if<std::string>(&d.v)) {
    std::string t;
    for (std::size_t i = 0; i < s->size();) {
      const auto k = temel::utf8::Coz(*s, i);
      temel::utf8::Ekle(t, k.nokta);
      i += static_cast<std::size_t>(k.uzunluk);
    }
    *s = t;
  } else if (auto* a = std::get_if<Dizi>(&d.v)) {
    for (auto& e : *a) gecersizleriDuzelt(e);
  } else if (auto* n = std::get_if<Nesne>(&d.v)) {
    Nesne yeni;
    for (auto& [k, e] : *n) {
      Deger anahtar(k);
      gecersizleriDuzelt(anahtar);
      gecersizleriDuzelt(e);
      yeni[std::get<std::string>(anahtar.v)] = e;
    }
    *n = std::move(yeni);
  }
}

TEST(JsonOkuyucu, YazilanGeriOkunur) {
  std::mt19937_64 r(11);
  for (int tur = 0; tur < 2000; ++tur) {
    Deger d = rastgeleDeger(r, 0);
    auto yazi = protokol::json::Yaz(d);
    ASSERT_TRUE(yazi);
    auto okunan = DegerOku(*yazi);
    ASSERT_TRUE(okunan) << *yazi << ": " << okunan.error().Metin();
    gecersizleriDuzelt(d);
    ASSERT_EQ(*okunan, d) << *yazi;
    // Written again, the text is that of the value read.
    EXPECT_EQ(protokol::json::Yaz(*okunan).value(), protokol::json::Yaz(d).value());
  }
}

}  // namespace
