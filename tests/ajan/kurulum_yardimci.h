// The fixture of the installation tests: the real uzak-destek --kur in a
// temporary home, with the expected summary, entry and log lines.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ajan/test_sureci.h"
#include "anahtar/anahtar_test_yardimci.h"
#include "ortak/gecici_dizin.h"
#include "temel/tirnak.h"

namespace testler {

inline constexpr auto kBeklemeSiniri = std::chrono::seconds(30);
inline constexpr auto kYoklamaAraligi = std::chrono::milliseconds(20);

inline const std::string kProgram = UZAK_DESTEK_YOLU;

// Installation runs with a plain search path, the test's variables and its
// outputs in `ciktiDizini`.
inline SurecAyari ayar(std::vector<std::string> ortam, const std::string& ciktiDizini,
                       const std::string& calismaDizini = "") {
  ortam.insert(ortam.begin(), "PATH=/usr/bin:/bin");
  return {.ortam = std::move(ortam), .ciktiDizini = ciktiDizini, .calismaDizini = calismaDizini, .girdiBorusu = false};
}
inline const std::string kIstem = "Kurulum anahtarı (yoksa boş bırakın): ";

inline ino_t Inode(const std::string& yol) {
  struct stat st {};
  return ::stat(yol.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A temporary's six random characters as "XXXXXX", so a log line can be
// compared with an expected one.
inline std::string GeciciAdlariSabitle(const std::string& metin) {
  static const std::regex kGecici(R"(\.(yeni|tmp)\.[A-Za-z0-9]{6})");
  return std::regex_replace(metin, kGecici, ".$1.XXXXXX");
}

class Kurulum : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::mkdir(ev.c_str(), 0755), 0); }

  SurecSonucu kur(const std::vector<std::string>& argumanlar, const std::string& girdi) {
    return Calistir(kProgram, argumanlar, ayar({"HOME=" + ev}, kok.yol()), girdi);
  }

  // The first 12 characters of the public key in base64, read back from the key file.
  std::string parmakIzi() const {
    const auto ozel = Base64Ac(DosyaIcerigi(anahtarDizini + "/anahtar"));
    if (!ozel || ozel->size() != 64) return "<bozuk anahtar>";
    return Base64Yap(Baytlar(ozel->begin() + 32, ozel->end())).substr(0, 12);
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
    return s + "Uygulamalar menüsünde: Uzak Destek\nŞimdi başlatmak için uygulamayı yeniden çalıştırın.\n";
  }

  std::string ozet(bool kurumsal, bool otomatik) const { return ozet(kurulan, kurumsal, otomatik); }

  // The entry for a path that needs no escapes inside its quotes.
  static std::string kayitMetni(const std::string& yol) {
    return "[Desktop Entry]\nType=Application\nName=Tervan uzak destek\nComment=Onaylı uzak destek istemcisi\n"
           "Exec=\"" + yol + "\"\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  }

  // Exactly one ERROR line in the log format with the given message and
  // error; a temporary's random characters are written "XXXXXX" in `neden`.
  static void hataSatiri(const std::string& hata, const std::string& mesaj, const std::string& neden) {
    static const std::regex kZaman(R"(^time=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) )");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(hata, m, kZaman)) << hata;
    EXPECT_EQ(GeciciAdlariSabitle(m.suffix().str()),
              "level=ERROR msg=" + temel::GunlukDegeri(mesaj) + " hata=" + temel::GunlukDegeri(neden) + "\n");
  }

  // No temporary of the copy or of the entry is left behind.
  void geciciYok() const {
    EXPECT_EQ(Baslayanlar(ev + "/.local/bin", "uzak-destek.yeni."), std::vector<std::string>{});
    EXPECT_EQ(Baslayanlar(ev + "/.config/autostart", "tervan-uzak.desktop.tmp."), std::vector<std::string>{});
    EXPECT_EQ(Baslayanlar(ev + "/.local/share/applications", "tervan-uzak.desktop.tmp."), std::vector<std::string>{});
    EXPECT_EQ(Baslayanlar(ev + "/.local/share/icons/hicolor/scalable/apps", "tervan-uzak.svg.tmp."),
              std::vector<std::string>{});
    EXPECT_EQ(Baslayanlar(ev + "/.local/share/icons/hicolor/48x48/apps", "tervan-uzak.png.tmp."),
              std::vector<std::string>{});
    EXPECT_EQ(Baslayanlar(anahtarDizini, "anahtar.tmp."), std::vector<std::string>{});
    EXPECT_EQ(Baslayanlar(anahtarDizini, "kurulum.tmp."), std::vector<std::string>{});
  }

  void kopyaAyni() const {
    EXPECT_TRUE(AyniIcerik(kurulan, kProgram)) << "the installed copy is the running program";
    EXPECT_EQ(Mod(kurulan), 0755);
    geciciYok();
  }

  // Another home directory (created by the test) for the rest of the test.
  void evDegistir(const std::string& yeni) {
    ev = yeni;
    kurulan = ev + "/.local/bin/uzak-destek";
    kayit = ev + "/.config/autostart/tervan-uzak.desktop";
    menuKaydi = ev + "/.local/share/applications/tervan-uzak.desktop";
    simgeSvg = ev + "/.local/share/icons/hicolor/scalable/apps/tervan-uzak.svg";
    simgePng = ev + "/.local/share/icons/hicolor/48x48/apps/tervan-uzak.png";
    anahtarDizini = ev + "/.config/tervan-uzak";
  }

  // Public so that the cases of a table can reach them.
 public:
  GeciciDizin kok;
  Umask maske{022};
  std::string ev = kok / "ev";
  std::string kurulan = ev + "/.local/bin/uzak-destek";
  std::string kayit = ev + "/.config/autostart/tervan-uzak.desktop";
  std::string menuKaydi = ev + "/.local/share/applications/tervan-uzak.desktop";
  std::string simgeSvg = ev + "/.local/share/icons/hicolor/scalable/apps/tervan-uzak.svg";
  std::string simgePng = ev + "/.local/share/icons/hicolor/48x48/apps/tervan-uzak.png";
  std::string anahtarDizini = ev + "/.config/tervan-uzak";
};

}  // namespace testler
