// The consent text and the layout every dialog text gets: the operator's
// words, the agent's own list of requested actions, line breaking and the cap.
#include "ui/onay_metni.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "protokol/komut_katalogu.h"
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

std::size_t sutunlar(const std::string& satir) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < satir.size();) {
    const auto k = temel::utf8::Coz(satir, i);
    n += ui::KarakterGenisligi(k.nokta);
    i += static_cast<std::size_t>(k.uzunluk);
  }
  return n;
}

std::string tekrarla(std::string_view parca, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += parca;
  return s;
}

bool linuxta(std::string_view ad) { return ad == "ekran_goruntusu" || ad == "ag_tani"; }

bool hepsiCalisir(std::string_view ad) {
  return ad == "ekran_goruntusu" || ad == "sistem_bilgisi" || ad == "ag_tani" || ad == "web_erisim_tani";
}

// The agent's list first, then the time and the label and the operator's words as written.
TEST(OnayMetni, ListeOnceOperatorEtiketinAltinda) {
  const std::string operatorMetni = "Merhaba, <b>ekranınıza</b> bakmamız gerekiyor.\n\nTeşekkürler & iyi günler";
  const ui::OnayDurumu durum{.ekranSayisi = 2, .sure = std::chrono::seconds(60), .bitis = {14, 5, 30}};
  EXPECT_EQ(ui::OnayMetni(operatorMetni, {"ekran_goruntusu", "ag_tani", "outlook_adres_defteri"}, &linuxta, durum),
            "İstenen işlemler:\n"
            "• Ekran görüntüsü: görevli ana ekranın ya da bütün\n"
            "ekranların görüntüsünü isteyebilir (bu bilgisayarda 2\n"
            "ekran var)\n"
            "• Ağ bağlantı tanısı: görevlinin seçtiği tek bir\n"
            "adres ve port için DNS ve TCP denemesinin sonucu\n"
            "• Outlook adres defteri dosyalarının kontrolü (bu\n"
            "bilgisayarda yapılamaz)\n"
            "\n"
            "Yanıt için 60 saniyeniz var (14:05:30'a kadar); yanıt\n"
            "vermezseniz istek reddedilmiş sayılır.\n"
            "\nDestek görevlisinin yazdığı mesaj:\n" +
                operatorMetni);
}

// Every piece of data each of the four commands sends away is named, the
// screens are counted, and an open session is said to end on acceptance.
TEST(OnayMetni, GidenHerBilgiAdlanir) {
  const ui::OnayDurumu durum{.ekranSayisi = 3, .sure = std::chrono::seconds(5), .bitis = {9, 0, 5}, .oturumAcik = true};
  const std::string metin = ui::OnayMetni(
      "x", {"sistem_bilgisi", "web_erisim_tani", "ekran_goruntusu", "ag_tani"}, &hepsiCalisir, durum);
  std::string tekSatir = metin;
  std::ranges::replace(tekSatir, '\n', ' ');
  for (const char* parca :
       {"bilgisayarın adı", "kullanıcı adınız", "işletim sistemi ve sürümü", "disk doluluğu", "açık kalma süresi",
        "görevlinin seçtiği site", "bu bilgisayarın yerel ağ adresi", "varsayılan tarayıcınızın adı",
        "ana ekranın ya da bütün ekranların", "bu bilgisayarda 3 ekran var", "tek bir adres ve port",
        "Kabul ederseniz açık olan destek oturumu sona erer.",
        "Yanıt için 5 saniyeniz var (09:00:05'e kadar); yanıt vermezseniz istek reddedilmiş sayılır."})
    EXPECT_NE(tekSatir.find(parca), std::string::npos) << parca << "\n" << metin;
  EXPECT_EQ(metin.find("yapılamaz"), std::string::npos);
  // Without an open session, nothing says one would end.
  EXPECT_EQ(ui::OnayMetni("x", {"ekran_goruntusu"}, &hepsiCalisir, {}).find("sona erer"), std::string::npos);
  EXPECT_NE(ui::IslemAciklamasi("ekran_goruntusu", 1).find("(bu bilgisayarda 1 ekran var)"), std::string::npos);
  EXPECT_NE(ui::IslemAciklamasi("ekran_goruntusu", 0).find("(bu bilgisayarın ekran sayısı öğrenilemedi)"),
            std::string::npos);
}

// The dative suffix follows the last number read aloud.
TEST(OnayMetni, SaatEkiSesUyumunaGore) {
  const std::vector<std::pair<int, std::string_view>> tablo{
      {0, "'a"},  {1, "'e"},  {2, "'ye"}, {3, "'e"},  {4, "'e"},  {5, "'e"},  {6, "'ya"}, {7, "'ye"},
      {8, "'e"},  {9, "'a"},  {10, "'a"}, {20, "'ye"}, {30, "'a"}, {40, "'a"}, {50, "'ye"}, {56, "'ya"},
      {13, "'e"}, {29, "'a"}, {42, "'ye"}, {59, "'a"}};
  for (const auto& [saniye, ek] : tablo) EXPECT_EQ(ui::SaatEki(saniye), ek) << saniye;
  EXPECT_EQ(ui::YanitSuresiSatiri(std::chrono::seconds(60), {14, 5, 30}),
            "Yanıt için 60 saniyeniz var (14:05:30'a kadar); yanıt vermezseniz istek reddedilmiş sayılır.");
  EXPECT_EQ(ui::YanitSuresiSatiri(std::chrono::seconds(1), {0, 0, 0}),
            "Yanıt için 1 saniyeniz var (00:00:00'a kadar); yanıt vermezseniz istek reddedilmiş sayılır.");
}

TEST(OnayMetni, TanimsizKomutAdiGosterilmez) {
  const std::string metin = ui::OnayMetni("x", {"--display=:1\nKabul et", "sistem_bilgisi"}, nullptr);
  EXPECT_TRUE(metin.starts_with("İstenen işlemler:\n• Tanımsız işlem\n• Sistem bilgisi: bilgisayarın adı")) << metin;
  EXPECT_EQ(metin.find("--display"), std::string::npos);
  EXPECT_TRUE(metin.ends_with("\nDestek görevlisinin yazdığı mesaj:\nx")) << metin;
}

// Column counts: narrow as ICU knows them, anything else wide, a few known multi-em glyphs wider.
TEST(KarakterGenisligi, BilinmeyenGenisSayilir) {
  const std::vector<std::pair<char32_t, std::size_t>> tablo{
      {U'W', 1},      {U'ş', 1},      {U'ı', 1},      {U'İ', 1},      {U'ü', 1},      {U'Ж', 1},
      {0x0301, 1},    {U'漢', 2},     {0xE000, 2},    {0x1242B, 2},   {0x1F469, 2},   {0x200D, 2},
      {0x2028, 2},    {0x2031, 2},    {0x0378, 2},    {0x0488, 2},    {0x2E3B, 4},    {0xFDFD, 4},
      {0x2E3A, 4},    {0xFF61, 1},    {0x3000, 2},    {0x10FFFF, 2},  {0x00A0, 1},    {U'~', 1}};
  for (const auto& [c, g] : tablo) EXPECT_EQ(ui::KarakterGenisligi(c), g) << std::hex << static_cast<unsigned>(c);
}

// Whatever the operator writes, the text starts with the agent's whole list,
// its own part stays within its cap, and the whole fits the question's cap,
// also with the five longest lines a request may ask for.
TEST(OnayMetni, OperatorMetniListeyiSaklayamaz) {
  std::string hepsi;
  const std::vector<std::string> tumKomutlar{"web_erisim_tani", "sistem_bilgisi", "ekran_goruntusu", "ag_tani",
                                             "program_kur"};
  ASSERT_EQ(tumKomutlar.size(), protokol::kIstekKomutEnCok);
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
      const std::string metin = ui::OnayMetni(operatorMetni, komutlar, &linuxta, ui::OnayDurumu{.ekranSayisi = 0, .sure = std::chrono::seconds(600), .bitis = {23, 59, 59}, .oturumAcik = true});
      const auto s = satirlar(metin);
      ASSERT_EQ(s[0], "İstenen işlemler:");
      std::size_t i = 1;
      std::size_t madde = 0;
      while (i < s.size() && !s[i].empty()) madde += s[i++].starts_with("• ");
      EXPECT_EQ(madde, komutlar.size());
      // Then the session line and the time line.
      ASSERT_LT(i + 1, s.size());
      EXPECT_EQ(s[i + 1], ui::kOturumBitecek);
      i += 2;
      while (i < s.size() && !s[i].empty()) ++i;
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
        DuzenDurumu{"TamSatir", std::string(54, 'a'), std::string(54, 'a')},
        DuzenDurumu{"UzunKelimeBolunur", std::string(120, 'a'),
                    std::string(54, 'a') + "\n" + std::string(54, 'a') + "\n" + std::string(12, 'a')},
        DuzenDurumu{"SonBosluktanBolunur", tekrar("kelime ", 10) + "son",
                    // 7 words and their spaces take 48 columns, the eighth would pass 54
                    tekrar("kelime ", 6) + "kelime\nkelime kelime kelime son"},
        DuzenDurumu{"TurkceHarfBirSutun", tekrar("ş", 55), tekrar("ş", 54) + "\nş"},
        DuzenDurumu{"GenisHarfIkiSutun", tekrar("漢", 28), tekrar("漢", 27) + "\n漢"},
        DuzenDurumu{"OzelKullanimIkiSutun", tekrar("\uE000", 28), tekrar("\uE000", 27) + "\n\uE000"},
        DuzenDurumu{"UcEmTireDortSutun", tekrar("\u2E3B", 14), tekrar("\u2E3B", 13) + "\n\u2E3B"},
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
