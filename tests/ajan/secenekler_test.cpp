/*
 * Checks the command-line parser with lines it accepts and lines it refuses, and checks the usage
 * text. The parsing tests hand a list of string views to ayristir and get back either a filled
 * Secenekler or an error; a request for help also comes back as an error, told apart by ErrYardim.
 * The table of valid lines compares whole structs, so an option that sets a field it should not is
 * caught too. Arguments are read from left to right, and the first one that ends or breaks the
 * line decides the outcome.
 */
#include "ajan/secenekler.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using ajan::Secenekler;

// Takes a vector so that the tests can write a braced list. The views do not own their text, so
// the strings behind them must live through the call.
temel::Belki<Secenekler> ayristir(const std::vector<std::string_view>& argumanlar) {
  return ajan::secenekleriAyristir(argumanlar);
}

// Starts from the defaults and changes only what degistir sets, so a table row names just the
// fields that differ while the rest are still compared.
Secenekler ile(const std::function<void(Secenekler&)>& degistir) {
  Secenekler s;
  degistir(s);
  return s;
}

TEST(Secenekler, VarsayilanlarYerlesikRelayVeBosDegerlerdir) {
  auto s = ayristir({});
  ASSERT_TRUE(s) << s.error().Metin();
  // Spelled out from the host constant, since the comparison with a default Secenekler below would
  // pass whatever the default address was.
  EXPECT_EQ(s->relay, "wss://" + std::string(ajan::kRelayHost) + "/uzak/ws");
  EXPECT_EQ(*s, Secenekler{});
  EXPECT_FALSE(s->kur || s->kod || s->icAgIzin || s->yeniKod || s->surum || s->otomatikBaslat || s->takmaAdSil);
  EXPECT_TRUE(s->anahtarDosya.empty());
  EXPECT_TRUE(s->takmaAd.empty());
}

struct GecerliDurum {
  std::string ad;
  std::vector<std::string_view> argumanlar;
  Secenekler beklenen;
};

// GCC 12 misreads "x" + std::string&& at -O2 and above as an overlapping copy
// of exabytes (-Wrestrict, GCC bug 105329); inside the table a pragma is not
// allowed, so around the whole test.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
TEST(Secenekler, GecerliKomutSatirlari) {
  // A plain word, an empty argument, a lone dash or -- ends the options, and what follows is not
  // even checked for unknown names. A flag takes a value only after =, so in -kod false -kur the
  // word false stops the reading and kur stays off. A text option takes the next argument whatever
  // it is, even -kod or an empty string. The last row fills Secenekler by position, so it depends
  // on the order of the fields.
  const std::vector<GecerliDurum> durumlar = {
      {"tek tire bayrak", {"-kod"}, ile([](auto& s) { s.kod = true; })},
      {"çift tire bayrak", {"--kod"}, ile([](auto& s) { s.kod = true; })},
      {"bayrak =false ile kapanır", {"--kod=false"}, Secenekler{}},
      {"bayrak =T ile açılır", {"-kod=T"}, ile([](auto& s) { s.kod = true; })},
      {"bayrak ayrı kelimeyi değer almaz ve orada durulur", {"-kod", "false", "-kur"},
       ile([](auto& s) { s.kod = true; })},
      {"metin değeri sonraki argümandan", {"--relay", "wss://a/b"}, ile([](auto& s) { s.relay = "wss://a/b"; })},
      {"metin değeri = ile", {"-relay=wss://a/b"}, ile([](auto& s) { s.relay = "wss://a/b"; })},
      {"boş metin değeri = ile", {"--relay="}, ile([](auto& s) { s.relay = ""; })},
      {"değer içinde = kalır", {"-anahtar-dosya=a=b"}, ile([](auto& s) { s.anahtarDosya = "a=b"; })},
      {"tireyle başlayan sonraki argüman da değerdir", {"--takma-ad", "-kod"},
       ile([](auto& s) { s.takmaAd = "-kod"; })},
      {"boş sonraki argüman değerdir", {"--takma-ad", "", "-kod"},
       ile([](auto& s) { s.kod = true; })},
      {"düz kelime kod seçeneğinden önce durdurur", {"basla", "-kod"}, Secenekler{}},
      {"düz kelimeden öncekiler geçerli kalır", {"-kur", "basla", "-kod"}, ile([](auto& s) { s.kur = true; })},
      {"yalnız tire durdurur", {"-", "-kod"}, Secenekler{}},
      {"boş argüman durdurur", {"", "-kod"}, Secenekler{}},
      {"-- durdurur", {"-yeni-kod", "--", "-kod"}, ile([](auto& s) { s.yeniKod = true; })},
      {"-- sonrası tanımsız seçenek okunmaz", {"--", "-bilinmeyen"}, Secenekler{}},
      {"düz kelime sonrası yardım okunmaz", {"x", "-h"}, Secenekler{}},
      {"iki kez verilen metin sonuncuyu tutar", {"-relay", "a", "--relay=b"}, ile([](auto& s) { s.relay = "b"; })},
      {"iki kez verilen bayrak sonuncuyu tutar", {"-kod", "--kod=0"}, Secenekler{}},
      {"kapalı sonra açık bayrak", {"-kur=F", "-kur"}, ile([](auto& s) { s.kur = true; })},
      {"geçmiş değersiz on oturum", {"--gecmis"}, ile([](auto& s) { s.gecmis = 10; })},
      {"geçmiş sayıyı sonraki argümandan alır", {"--gecmis", "3", "-kod"},
       ile([](auto& s) {
         // The 3 is used up as the count, and reading goes on with -kod.
         s.gecmis = 3;
         s.kod = true;
       })},
      {"geçmiş sayısı = ile", {"-gecmis=25"}, ile([](auto& s) { s.gecmis = 25; })},
      {"geçmiş tireli sonrakini değer almaz", {"--gecmis", "-kod"},
       ile([](auto& s) {
         // -kod is not taken as the count: the count falls back to 10 and the argument is read as
         // the next option.
         s.gecmis = 10;
         s.kod = true;
       })},
      {"geçmiş sonrasında yalnız tire durdurur", {"--gecmis", "-", "-kod"}, ile([](auto& s) { s.gecmis = 10; })},
      {"on bir seçeneğin hepsi",
       {"--relay", "wss://r/x", "-kur", "--kod", "-anahtar-dosya", "/tmp/a", "--ic-ag-izin=true", "-yeni-kod=1",
        "--surum=TRUE", "-otomatik-baslat=t", "--takma-ad=destek1", "-takma-ad-sil=True", "--gecmis=7"},
       Secenekler{"wss://r/x", true, true, "/tmp/a", true, true, true, true, "destek1", true, 7}},
  };
  for (const auto& d : durumlar) {
    auto s = ayristir(d.argumanlar);
    ASSERT_TRUE(s) << d.ad << ": " << s.error().Metin();
    EXPECT_EQ(*s, d.beklenen) << d.ad;
  }
}
#pragma GCC diagnostic pop

TEST(Secenekler, BayrakDegerKelimeleri) {
  for (std::string_view acik : {"1", "t", "T", "true", "TRUE", "True"}) {
    const std::string arg = "--ic-ag-izin=" + std::string(acik);
    auto s = ayristir({arg});
    ASSERT_TRUE(s) << arg;
    EXPECT_TRUE(s->icAgIzin) << arg;
  }
  for (std::string_view kapali : {"0", "f", "F", "false", "FALSE", "False"}) {
    const std::string arg = "-ic-ag-izin=" + std::string(kapali);
    // The flag is switched on first because it is off by default; otherwise a parser that ignored
    // the value would pass too.
    auto s = ayristir({"-ic-ag-izin", arg});
    ASSERT_TRUE(s) << arg;
    EXPECT_FALSE(s->icAgIzin) << arg;
  }
}

struct HataliDurum {
  std::vector<std::string_view> argumanlar;
  std::string_view metin;
};

TEST(Secenekler, HataliKomutSatirlari) {
  // Errors name the option with one dash even when two were typed, while a malformed spelling such
  // as --=1 is quoted as written. A text option at the end of the line lacks its value, whereas
  // gecmis there means 10. After --gecmis, -3 is read as a count and refused, unlike -kod, which
  // is the next option. In -kod -x -h the unknown -x comes first, so the help request is not
  // reached.
  const std::vector<HataliDurum> durumlar = {
      {{"-bilinmeyen"}, "tanımsız seçenek: -bilinmeyen"},
      {{"--bilinmeyen=1"}, "tanımsız seçenek: -bilinmeyen"},
      {{"--Kod"}, "tanımsız seçenek: -Kod"},
      {{"-kod", "-x", "-h"}, "tanımsız seçenek: -x"},
      {{"--relay"}, "seçeneğin değeri eksik: -relay"},
      {{"-kod", "--takma-ad"}, "seçeneğin değeri eksik: -takma-ad"},
      {{"--kur=evet"}, "geçersiz değer \"evet\" (-kur): 1, 0, t, f, true veya false olmalı"},
      {{"--kur="}, "geçersiz değer \"\" (-kur): 1, 0, t, f, true veya false olmalı"},
      {{"-surum=yes"}, "geçersiz değer \"yes\" (-surum): 1, 0, t, f, true veya false olmalı"},
      {{"--gecmis=0"}, "geçersiz değer \"0\" (-gecmis): 1 ile 100000 arasında bir sayı olmalı"},
      {{"--gecmis", "0"}, "geçersiz değer \"0\" (-gecmis): 1 ile 100000 arasında bir sayı olmalı"},
      {{"-gecmis=on"}, "geçersiz değer \"on\" (-gecmis): 1 ile 100000 arasında bir sayı olmalı"},
      {{"-gecmis=100001"}, "geçersiz değer \"100001\" (-gecmis): 1 ile 100000 arasında bir sayı olmalı"},
      {{"-gecmis="}, "geçersiz değer \"\" (-gecmis): 1 ile 100000 arasında bir sayı olmalı"},
      // A bad count reads the same in every spelling.
      {{"--gecmis", "on", "-kod"}, "geçersiz değer \"on\" (-gecmis): 1 ile 100000 arasında bir sayı olmalı"},
      {{"--gecmis", "abc"}, "geçersiz değer \"abc\" (-gecmis): 1 ile 100000 arasında bir sayı olmalı"},
      {{"--gecmis", "-3"}, "geçersiz değer \"-3\" (-gecmis): 1 ile 100000 arasında bir sayı olmalı"},
      {{"-gecmis=-3"}, "geçersiz değer \"-3\" (-gecmis): 1 ile 100000 arasında bir sayı olmalı"},
      {{"--gecmis", "10^12"}, "geçersiz değer \"10^12\" (-gecmis): 1 ile 100000 arasında bir sayı olmalı"},
      {{"--gecmis", "1000000000000"},
       "geçersiz değer \"1000000000000\" (-gecmis): 1 ile 100000 arasında bir sayı olmalı"},
      {{"--gecmis=1000000000000"},
       "geçersiz değer \"1000000000000\" (-gecmis): 1 ile 100000 arasında bir sayı olmalı"},
      {{"--gecmis", "+5"}, "geçersiz değer \"+5\" (-gecmis): 1 ile 100000 arasında bir sayı olmalı"},
      {{"--gecmis", ""}, "geçersiz değer \"\" (-gecmis): 1 ile 100000 arasında bir sayı olmalı"},
      {{"---kod"}, "geçersiz seçenek yazımı: ---kod"},
      {{"-=kod"}, "geçersiz seçenek yazımı: -=kod"},
      {{"--=1"}, "geçersiz seçenek yazımı: --=1"},
  };
  for (const auto& d : durumlar) {
    auto s = ayristir(d.argumanlar);
    ASSERT_FALSE(s) << d.metin;
    EXPECT_EQ(s.error().Metin(), d.metin);
    // Help uses the error channel too, so an ordinary mistake must not be taken for it.
    EXPECT_FALSE(s.error().Is(ajan::ErrYardim)) << d.metin;
  }
}

TEST(Secenekler, YardimTekVeyaCiftTireyle) {
  // A value as in -h=1 changes nothing, and --help wins over the later -bilinmeyen because it is
  // reached first. The front() calls below need each list to be non-empty.
  for (const auto& argumanlar : std::vector<std::vector<std::string_view>>{
           {"-h"}, {"--h"}, {"-help"}, {"--help"}, {"-h=1"}, {"-kod", "--help", "-bilinmeyen"}}) {
    auto s = ayristir(argumanlar);
    ASSERT_FALSE(s) << argumanlar.front();
    EXPECT_TRUE(s.error().Is(ajan::ErrYardim)) << argumanlar.front() << ": " << s.error().Metin();
  }
}

TEST(Secenekler, KullanimHerSecenegiAlfabetikSiradaGosterir) {
  const std::string kullanim = ajan::kullanimMetni();
  // Each entry holds the option line and its help line with the exact spacing, so the search for
  // -takma-ad cannot land on -takma-ad-sil. The order here is the order expected in the text.
  const std::vector<std::string> satirlar = {
      "  -anahtar-dosya metin\n    \tkurulum anahtarını bu dosyadan oku (komut satırı yerine)\n",
      "  -gecmis [sayı]\n    \tson N oturumun geçmişini yaz ve çık (varsayılan 10)\n",
      "  -ic-ag-izin\n    \tag_tani yerel (RFC1918) adreslere erişebilsin\n",
      "  -kaldir\n    \tkurulumu kaldır (kopya, menü ve otomatik başlatma kayıtları, simge; sorarak anahtar ve "
      "geçmiş)\n",
      "  -kod\n    \terişim kodunu konsola da bas\n",
      "  -kur\n    \tcihazı kur (otomatik başlatma + kurulum anahtarı)\n",
      "  -otomatik-baslat\n    \t--kur ile birlikte: oturum açılışında otomatik başlat (varsayılan kapalı)\n",
      "  -relay metin\n    \trelay WSS adresi (varsayılan \"wss://" + std::string(ajan::kRelayHost) +
          "/uzak/ws\")\n",
      "  -surum\n    \tsürümü yaz ve çık\n",
      "  -takma-ad metin\n    \tID yerine söylenebilen takma ad (4-20 harf/rakam; Türkçe harf ASCII'ye "
      "çevrilir)\n",
      "  -takma-ad-sil\n    \tkayıtlı takma adı sil\n",
      "  -yeni-kod\n    \tcihaz anahtarını yenile (yeni erişim kodu), sonra çalış\n",
  };
  std::size_t onceki = 0;
  for (const auto& satir : satirlar) {
    const auto konum = kullanim.find(satir);
    ASSERT_NE(konum, std::string::npos) << satir;
    // Positions must not go back from one entry to the next; starting from 0 lets the heading line
    // have any length.
    EXPECT_GE(konum, onceki) << satir;
    onceki = konum;
  }
  // Twelve options, each a name line and a help line, after one heading line.
  EXPECT_EQ(std::count(kullanim.begin(), kullanim.end(), '\n'), 25);
}

}  // namespace
