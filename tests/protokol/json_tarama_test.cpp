#include "protokol/json_tarama.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using protokol::json::tarama::Kume;

template <Kume K>
std::size_t basitUzunluk(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && protokol::json::tarama::duz<K>(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

template <Kume K>
void karsilastir(std::mt19937& r) {
  const std::string ozeller = std::string("\"\\<>&\x00\x01\x1f\x7f\x80\xc3\xff ", 13);
  for (int tur = 0; tur < 20000; ++tur) {
    // A plain run of any length, then one byte that may end it, then more.
    std::string s(r() % 200, 'a');
    for (char& c : s) c = static_cast<char>(0x20 + r() % 0x5F);
    for (char& c : s) {
      if (!protokol::json::tarama::duz<K>(static_cast<unsigned char>(c))) c = 'x';
    }
    const std::size_t n = s.size();
    if (r() % 4 != 0 && n > 0) s[r() % n] = ozeller[r() % ozeller.size()];
    s += std::string(r() % 20, 'y');
    const std::size_t beklenen = basitUzunluk<K>(s);
    ASSERT_EQ(protokol::json::tarama::DuzUzunlukSwar<K>(s.data(), s.size()), beklenen) << testing::PrintToString(s);
#if defined(__SSE2__)
    ASSERT_EQ(protokol::json::tarama::DuzUzunlukSse2<K>(s.data(), s.size()), beklenen) << testing::PrintToString(s);
#endif
    ASSERT_EQ(protokol::json::tarama::DuzUzunluk<K>(s.data(), s.size()), beklenen);
  }
}

TEST(JsonTarama, HizliYollarBaytBaytTaramayaUyar) {
  std::mt19937 r(5);
  karsilastir<Kume::Okunan>(r);
  karsilastir<Kume::Atlanan>(r);
  karsilastir<Kume::Yazilan>(r);
}

TEST(JsonTarama, Kumeler) {
  using protokol::json::tarama::duz;
  const std::tuple<unsigned char, bool, bool, bool> ornekler[] = {
      // byte, plain when read and kept, read and skipped, written
      {'a', true, true, true},      {' ', true, true, true},      {'"', false, false, false},
      {'\\', false, false, false},  {'<', true, true, false},     {'>', true, true, false},
      {'&', true, true, false},     {0x00, false, false, false},  {0x1f, false, false, false},
      {0x7f, true, true, true},     {0x80, false, true, false},   {0xff, false, true, false},
      {'/', true, true, true},      {'\'', true, true, true},
  };
  for (const auto& [c, okunan, atlanan, yazilan] : ornekler) {
    EXPECT_EQ(duz<Kume::Okunan>(c), okunan) << int(c);
    EXPECT_EQ(duz<Kume::Atlanan>(c), atlanan) << int(c);
    EXPECT_EQ(duz<Kume::Yazilan>(c), yazilan) << int(c);
  }
}

}  // namespace
