// What `--gecmis` prints from real history files: sessions grouped and
// shown in Turkish, hostile texts made harmless for the terminal, the last
// N sessions across both files, and plain sentences for a missing, empty,
// damaged or refused history.
#include "gecmis/gecmis_metni.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "gecmis/gecmis_yardim.h"
#include "gecmis/kaydedici.h"
#include "ortak/gecici_dizin.h"
#include "protokol/json_okuyucu.h"

namespace {

using namespace gecmistest;
namespace json = protokol::json;

// The recorder's clock in these tests: 14.12.2026 22:05:00 at every call, so the expected texts
// can hold exact times.
std::chrono::system_clock::time_point sabitAn() {
  return std::chrono::sys_days{std::chrono::year{2026} / 12 / 14} + std::chrono::hours{22} + std::chrono::minutes{5};
}

class GecmisMetniTest : public ::testing::Test {
 protected:
  // The expected texts show sabitAn's time unshifted, which needs UTC as the local zone. Without
  // kUtc the test stops here and doesn't fail later on a shifted hour.
  void SetUp() override { ASSERT_TRUE(kUtc); }
  gecmis::Kaydedici kaydedici() { return gecmis::Kaydedici(dizin, nullptr, sabitAn); }

 public:
  // Public because the setup functions in the last test reach these through a reference to this
  // base class, and a derived test class can't use protected members that way.
  testler::GeciciDizin ev;
  // The order of declaration matters: dizin is built from ev, and dosya from dizin. The directory
  // itself is not created here, as one case needs it to be missing.
  const std::string dizin = ev / "tervan-uzak";
  const std::string dosya = dizin + "/gecmis.jsonl";
};

// Records three sessions through the real recorder and compares the whole printed text: one
// refused by the user, one accepted that runs commands, and one that got no answer in time.
TEST_F(GecmisMetniTest, OturumlarOkunurBicimdeYazilir) {
  auto k = kaydedici();
  // The line break in the text has to come out as two lines, each behind its own "| ".
  k.IstekGeldi(Istek("s1", "Ekranınıza bakalım.\nİzin verir misiniz?", {"ekran_goruntusu"}, 20));
  // The reason picks the sentence: "kullanici" here prints that the user refused, "zaman_asimi" in
  // s3 that the time ran out.
  k.KararVerildi(Karar("s1", false, "kullanici"));
  k.IstekGeldi(Istek("s2", "Ağ testi", {"ag_tani", "sistem_bilgisi"}, 45));
  k.KararVerildi(Karar("s2", true));
  k.KomutGeldi(Komut("s2", "k1", "ag_tani", {{"hedef", "127.0.0.1"}, {"port", 9}}));
  // A known error code is printed as a full sentence. The last argument is the size, shown as
  // "(130 bayt)".
  k.Gonderildi(Sonuc("s2", "k1", false, "hedef_yasak"), 130);
  // program_kur is not among the operations accepted for s2. The command and its result become one
  // line saying that it was turned back, with neither the command's name nor the 98 bytes.
  k.KomutGeldi(Komut("s2", "k2", "program_kur", {{"paket", "winscp"}}));
  k.Gonderildi(Sonuc("s2", "k2", false, "komut_onaylanmadi"), 98);
  k.KomutGeldi(Komut("s2", "k3", "sistem_bilgisi"));
  auto sistem = Sonuc("s2", "k3", true);
  // Printed in order of name, so disk_yuzde comes first. Numbers are shown bare, texts in quotes.
  sistem.Alanlar = {{"hostname", "vm"}, {"kullanici", "ayse"}, {"disk_yuzde", std::int64_t{41}}};
  k.Gonderildi(sistem, 259);
  k.KomutGeldi(Komut("s2", "k4", "sistem_bilgisi"));
  // A code with no sentence of its own is printed as it is, in quotes, after a note that it is
  // unknown.
  k.Gonderildi(Sonuc("s2", "k4", false, "yeni_bir_kod"), 70);
  k.OturumBitti("s2", baglanti::OturumSonu::YeniIstek, "");
  k.IstekGeldi(Istek("s3", "Bekleyeceğim", {"sistem_bilgisi"}, 5));
  k.KararVerildi(Karar("s3", false, "zaman_asimi"));

  // Asks for up to 10 sessions. The heading gives the number actually shown, 3.
  EXPECT_EQ(gecmis::GecmisMetni(dizin, 10),
            "Oturum geçmişi, son 3 oturum (eskiden yeniye):\n"
            "\n"
            "1) 14.12.2026 22:05:00 · destek isteği\n"
            "  Operatörün yazdığı:\n"
            "    | Ekranınıza bakalım.\n"
            "    | İzin verir misiniz?\n"
            "  İstenen işlemler (karar için 20 sn):\n"
            "    - Ekran görüntüsü alınması\n"
            "  22:05:00  Karar: reddedildi (siz reddettiniz)\n"
            "\n"
            "2) 14.12.2026 22:05:00 · destek isteği\n"
            "  Operatörün yazdığı:\n"
            "    | Ağ testi\n"
            "  İstenen işlemler (karar için 45 sn):\n"
            "    - Ağ bağlantı tanısı (tek adrese DNS ve TCP denemesi)\n"
            "    - Sistem bilgisinin okunması (işletim sistemi, disk doluluğu, açık kalma süresi)\n"
            "  22:05:00  Karar: kabul edildi\n"
            "  22:05:00  Komut: Ağ bağlantı tanısı (tek adrese DNS ve TCP denemesi) (hedef=\"127.0.0.1\", port=9)\n"
            "  22:05:00  Gönderilen: Ağ bağlantı tanısı (tek adrese DNS ve TCP denemesi) sonucu (hedef \"127.0.0.1\", "
            "port 9), başarısız: Hedef yalnız iç ağa ya da bilgisayarın kendisine çıkıyor; ajan oraya bakmaz. (130 bayt)\n"
            "  22:05:00  Onaylamadığınız bir komut istendi; çalıştırılmadı, geri çevrildi\n"
            "  22:05:00  Komut: Sistem bilgisinin okunması (işletim sistemi, disk doluluğu, açık kalma süresi)\n"
            "  22:05:00  Gönderilen: Sistem bilgisinin okunması (işletim sistemi, disk doluluğu, açık kalma süresi) "
            "sonucu, başarılı; giden bilgiler: disk_yuzde=41, hostname=\"vm\", kullanici=\"ayse\" (259 bayt)\n"
            "  22:05:00  Komut: Sistem bilgisinin okunması (işletim sistemi, disk doluluğu, açık kalma süresi)\n"
            "  22:05:00  Gönderilen: Sistem bilgisinin okunması (işletim sistemi, disk doluluğu, açık kalma süresi) "
            "sonucu, başarısız: bilinmeyen hata kodu \"yeni_bir_kod\" (70 bayt)\n"
            "  22:05:00  Oturum bitti: yeni bir istek kabul edildi\n"
            "\n"
            "3) 14.12.2026 22:05:00 · destek isteği\n"
            "  Operatörün yazdığı:\n"
            "    | Bekleyeceğim\n"
            "  İstenen işlemler (karar için 5 sn):\n"
            "    - Sistem bilgisinin okunması (işletim sistemi, disk doluluğu, açık kalma süresi)\n"
            "  22:05:00  Karar: süre doldu, cevap verilmedi\n");
}

// Safe Unicode is printed as it is: emoji with joiners and selectors,
// combining marks, scripts of every kind.
TEST_F(GecmisMetniTest, GuvenliUnicodeOlduguGibiYazilir) {
  // The joiner U+200D and the selector U+FE0F can't be seen on their own, but emoji fall apart
  // without them, so a filter that escapes whatever is invisible would fail here.
  const std::vector<std::string> metinler = {
      "👩\u200d💻 teknisyen", "👍🏽 tamam", "e\u0301 ve n\u0303", "❤\ufe0f", "שלום עולם", "नमस्ते", "🏳\ufe0f\u200d🌈",
  };
  for (const auto& m : metinler) {
    EXPECT_EQ(gecmis::GuvenliSatir(m), m) << m;
  }
  EXPECT_EQ(gecmis::GuvenliSatir("a\u202eb\u2066c\u200fd\u2028e\x1b"), "a\\u202eb\\u2066c\\u200fd\\u2028e\\x1b");
}

// Controls (C0, C1, ESC, DEL), line and paragraph separators, bidi controls,
// invalid bytes and markup: stored as JSON text that gives them back, and
// printed as visible escapes that do nothing to a terminal.
TEST_F(GecmisMetniTest, DusmancaMetinSaklanirEtkisizYazilir) {
  // The literal is split before "2J" because a hex escape takes as many hex digits as follow it:
  // "\x9b2J" would be read as the escape \x9b2.
  const std::string dusmanca =
      "Merhaba \x1b[31mKIRMIZI\x1b[0m\x07 \x1b]0;başlık\x07 \r\t\x7f \xc2\x85 \xc2\x9b" "2J "
      "\xe2\x80\xa8 \xe2\x80\xa9 \xe2\x80\xae\xe2\x81\xa6ters\xe2\x81\xa9 <b>kalın</b> &amp; \xff\n"
      "ikinci satır \x1b[2K";
  auto k = kaydedici();
  // The session identifier holds an ESC too. The three records use the same one, so they still
  // form one session.
  k.IstekGeldi(Istek("\x1b[5m", dusmanca, {"sistem_bilgisi"}));
  k.KararVerildi(Karar("\x1b[5m", true));
  k.KomutGeldi(Komut("\x1b[5m", "k\x1b", "sistem_bilgisi", {{"host\x1b[1m", "\xe2\x80\xae"}}));

  const std::string ham = testler::DosyaIcerigi(dosya);
  const auto satirlar = Satirlar(dosya);
  // Three records make three lines: the line break inside the text is stored escaped and doesn't
  // split its record.
  ASSERT_EQ(satirlar.size(), 3u);
  // Read as unsigned char, since bytes of 0x80 and above could be negative as plain char and fail
  // the comparison.
  for (unsigned char c : ham) EXPECT_TRUE(c >= 0x20 || c == '\n') << static_cast<int>(c);
  EXPECT_EQ(ham.find("\xe2\x80\xa8"), std::string::npos);
  EXPECT_EQ(ham.find("\xe2\x80\xa9"), std::string::npos);
  // The text comes back whole, but for the invalid byte, which the JSON
  // writer turns into U+FFFD (harmless, so shown as it is).
  auto deger = json::DegerOku(satirlar[0]);
  ASSERT_TRUE(deger);
  std::string geriGelen = std::get<std::string>(std::get<json::Nesne>(deger->v).at("metin").v);
  std::string beklenen = dusmanca;
  // One invalid byte becomes the three bytes of U+FFFD, so the text that comes back is two bytes
  // longer.
  beklenen.replace(beklenen.find('\xff'), 1, "\xef\xbf\xbd");
  EXPECT_EQ(geriGelen, beklenen);

  const std::string metin = gecmis::GecmisMetni(dizin, 10);
  // Goes through the printed text byte by byte. ASSERT stops at the first bad byte, so one leak
  // doesn't give a flood of failures.
  for (std::size_t i = 0; i < metin.size(); ++i) {
    const auto c = static_cast<unsigned char>(metin[i]);
    ASSERT_TRUE(c >= 0x20 || c == '\n') << "byte " << static_cast<int>(c) << " at " << i;
    ASSERT_NE(c, 0x7f);
    ASSERT_NE(c, 0xff);
    // C1 controls are U+0080..U+009F, "\xc2\x80".."\xc2\x9f" in UTF-8.
    if (c == 0xc2 && i + 1 < metin.size()) {
      // Other characters that start with C2 are fine: the "·" in the heading is U+00B7, the bytes
      // C2 B7.
      ASSERT_FALSE(static_cast<unsigned char>(metin[i + 1]) < 0xa0);
    }
  }
  for (const char* gizli : {"\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x81\xa9"}) {
    EXPECT_EQ(metin.find(gizli), std::string::npos) << metin;
  }
  EXPECT_NE(metin.find("    | Merhaba \\x1b[31mKIRMIZI\\x1b[0m\\x07 \\x1b]0;başlık\\x07 \\x0d\\x09\\x7f \\u0085 \\u009b2J "
                       "\\u2028 \\u2029 \\u202e\\u2066ters\\u2069 <b>kalın</b> &amp; \xef\xbf\xbd\n"
                       "    | ikinci satır \\x1b[2K\n"),
            std::string::npos)
      << metin;
  // The relay's session identifier is not shown at all.
  EXPECT_EQ(metin.find("[5m"), std::string::npos) << metin;
  // Argument names are escaped in the same way as their values.
  EXPECT_NE(metin.find("(host\\x1b[1m=\"\\u202e\")"), std::string::npos) << metin;
}

// Thirteen sessions lie in two files, and session 12 has records in both. The limit has to count
// sessions, not records or files.
TEST_F(GecmisMetniTest, SonNOturumIkiDosyadanGosterilir) {
  std::filesystem::create_directories(dizin);
  // The session's number is also its minute, so a printed time tells which session it is: 10:04 is
  // s4. The records carry +03:00, and the hour is expected as written, not converted to UTC. The
  // extra fields come with their own leading comma.
  auto satir = [](int i, std::string_view olay, std::string_view ek) {
    return fmt::format(R"({{"olay":"{}","oturum":"s{}","zaman":"2026-12-14T10:{:02}:00.000+03:00"{}}})", olay, i, i,
                       ek) +
           "\n";
  };
  std::string eski, yeni;
  for (int i = 1; i <= 11; ++i) eski += satir(i, "istek", R"(,"metin":"m","komutlar":["sistem_bilgisi"])");
  eski += satir(12, "istek", R"(,"metin":"m","komutlar":["sistem_bilgisi"])");
  eski += satir(12, "karar", R"(,"onay":true)");
  // The session goes on in the newer file.
  yeni += satir(12, "oturum_sonu", R"(,"neden":"relay","relay_nedeni":"tamam")");
  // Session 13 has a decision but no request. It still counts as a session and is printed with a
  // note that the request is not on record.
  yeni += satir(13, "karar", R"(,"onay":false,"neden":"zaman_asimi")");
  testler::DosyaYaz(dizin + "/gecmis.1.jsonl", eski);
  testler::DosyaYaz(dosya, yeni);

  const std::string on = gecmis::GecmisMetni(dizin, 10);
  // The last 10 of 13 are sessions 4 to 13, and numbering starts again at 1, so number 1 shows
  // 10:04.
  EXPECT_TRUE(on.starts_with("Oturum geçmişi, son 10 oturum (eskiden yeniye):\n\n1) 14.12.2026 10:04:00 · destek isteği\n"))
      << on;
  EXPECT_NE(on.find("\n10) 14.12.2026 10:13:00 · destek isteği"), std::string::npos) << on;
  // Session 3 is the newest one that falls outside the limit.
  EXPECT_EQ(on.find("10:03:00"), std::string::npos);
  const std::string uc = gecmis::GecmisMetni(dizin, 3);
  // Sessions 11 to 13. Session 12 appears once, with its request and decision from the older file
  // and its end from the newer one. These requests hold no time limit, so the line on the
  // requested operations has no seconds in it.
  EXPECT_EQ(uc,
            "Oturum geçmişi, son 3 oturum (eskiden yeniye):\n"
            "\n"
            "1) 14.12.2026 10:11:00 · destek isteği\n"
            "  Operatörün yazdığı:\n"
            "    | m\n"
            "  İstenen işlemler:\n"
            "    - Sistem bilgisinin okunması (işletim sistemi, disk doluluğu, açık kalma süresi)\n"
            "\n"
            "2) 14.12.2026 10:12:00 · destek isteği\n"
            "  Operatörün yazdığı:\n"
            "    | m\n"
            "  İstenen işlemler:\n"
            "    - Sistem bilgisinin okunması (işletim sistemi, disk doluluğu, açık kalma süresi)\n"
            "  10:12:00  Karar: kabul edildi\n"
            "  10:12:00  Oturum bitti: destek tarafı kapattı (tamam)\n"
            "\n"
            "3) 14.12.2026 10:13:00 · destek isteği (isteğin kaydı yok)\n"
            "  10:13:00  Karar: süre doldu, cevap verilmedi\n");
}

TEST_F(GecmisMetniTest, EksikBosBozukYaDaReddedilenGecmisAcikCumleyle) {
  struct Durum {
    const char* ad;
    // Puts the history directory into the state the case needs. It runs after the previous case
    // has been cleared away.
    std::function<void(const GecmisMetniTest&)> hazirla;
    std::string beklenen;  // the whole text, or its start when `bas` is set
    bool bas = false;
  };
  // One valid request with its line end, used both where it should be shown and where the history
  // must be refused in spite of it.
  const std::string gecerli =
      R"({"olay":"istek","oturum":"s1","zaman":"2026-12-14T10:00:00.000Z","metin":"m","komutlar":["ag_tani"],"zaman_asimi_sn":30})"
      "\n";
  const std::vector<Durum> durumlar = {
      {"dizin yok", [](const GecmisMetniTest&) {}, "Henüz oturum geçmişi yok.\n"},
      {"dosya yok", [](const GecmisMetniTest& t) { std::filesystem::create_directories(t.dizin); },
       "Henüz oturum geçmişi yok.\n"},
      {"boş dosya",
       [](const GecmisMetniTest& t) {
         std::filesystem::create_directories(t.dizin);
         testler::DosyaYaz(t.dosya, "");
       },
       "Geçmişte kayıtlı oturum yok.\n"},
      {"yalnız bozuk",
       [](const GecmisMetniTest& t) {
         std::filesystem::create_directories(t.dizin);
         // Two lines that can't be read. The second holds a terminal sequence, and the exact
         // comparison shows that skipped lines are counted but not printed.
         testler::DosyaYaz(t.dosya, "bozuk\n\x1b[2J{\n");
       },
       "Geçmişte kayıtlı oturum yok.\n\nOkunamayan 2 satır atlandı.\n"},
      {"bozuk satırlar arada",
       [gecerli](const GecmisMetniTest& t) {
         std::filesystem::create_directories(t.dizin);
         // Five lines, of which only the valid request is shown. An array, an unknown event, a
         // decision without a time and a last line cut off in the middle are skipped, which gives
         // the 4 in the expected text.
         testler::DosyaYaz(t.dosya, "[1,2]\n" + gecerli + R"({"olay":"bilinmez","oturum":"s1","zaman":"x"})" "\n" +
                                        R"({"olay":"karar","oturum":"s1"})" "\n" + "{\"olay\":\"karar\",\"otu");
       },
       "Oturum geçmişi, son 1 oturum (eskiden yeniye):\n"
       "\n"
       "1) 14.12.2026 10:00:00 · destek isteği\n"
       "  Operatörün yazdığı:\n"
       "    | m\n"
       "  İstenen işlemler (karar için 30 sn):\n"
       "    - Ağ bağlantı tanısı (tek adrese DNS ve TCP denemesi)\n"
       "\n"
       "Okunamayan 4 satır atlandı.\n"},
      {"dosya sembolik bağ",
       [gecerli](const GecmisMetniTest& t) {
         std::filesystem::create_directories(t.dizin);
         testler::DosyaYaz(t.ev / "baska", gecerli);
         // The link leads to a valid history, so it is the link itself that has to be refused and
         // not the content.
         std::filesystem::create_symlink(t.ev / "baska", t.dosya);
       },
       "Oturum geçmişi okunamadı: open ", true},
      {"dizin başkasının",
       [gecerli](const GecmisMetniTest& t) {
         std::filesystem::create_directories(t.dizin);
         testler::DosyaYaz(t.dosya, gecerli);
         // A failed ASSERT returns from this function only. The test goes on, and the comparison
         // for this case then fails as well.
         ASSERT_TRUE(testler::BaskasinaVer(t.dizin));
       },
       "Oturum geçmişi okunamadı: " + std::string(ev.yol()) + "/tervan-uzak: başka bir kullanıcıya ait\n"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // The cases share one directory, so what the last one left is removed first. remove_all
    // deletes a symbolic link and not the file it leads to, so that file is removed separately.
    // Neither call minds if there is nothing to delete.
    std::filesystem::remove_all(dizin);
    std::filesystem::remove(ev / "baska");
    d.hazirla(*this);
    const std::string metin = gecmis::GecmisMetni(dizin, 10);
    if (d.bas) {
      EXPECT_TRUE(metin.starts_with(d.beklenen)) << metin;
      // The session from the file behind the link must not show up in the refusal.
      EXPECT_EQ(metin.find("oturum \"s1\""), std::string::npos) << metin;
    } else {
      EXPECT_EQ(metin, d.beklenen);
    }
  }
}

}  // namespace
