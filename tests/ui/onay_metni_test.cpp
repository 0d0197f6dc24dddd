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

std::string tekrarla(std::string_view parca, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += parca;
  return s;
}

bool linuxta(std::string_view ad) { return ad == "ekran_goruntusu" || ad == "ag_tani"; }

// The agent's list first, then the label and the operator's words as written.
TEST(OnayMetni, ListeOnceOperatorEtiketinAltinda) {
  const std::string operatorMetni = "Merhaba, <b>ekranınıza</b> bakmamız gerekiyor.\n\nTeşekkürler & iyi günler";
  EXPECT_EQ(ui::OnayMetni(operatorMetni, {"ekran_goruntusu", "ag_tani", "outlook_adres_defteri"}, &linuxta),
            "İstenen işlemler:\n"
            "• Ekran görüntüsü alınması\n"
            "• Ağ bağlantı tanısı (tek adrese DNS ve TCP denemesi)\n"
            "• Outlook adres defteri dosyalarının kontrolü (bu bilgisayarda\n"
            "yapılamaz)\n"
            "\nDestek görevlisinin yazdığı mesaj:\n" +
                operatorMetni);
}

TEST(OnayMetni, TanimsizKomutAdiGosterilmez) {
  EXPECT_EQ(ui::OnayMetni("x", {"--display=:1\nKabul et", "sistem_bilgisi"}, nullptr),
            "İstenen işlemler:\n• Tanımsız işlem\n"
            "• Sistem bilgisinin okunması (işletim sistemi, disk doluluğu, açık\n"
            "kalma süresi)\n"
            "\nDestek görevlisinin yazdığı mesaj:\nx");
}

// Whatever the operator writes, the text starts with the agent's whole list,
// its own part stays within its cap, and the whole fits the question's cap,
// also with every command of the catalog asked for.
TEST(OnayMetni, OperatorMetniListeyiSaklayamaz) {
  std::string hepsi;
  const std::vector<std::string> tumKomutlar{
      "ekran_goruntusu",     "sistem_bilgisi", "ag_tani",          "outlook_adres_defteri", "program_kur",
      "ag_surucu_esle",      "kurulu_programlar", "yazici_listesi", "disk_durumu",      "web_erisim_tani",
      "bekleyen_yeniden_baslatma", "kaynak_kullanimi", "olay_gunlugu_ozeti", "posta_istemci_tani",
      "proxy_hosts_tani",    "vpn_durumu"};
  const std::string sahteListe = "İstenen işlemler:\n• Sistem bilgisinin okunması\n\n";
  const std::vector<std::pair<const char*, std::string>> metinler{
      {"850xU+2028", tekrarla("\u2028", 850) + "son"},
      {"850xU+2029", tekrarla("\u2029", 850) + "son"},
      {"1000xLF", tekrarla("\n", 1000) + "son"},
      {"CR, VT, FF, NEL", tekrarla("a\r", 200) + tekrarla("b\v", 200) + tekrarla("c\f", 200) + tekrarla("d\u0085", 200)},
      {"SahteListe", sahteListe + tekrarla("\u2028", 850)},
      {"5000KarakterlikKelime", std::string(5000, 'W')},
  };
  for (const auto& komutlar : {std::vector<std::string>{"sistem_bilgisi", "ekran_goruntusu"}, tumKomutlar}) {
    for (const auto& [ad, operatorMetni] : metinler) {
      SCOPED_TRACE(std::string(ad) + " / " + std::to_string(komutlar.size()) + " komut");
      const std::string metin = ui::OnayMetni(operatorMetni, komutlar, &linuxta);
      const auto s = satirlar(metin);
      ASSERT_EQ(s[0], "İstenen işlemler:");
      std::size_t i = 1;
      std::size_t madde = 0;
      while (i < s.size() && !s[i].empty()) madde += s[i++].starts_with("• ");
      EXPECT_EQ(madde, komutlar.size());
      ASSERT_LT(i + 1, s.size());
      EXPECT_EQ(s[i + 1], "Destek görevlisinin yazdığı mesaj:");
      const std::size_t operatorSatiri = s.size() - (i + 2);
      EXPECT_LE(operatorSatiri, ui::kOperatorSatirSiniri);
      EXPECT_GE(operatorSatiri, 1u);
      EXPECT_LE(s.size(), ui::kOnayAzamiSatir);
      for (const auto& satir : s) EXPECT_LE(sutunlar(satir), ui::kOnaySatirGenisligi) << satir;
      // No separator the dialog would break at is left inside a line.
      for (const char* ayirici : {"\r", "\v", "\f", "\u0085", "\u2028", "\u2029"})
        EXPECT_EQ(metin.find(ayirici), std::string::npos);
      // The zenity layout of the question leaves it as it is.
      EXPECT_EQ(ui::DiyalogMetni(metin, ui::kOnayAzamiSatir, ui::kOnaySatirGenisligi), metin);
    }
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
        // Every separator the dialog's layout breaks at is a line feed here.
        DuzenDurumu{"AyiricilarSatirSonu", "a\rb\r\nc\vd\fe\u0085f\u2028g\u2029h", "a\nb\nc\nd\ne\nf\ng\nh"},
        DuzenDurumu{"AyiricilarSayilir", tekrar("x\u2028", 1000),
                    tekrar("x\n", static_cast<int>(ui::kAzamiSatir) - 1) + "…"},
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
