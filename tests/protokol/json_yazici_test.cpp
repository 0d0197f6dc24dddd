#include "protokol/json_yazici.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "temel/utf8.h"

namespace {

using namespace std::string_literals;
using protokol::json::Deger;
using protokol::json::Dizi;
using protokol::json::Nesne;

std::string metinYaz(std::string_view s) {
  std::string c;
  protokol::json::MetinYaz(c, s);
  return c;
}

struct KacisOrnegi {
  std::string girdi;
  std::string beklenen;
};

TEST(JsonYazici, MetinKacislari) {
  const KacisOrnegi ornekler[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"/", R"("/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"\x01\x1f\x0b", R"("\u0001\u001f\u000b")"},
      {"a\0b"s, R"("a\u0000b")"},
      {"\x7f", "\"\x7f\""},
      {"<a href=\"x\">&amp;</a>", R"("\u003ca href=\"x\"\u003e\u0026amp;\u003c/a\u003e")"},
      {"\u2028x\u2029", R"("\u2028x\u2029")"},
      {"\u2027\u202a", "\"\u2027\u202a\""},
      {"çğışöü İ €", "\"çğışöü İ €\""},
      {"😀", "\"😀\""},
      {"\xff", R"("\ufffd")"},
      {"a\xc3", R"("a\ufffd")"},
      {"\xe2\x82z", R"("\ufffd\ufffdz")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},          // overlong
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // encoded surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},  // U+FFFD itself stays raw
      {"abcdefgh<abcdefg", R"("abcdefgh\u003cabcdefg")"},
      {"abcdefg>", R"("abcdefg\u003e")"},
      {"0123456789abcdef\"", R"("0123456789abcdef\"")"},
  };
  for (const auto& o : ornekler) {
    EXPECT_EQ(metinYaz(o.girdi), o.beklenen) << testing::PrintToString(o.girdi);
  }
}

// The plain byte-by-byte form of the escaping rules, to hold the fast scan against.
std::string basitKacis(std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string c = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const auto k = temel::utf8::Coz(s, i);
    const char32_t r = k.nokta;
    if (!k.gecerli) {
      c += "\\ufffd";
    } else if (r == '"' || r == '\\') {
      c += '\\';
      c += static_cast<char>(r);
    } else if (r == '\n') {
      c += "\\n";
    } else if (r == '\r') {
      c += "\\r";
    } else if (r == '\t') {
      c += "\\t";
    } else if (r == '\b') {
      c += "\\b";
    } else if (r == '\f') {
      c += "\\f";
    } else if (r < 0x20 || r == '<' || r == '>' || r == '&') {
      c += "\\u00";
      c += hex[r >> 4];
      c += hex[r & 0xF];
    } else if (r == 0x2028 || r == 0x2029) {
      c += r == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      c.append(s.substr(i, static_cast<std::size_t>(k.uzunluk)));
    }
    i += static_cast<std::size_t>(k.uzunluk);
  }
  return c + "\"";
}

TEST(JsonYazici, HizliTaramaBasitKuralaUyar) {
  // Random texts mixing plain runs with every kind of special byte at every
  // offset within the eight-byte words.
  const std::string parcalar[] = {"a", "bcdefghij", "\"", "\\", "<", ">", "&", "\n", "\x01", "\x1f",
                                  "\x7f", "é", "€", "😀", "\u2028", "\u2029", "\xff", "\xe2\x80",
                                  "\xc3", " ", "0123456789012345"};
  std::mt19937 r(7);
  for (int tur = 0; tur < 3000; ++tur) {
    std::string s;
    const int n = static_cast<int>(r() % 24);
    for (int i = 0; i < n; ++i) s += parcalar[r() % std::size(parcalar)];
    ASSERT_EQ(metinYaz(s), basitKacis(s)) << testing::PrintToString(s);
  }
}

struct SayiOrnegi {
  double x;
  std::string beklenen;
};

TEST(JsonYazici, SayiBicimleri) {
  const SayiOrnegi ornekler[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {443.0, "443"},
      {123456789.0, "123456789"},
      {0.000001, "0.000001"},
      {0.0000012345, "0.0000012345"},
      {1e-7, "1e-7"},
      {-1.5e-7, "-1.5e-7"},
      {9.999e-7, "9.999e-7"},
      {1e-10, "1e-10"},
      {5e-324, "5e-324"},
      {1e20, "100000000000000000000"},
      {9.999999999999999e20, "999999999999999900000"},
      {123456789012345680.0, "123456789012345680"},
      {1.2345678901234568e-5, "0.000012345678901234568"},
      {-4.5e15, "-4500000000000000"},
      {0.5, "0.5"},
      {12.25, "12.25"},
      {1e21, "1e+21"},
      {-1e21, "-1e+21"},
      {1.5e300, "1.5e+300"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const auto& o : ornekler) {
    std::string c;
    ASSERT_TRUE(protokol::json::SayiYaz(c, o.x));
    EXPECT_EQ(c, o.beklenen);
  }
}

TEST(JsonYazici, SonluOlmayanSayiYazilamaz) {
  const std::pair<double, std::string> ornekler[] = {
      {std::numeric_limits<double>::quiet_NaN(), "json: unsupported value: NaN"},
      {std::numeric_limits<double>::infinity(), "json: unsupported value: +Inf"},
      {-std::numeric_limits<double>::infinity(), "json: unsupported value: -Inf"},
  };
  for (const auto& [x, metin] : ornekler) {
    std::string c;
    auto r = protokol::json::SayiYaz(c, x);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Metin(), metin);
    // Deep inside a value the error still comes out.
    auto d = protokol::json::Yaz(Deger(Nesne{{"a", Dizi{1, Nesne{{"b", x}}}}}));
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().Metin(), metin);
  }
}

TEST(JsonYazici, TamSayilarOndalikYazilir) {
  std::string c;
  protokol::json::TamSayiYaz(c, std::numeric_limits<std::int64_t>::min());
  c += ' ';
  protokol::json::TamSayiYaz(c, 0);
  c += ' ';
  protokol::json::TamSayiYaz(c, 9007199254740993);
  EXPECT_EQ(c, "-9223372036854775808 0 9007199254740993");
}

TEST(JsonYazici, DegerlerVeAnahtarSirasi) {
  const std::pair<Deger, std::string> ornekler[] = {
      {Deger(), "null"},
      {Deger(true), "true"},
      {Deger(false), "false"},
      {Deger(42), "42"},
      {Deger(42.0), "42"},
      {Deger("a<b"), R"("a\u003cb")"},
      {Deger(Dizi{}), "[]"},
      {Deger(Nesne{}), "{}"},
      {Deger(Dizi{1, "x", nullptr, Dizi{}, Nesne{}}), R"([1,"x",null,[],{}])"},
      // Byte order at every depth: "Z" < "_" < "a" < "é".
      {Deger(Nesne{{"é", 1}, {"a", Nesne{{"y", 1}, {"x", Dizi{Nesne{{"q", 1}, {"p", 2}}}}}}, {"_", 2}, {"Z", 3}}),
       R"({"Z":3,"_":2,"a":{"x":[{"p":2,"q":1}],"y":1},"é":1})"},
      {Deger(Nesne{{"<k>\n", 0.5}}), R"({"\u003ck\u003e\n":0.5})"},
  };
  for (const auto& [d, beklenen] : ornekler) {
    auto r = protokol::json::Yaz(d);
    ASSERT_TRUE(r) << r.error().Metin();
    EXPECT_EQ(*r, beklenen);
  }
}

}  // namespace
