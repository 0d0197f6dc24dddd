// Installation, run end to end: the real uzak-destek --kur in a temporary home.
#include <sys/stat.h>

#include <chrono>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "ajan/test_sureci.h"
#include "anahtar/anahtar_test_yardimci.h"
#include "anahtar/gecici_dizin.h"
#include "temel/tirnak.h"

namespace {

using testler::DosyaIcerigi;
using testler::DosyaYaz;
using testler::Mod;
using testler::SurecSonucu;
using testler::Var;

constexpr auto kBeklemeSiniri = std::chrono::seconds(30);
constexpr auto kYoklamaAraligi = std::chrono::milliseconds(20);

const std::string kProgram = UZAK_DESTEK_YOLU;

// Installation runs with a plain search path, the test's variables and its
// outputs in `ciktiDizini`.
testler::SurecAyari ayar(std::vector<std::string> ortam, const std::string& ciktiDizini,
                         const std::string& calismaDizini = "") {
  ortam.insert(ortam.begin(), "PATH=/usr/bin:/bin");
  return {.ortam = std::move(ortam), .ciktiDizini = ciktiDizini, .calismaDizini = calismaDizini, .girdiBorusu = false};
}
const std::string kIstem = "Kurulum anahtarı (yoksa boş bırakın): ";

ino_t Inode(const std::string& yol) {
  struct stat st {};
  return ::stat(yol.c_str(), &st) == 0 ? st.st_ino : 0;
}

class Kurulum : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::mkdir(ev.c_str(), 0755), 0); }

  SurecSonucu kur(const std::vector<std::string>& argumanlar, const std::string& girdi) {
    return testler::Calistir(kProgram, argumanlar, ayar({"HOME=" + ev}, kok.yol()), girdi);
  }

  // The first 12 characters of the public key in base64, read back from the key file.
  std::string parmakIzi() const {
    const auto ozel = testler::Base64Ac(DosyaIcerigi(anahtarDizini + "/anahtar"));
    if (!ozel || ozel->size() != 64) return "<bozuk anahtar>";
    return testler::Base64Yap(testler::Baytlar(ozel->begin() + 32, ozel->end())).substr(0, 12);
  }

  std::string ozet(const std::string& konum, bool kurumsal, bool otomatik) const {
    std::string s = "Kurulum tamamlandı.\n  Kurulan konum : " + konum + "\n";
    s += kurumsal ? "  Ad alanı      : kurumsal (kurulum anahtarı kaydedildi)\n"
                  : "  Ad alanı      : bireysel (kurulum anahtarı girilmedi)\n";
    s += "  Parmak izi    : " + parmakIzi() + " …\n\n";
    s += otomatik ? "  Otomatik başlatma: AÇIK — uygulama her oturum açılışında arka planda başlar.\n"
                    "Uzak destek istemcisi bir sonraki oturum açılışında otomatik başlar.\n"
                  : "  Otomatik başlatma: kapalı (açmak için --kur --otomatik-baslat)\n"
                    "Destek almanız gerektiğinde uygulamayı çalıştırın; erişim kodu penceresi açılır.\n";
    return s + "Şimdi başlatmak için uygulamayı yeniden çalıştırın.\n";
  }

  std::string ozet(bool kurumsal, bool otomatik) const { return ozet(kurulan, kurumsal, otomatik); }

  static std::string kayitMetni(const std::string& yol) {
    return "[Desktop Entry]\nType=Application\nName=Tervan uzak destek\nComment=Onaylı uzak destek istemcisi\n"
           "Exec=" + yol + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  }

  // Exactly one ERROR line in the log format with the given message and error.
  static void hataSatiri(const std::string& hata, const std::string& mesaj, const std::string& neden) {
    static const std::regex kZaman(R"(^time=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) )");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(hata, m, kZaman)) << hata;
    EXPECT_EQ(m.suffix().str(),
              "level=ERROR msg=" + temel::GunlukDegeri(mesaj) + " hata=" + temel::GunlukDegeri(neden) + "\n");
  }

  void kopyaAyni() const {
    EXPECT_EQ(DosyaIcerigi(kurulan), DosyaIcerigi(kProgram)) << "the installed copy is the running program";
    EXPECT_EQ(Mod(kurulan), 0755);
    EXPECT_FALSE(Var(kurulan + ".yeni"));
  }

  // Public so that the cases of a table can reach them.
 public:
  testler::GeciciDizin kok;
  testler::Umask maske{022};
  std::string ev = kok / "ev";
  std::string kurulan = ev + "/.local/bin/uzak-destek";
  std::string kayit = ev + "/.config/autostart/tervan-uzak.desktop";
  std::string anahtarDizini = ev + "/.config/tervan-uzak";
};

TEST_F(Kurulum, OtomatikBaslatmaIleIlkKurulum) {
  const auto s = kur({"--kur", "--otomatik-baslat"}, "kurum-42\n");
  ASSERT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(s.hata, "");
  EXPECT_EQ(s.cikti, kIstem + ozet(true, true));

  kopyaAyni();
  EXPECT_EQ(Mod(ev + "/.local/bin"), 0755);
  EXPECT_EQ(Mod(ev + "/.local"), 0755);
  EXPECT_EQ(DosyaIcerigi(kayit), kayitMetni(kurulan));
  EXPECT_EQ(Mod(kayit), 0644);
  EXPECT_EQ(Mod(ev + "/.config/autostart"), 0755);
  EXPECT_FALSE(Var(kayit + ".tmp"));

  EXPECT_EQ(Mod(anahtarDizini), 0700);
  EXPECT_EQ(Mod(anahtarDizini + "/anahtar"), 0600);
  EXPECT_EQ(DosyaIcerigi(anahtarDizini + "/anahtar").size(), 88u);
  EXPECT_EQ(DosyaIcerigi(anahtarDizini + "/kurulum"), "kurum-42");
  EXPECT_EQ(Mod(anahtarDizini + "/kurulum"), 0600);
}

TEST_F(Kurulum, KurulanKopyaKendiniKopyalamazOtomatikBaslatmayiSiler) {
  ASSERT_EQ(kur({"--kur", "--otomatik-baslat"}, "kurum-42\n").durum, 0);
  ASSERT_TRUE(Var(kayit));
  const ino_t once = Inode(kurulan);
  const std::string anahtarOnce = DosyaIcerigi(anahtarDizini + "/anahtar");

  // Enter alone: no installation key, so the stored one goes.
  const auto s = testler::Calistir(kurulan, {"--kur"}, ayar({"HOME=" + ev}, kok.yol()), "\n");
  ASSERT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(s.cikti, kIstem + ozet(false, false));
  EXPECT_EQ(Inode(kurulan), once) << "running from the installed place copies nothing";
  kopyaAyni();
  EXPECT_FALSE(Var(kayit));
  EXPECT_FALSE(Var(anahtarDizini + "/kurulum"));
  EXPECT_EQ(DosyaIcerigi(anahtarDizini + "/anahtar"), anahtarOnce) << "the device key is kept";
}

TEST_F(Kurulum, OtomatikBaslatmaKaydiYokkenKapaliKurulum) {
  const auto s = kur({"--kur"}, "\n");
  ASSERT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(s.cikti, kIstem + ozet(false, false));
  EXPECT_FALSE(Var(kayit));
  EXPECT_FALSE(Var(anahtarDizini + "/kurulum"));
  kopyaAyni();
}

TEST_F(Kurulum, IstemdenOkunanSatir) {
  struct Ornek {
    std::string girdi;
    std::string saklanan;  // empty: no installation key
  };
  const Ornek ornekler[] = {
      {"\n", ""},
      {"  \t \r\n", ""},
      {"  iki kelime  \nikinci satır\n", "iki kelime"},
      {"son-satir-satir-sonu-yok", "son-satir-satir-sonu-yok"},
      {std::string(5000, 'u') + "\nsonraki\n", std::string(5000, 'u')},
  };
  for (const auto& o : ornekler) {
    const auto s = kur({"--kur"}, o.girdi);
    ASSERT_EQ(s.durum, 0) << s.hata;
    const bool kurumsal = !o.saklanan.empty();
    EXPECT_EQ(s.cikti, kIstem + ozet(kurumsal, false)) << o.girdi.substr(0, 40);
    if (kurumsal) {
      EXPECT_EQ(DosyaIcerigi(anahtarDizini + "/kurulum"), o.saklanan);
    } else {
      EXPECT_FALSE(Var(anahtarDizini + "/kurulum"));
    }
  }
}

TEST_F(Kurulum, AnahtarDosyasiIstemiGostermez) {
  DosyaYaz(kok / "anahtar.txt", "  kurumun-anahtari \n");
  // Standard input stays empty: reading it would fail the installation.
  auto s = kur({"--kur", "--anahtar-dosya", kok / "anahtar.txt"}, "");
  ASSERT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(s.cikti, ozet(true, false));
  EXPECT_EQ(DosyaIcerigi(anahtarDizini + "/kurulum"), "kurumun-anahtari");

  // A file with white space only clears the stored key.
  DosyaYaz(kok / "bos.txt", " \n\n");
  s = kur({"--kur", "--anahtar-dosya=" + (kok / "bos.txt")}, "");
  ASSERT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(s.cikti, ozet(false, false));
  EXPECT_FALSE(Var(anahtarDizini + "/kurulum"));
}

TEST_F(Kurulum, GirdiBitinceBasarisiz) {
  const auto s = kur({"--kur", "--otomatik-baslat"}, "");
  EXPECT_EQ(s.durum, 1);
  EXPECT_EQ(s.cikti, kIstem);
  hataSatiri(s.hata, "kurulum başarısız", "kurulum anahtarı alınamadı: EOF");
  // The key prepared before stays; nothing after the failed step happened.
  EXPECT_TRUE(Var(anahtarDizini + "/anahtar"));
  EXPECT_FALSE(Var(ev + "/.local"));
  EXPECT_FALSE(Var(kayit));
}

TEST_F(Kurulum, AdimHatalari) {
  struct Ornek {
    const char* ad;
    std::function<void(Kurulum&)> hazirla;
    std::vector<std::string> ekArgumanlar;
    std::function<std::string(const Kurulum&)> neden;
  };
  auto dosya = [](const std::string& yol) { DosyaYaz(yol, "engel"); };
  auto doluDizin = [](const std::string& yol) {
    std::filesystem::create_directories(yol);
    DosyaYaz(yol + "/icerik", "x");
  };
  const Ornek ornekler[] = {
      {"bozuk anahtar",
       [](Kurulum& k) {
         std::filesystem::create_directories(k.anahtarDizini);
         DosyaYaz(k.anahtarDizini + "/anahtar", testler::Base64Yap(testler::Baytlar(63, 1)));
       },
       {},
       [](const Kurulum&) { return std::string("anahtar hazırlanamadı: anahtar: özel anahtar biçimi bozuk"); }},
      {"anahtar dosyası yok", [](Kurulum&) {}, {"--anahtar-dosya", "/yok/boyle/bir/dosya"},
       [](const Kurulum&) {
         return std::string("kurulum anahtarı alınamadı: open /yok/boyle/bir/dosya: No such file or directory");
       }},
      {"kurulum yerinde dizin", [&](Kurulum& k) { doluDizin(k.anahtarDizini + "/kurulum"); }, {},
       [](const Kurulum& k) {
         const std::string y = k.anahtarDizini + "/kurulum";
         return "kurulum anahtarı kaydedilemedi: anahtar: taşınamadı: rename " + y + ".tmp " + y +
                ": Is a directory";
       }},
      {"bin bir dosya",
       [&](Kurulum& k) {
         std::filesystem::create_directories(k.ev + "/.local");
         dosya(k.ev + "/.local/bin");
       },
       {},
       [](const Kurulum& k) {
         return "kurulum kopyalanamadı: hedef dizin oluşturulamadı: mkdir " + k.ev + "/.local/bin: Not a directory";
       }},
      {"geçici yerinde dizin", [&](Kurulum& k) { doluDizin(k.kurulan + ".yeni"); }, {},
       [](const Kurulum& k) {
         return "kurulum kopyalanamadı: hedef oluşturulamadı: open " + k.kurulan + ".yeni: Is a directory";
       }},
      {"hedef yerinde dizin", [&](Kurulum& k) { doluDizin(k.kurulan); }, {},
       [](const Kurulum& k) {
         return "kurulum kopyalanamadı: taşınamadı: rename " + k.kurulan + ".yeni " + k.kurulan + ": Is a directory";
       }},
      {"autostart bir dosya",
       [&](Kurulum& k) {
         std::filesystem::create_directories(k.ev + "/.config");
         dosya(k.ev + "/.config/autostart");
       },
       {"--otomatik-baslat"},
       [](const Kurulum& k) {
         return "otomatik başlatma kurulamadı: autostart dizini: mkdir " + k.ev +
                "/.config/autostart: Not a directory";
       }},
      {"kayıt yerinde dizin (yazma)", [&](Kurulum& k) { doluDizin(k.kayit); }, {"--otomatik-baslat"},
       [](const Kurulum& k) {
         return "otomatik başlatma kurulamadı: autostart dosyası: rename " + k.kayit + ".tmp " + k.kayit +
                ": Is a directory";
       }},
      {"kayıt yerinde dizin (silme)", [&](Kurulum& k) { doluDizin(k.kayit); }, {},
       [](const Kurulum& k) {
         return "eski otomatik başlatma kaydı silinemedi: remove " + k.kayit + ": Is a directory";
       }},
  };
  for (const auto& o : ornekler) {
    SCOPED_TRACE(o.ad);
    std::filesystem::remove_all(ev);
    ASSERT_EQ(::mkdir(ev.c_str(), 0755), 0);
    o.hazirla(*this);
    std::vector<std::string> argumanlar = {"--kur"};
    argumanlar.insert(argumanlar.end(), o.ekArgumanlar.begin(), o.ekArgumanlar.end());
    const auto s = kur(argumanlar, "kurum\n");
    EXPECT_EQ(s.durum, 1);
    EXPECT_EQ(s.cikti.find("Kurulum tamamlandı."), std::string::npos);
    hataSatiri(s.hata, "kurulum başarısız", o.neden(*this));
    EXPECT_FALSE(Var(kurulan + ".yeni") && std::filesystem::is_regular_file(kurulan + ".yeni"))
        << "no half-written copy is left behind";
    EXPECT_FALSE(Var(kayit + ".tmp"));
  }
}

TEST_F(Kurulum, KopyaHatasiOncekiAdimlariGeriAlmaz) {
  std::filesystem::create_directories(ev + "/.local");
  DosyaYaz(ev + "/.local/bin", "engel");
  const auto s = kur({"--kur"}, "kalan-anahtar\n");
  EXPECT_EQ(s.durum, 1);
  EXPECT_EQ(DosyaIcerigi(anahtarDizini + "/kurulum"), "kalan-anahtar");
}

TEST_F(Kurulum, EvDizinleriYoksa) {
  // Neither variable: the key directory cannot be found.
  auto s = testler::Calistir(kProgram, {"--kur"}, ayar({}, kok.yol()), "");
  EXPECT_EQ(s.durum, 1);
  EXPECT_EQ(s.cikti, "");
  hataSatiri(s.hata, "anahtar dizini belirlenemedi", "$HOME is not defined");

  // The key directory from XDG_CONFIG_HOME, but no home for the copy.
  DosyaYaz(kok / "anahtar.txt", "k");
  s = testler::Calistir(kProgram, {"--kur", "--anahtar-dosya", kok / "anahtar.txt"},
                        ayar({"XDG_CONFIG_HOME=" + (kok / "xdg")}, kok.yol()), "");
  EXPECT_EQ(s.durum, 1);
  hataSatiri(s.hata, "kurulum başarısız", "kurulum kopyalanamadı: $HOME is not defined");
  EXPECT_EQ(DosyaIcerigi(kok / "xdg/tervan-uzak/kurulum"), "k");
}

TEST_F(Kurulum, EskiKopyaVeGeciciDosyaDegistirilir) {
  std::filesystem::create_directories(ev + "/.local/bin");
  DosyaYaz(kurulan, "eski sürüm");
  DosyaYaz(kurulan + ".yeni", std::string(100000, 'k'));  // left by an interrupted installation
  ASSERT_EQ(::chmod((kurulan + ".yeni").c_str(), 0644), 0);
  std::filesystem::create_directories(ev + "/.config/autostart");
  DosyaYaz(kayit + ".tmp", "yarım");
  ASSERT_EQ(::chmod((kayit + ".tmp").c_str(), 0600), 0);
  const auto s = kur({"--kur", "--otomatik-baslat"}, "\n");
  ASSERT_EQ(s.durum, 0) << s.hata;
  kopyaAyni();
  EXPECT_EQ(DosyaIcerigi(kayit), kayitMetni(kurulan));
  EXPECT_EQ(Mod(kayit), 0644);
  EXPECT_FALSE(Var(kayit + ".tmp"));
}

TEST_F(Kurulum, GoreliEvDizini) {
  // HOME relative to the working directory: the paths are compared as absolute ones.
  const std::vector<std::string> ortam = {"HOME=ev"};
  auto s = testler::Calistir(kProgram, {"--kur"}, ayar(ortam, kok.yol(), kok.yol()), "\n");
  ASSERT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(s.cikti, kIstem + ozet("ev/.local/bin/uzak-destek", false, false));
  kopyaAyni();
  const ino_t once = Inode(kurulan);
  s = testler::Calistir(kurulan, {"--kur"}, ayar(ortam, kok.yol(), kok.yol()), "\n");
  ASSERT_EQ(s.durum, 0) << s.hata;
  EXPECT_EQ(Inode(kurulan), once);
}

TEST_F(Kurulum, CalisanKopyaVarkenKurulum) {
  ASSERT_EQ(kur({"--kur"}, "\n").durum, 0);
  const ino_t eski = Inode(kurulan);

  // An agent started from the installed place, waiting at its prompt.
  auto calisanAyari = ayar({"HOME=" + ev}, kok.yol());
  calisanAyari.girdiBorusu = true;
  testler::TestSureci calisan(kurulan, {"--kur"}, calisanAyari);
  const auto son = std::chrono::steady_clock::now() + kBeklemeSiniri;
  while (calisan.Cikti() != kIstem && std::chrono::steady_clock::now() < son) {
    std::this_thread::sleep_for(kYoklamaAraligi);
  }
  ASSERT_EQ(calisan.Cikti(), kIstem);

  const auto s = kur({"--kur"}, "\n");
  ASSERT_EQ(s.durum, 0) << s.hata;
  kopyaAyni();
  EXPECT_NE(Inode(kurulan), eski) << "the new copy came in by a rename";

  // The running agent still has its own, now unlinked, file.
  const std::string exe = "/proc/" + std::to_string(calisan.pid()) + "/exe";
  EXPECT_EQ(Inode(exe), eski);
  EXPECT_EQ(DosyaIcerigi(exe), DosyaIcerigi(kProgram));
  EXPECT_EQ(std::filesystem::read_symlink(exe).string(), kurulan + " (deleted)");

  // It finishes its own installation from the installed place, copying nothing.
  const ino_t yeni = Inode(kurulan);
  calisan.GirdiyiKapat("\n");
  const auto bitti = calisan.Bitir();
  ASSERT_EQ(bitti.durum, 0) << bitti.hata;
  EXPECT_EQ(bitti.cikti, kIstem + ozet(false, false));
  EXPECT_EQ(Inode(kurulan), yeni);
}

}  // namespace
