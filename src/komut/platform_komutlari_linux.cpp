#include "komut/platform_komutlari.h"

#include <array>
#include <string_view>

#include "komut/ekran/ekran.h"

namespace komut {

namespace {

// The commands of yurutucu.cpp that do real work on Linux; the rest are desteklenmeyen_linux.cpp's.
constexpr std::array<std::string_view, 4> kCalisanlar = {"ekran_goruntusu", "sistem_bilgisi", "ag_tani",
                                                         "web_erisim_tani"};

}  // namespace

bool BuPlatformdaCalisir(std::string_view komut) {
  for (auto ad : kCalisanlar)
    if (ad == komut) return true;
  return false;
}

bool KurulumYapilabilir() { return false; }

boost::asio::awaitable<int> EkranSayisi(temel::BaglamPtr baglam) { return ekranSayisiCalistir(std::move(baglam)); }

}  // namespace komut
