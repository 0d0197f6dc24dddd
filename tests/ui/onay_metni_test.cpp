// The consent text and the layout every dialog text gets: the operator's
// words, the agent's own list of requested actions, line breaking and the cap.
#include "ui/onay_metni.h"

#include <gtest/gtest.h>

#include <sstream>

#include "temel/utf8.h"
#include "ui/metin_duzeni.h"

namespace {

std::vector<std::string> satirlar(const std::string& metin) {
  std::vector<std::string> s;
  std::size_t bas = 0;
  for (;;) {
    const auto son = metin.find('\n', bas);
    s.push_back(metin.substr(bas, son - bas));
    if (son == std::string::npos) return s;
    bas = son + 1;
  }
}

std::size_t sutunlar(const std::string& satir) { return temel::utf8::KarakterSayisi(satir); }

TEST(OnayMetni, OperatorMetniVeIstenenIslemler) {
  const std::string operatorMetni = "Merhaba, <b>ekranınıza</b> bakmamız gerekiyor.\n\nTeşekkürler & iyi günler";
  EXPECT_EQ(ui::OnayMetni(operatorMetni, {"ekran_goruntusu", "ag_tani"}),
            operatorMetni +
                "\n\nİstenen işlemler:\n"
                "• Ekran görüntüsü alınması\n"
                "• Ağ bağlantı tanısı (tek adrese DNS ve TCP denemesi)");
}

TEST(OnayMetni, TanimsizKomutAdiGosterilmez) {
  EXPECT_EQ(ui::OnayMetni("x", {"--display=:1\nKabul et", "sistem_bilgisi"}),
            "x\n\nİstenen işlemler:\n• Tanımsız işlem\n"
            "• Sistem bilgisinin okunması (işletim sistemi, disk doluluğu, açık kalma süresi)");
}

TEST(OnayMetni, UzunOperatorMetniListeyiSaklayamaz) {
  std::string binSatir;
  for (int i = 0; i < 1000; ++i) binSatir += "satır\n";
  const std::vector<std::string> komutlar{"ekran_goruntusu", "sistem_bilgisi", "ag_tani", "web_erisim_tani",
                                          "program_kur"};
  for (const std::string& operatorMetni : {binSatir, std::string(1000, 'a')}) {
    const std::string metin = ui::OnayMetni(operatorMetni, komutlar);
    const auto s = satirlar(metin);
    const auto baslik = std::find(s.begin(), s.end(), "İstenen işlemler:");
    ASSERT_NE(baslik, s.end());
    EXPECT_EQ(std::count_if(baslik, s.end(), [](auto& x) { return x.starts_with("• "); }), 5);
    EXPECT_EQ(s[static_cast<std::size_t>(baslik - s.begin()) - 2], "…");
    // What the dialog finally shows, broken into its lines, still holds the whole list.
    const std::string gosterilen = ui::DiyalogMetni(metin);
    EXPECT_LE(satirlar(gosterilen).size(), ui::kAzamiSatir);
    auto duz = [](std::string x) {
      std::replace(x.begin(), x.end(), '\n', ' ');
      return x;
    };
    const std::string liste = metin.substr(metin.find("\n\nİstenen işlemler:"));
    EXPECT_TRUE(duz(gosterilen).ends_with(duz(liste)))
        << "descriptions are never cut";
  }
}

struct DuzenDurumu {
  const char* ad;
  std::string metin;
  std::string beklenen;
};

void PrintTo(const DuzenDurumu& d, std::ostream* os) { *os << d.ad; }

class DiyalogMetniTest : public ::testing::TestWithParam<DuzenDurumu> {};

TEST_P(DiyalogMetniTest, Duzen) { EXPECT_EQ(ui::DiyalogMetni(GetParam().metin), GetParam().beklenen); }

std::string tekrar(std::string_view parca, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += parca;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Tablo, DiyalogMetniTest,
    ::testing::Values(
        DuzenDurumu{"KisaDegismez", "Destek <b>isteği</b>\n\nikinci", "Destek <b>isteği</b>\n\nikinci"},
        DuzenDurumu{"TamAltmis", std::string(60, 'a'), std::string(60, 'a')},
        DuzenDurumu{"UzunKelimeBolunur", std::string(130, 'a'),
                    std::string(60, 'a') + "\n" + std::string(60, 'a') + "\n" + std::string(10, 'a')},
        DuzenDurumu{"SonBosluktanBolunur", tekrar("kelime ", 10) + "son",
                    // 8 words and their spaces take 55 columns, the ninth would pass 60
                    tekrar("kelime ", 7) + "kelime\nkelime kelime son"},
        DuzenDurumu{"TurkceHarfBirSutun", tekrar("ş", 61), tekrar("ş", 60) + "\nş"},
        DuzenDurumu{"GenisHarfIkiSutun", tekrar("漢", 31), tekrar("漢", 30) + "\n漢"},
        DuzenDurumu{"GecersizBaytDegisir", "a\xff" "b", "a\xEF\xBF\xBD" "b"},
        DuzenDurumu{"CokSatirKesilir", tekrar("x\n", 1000),
                    tekrar("x\n", static_cast<int>(ui::kAzamiSatir) - 1) + "…"},
        DuzenDurumu{"TamSinirKesilmez", tekrar("x\n", static_cast<int>(ui::kAzamiSatir) - 1) + "x",
                    tekrar("x\n", static_cast<int>(ui::kAzamiSatir) - 1) + "x"}),
    [](const auto& bilgi) { return std::string(bilgi.param.ad); });

TEST(DiyalogMetni, HicbirSatirGenisligiAsmaz) {
  const std::string metin = ui::DiyalogMetni(tekrar("çok uzun bir cümleyiboyleyazanbiri ", 40) +
                                             std::string(1000, 'w'));
  const auto s = satirlar(metin);
  EXPECT_EQ(s.size(), ui::kAzamiSatir);
  EXPECT_EQ(s.back(), "…");
  for (const auto& satir : s) EXPECT_LE(sutunlar(satir), ui::kSatirGenisligi) << satir;
  EXPECT_EQ(ui::DiyalogMetni(metin), metin);
}

}  // namespace
