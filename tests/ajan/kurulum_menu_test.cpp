// The application-menu entry and icon that the installation writes, checked
// with Debian's own desktop-file-validate and drawn from the installed SVG.
#include <gtest/gtest.h>

#include "ajan/kurulum_yardimci.h"

namespace {

using testler::DosyaIcerigi;
using testler::Mod;
using testler::SurecSonucu;
using testler::ayar;
using Kurulum = testler::Kurulum;

const std::string kDogrulayici = "/usr/bin/desktop-file-validate";

SurecSonucu dogrula(const std::string& kayit, const std::string& ciktiDizini) {
  return testler::Calistir(kDogrulayici, {kayit}, ayar({}, ciktiDizini), "");
}

TEST_F(Kurulum, MenuKaydiVeSimgeYazilir) {
  const auto s = kur({"--kur", "--otomatik-baslat"}, "\n");
  ASSERT_EQ(s.durum, 0) << s.hata;
  EXPECT_NE(s.cikti.find("\nUygulamalar menüsünde: Uzak Destek\n"), std::string::npos) << s.cikti;

  EXPECT_EQ(DosyaIcerigi(menuKaydi),
            "[Desktop Entry]\nType=Application\nName=Uzak Destek\n"
            "Comment=Destek ekibine onayınızla bu bilgisayarda yardım etme izni verir\n"
            "Exec=\"" + kurulan + "\"\nIcon=tervan-uzak\nTerminal=false\nCategories=Network;RemoteAccess;\n"
            "Keywords=destek;uzak;yardım;\n");
  EXPECT_EQ(Mod(menuKaydi), 0644);
  EXPECT_EQ(Mod(ev + "/.local/share/applications"), 0755);
  EXPECT_EQ(DosyaIcerigi(simgeSvg), DosyaIcerigi(std::string(UZAK_KAYNAK_DIZINI) + "/data/tervan-uzak.svg"));
  EXPECT_EQ(Mod(simgeSvg), 0644);
  EXPECT_EQ(Mod(simgePng), 0644);
  EXPECT_EQ(Mod(ev + "/.local/share/icons/hicolor/48x48/apps"), 0755);
  geciciYok();

  // Both entries as a desktop reads them: no error, no warning, no hint.
  for (const std::string& k : {menuKaydi, kayit}) {
    const auto d = dogrula(k, kok.yol());
    EXPECT_EQ(d.durum, 0) << k;
    EXPECT_EQ(d.cikti + d.hata, "") << k;
  }
}

// The PNG is the SVG drawn at 48x48: its header says so.
TEST_F(Kurulum, PngSimgesi48Piksel) {
  ASSERT_EQ(kur({"--kur"}, "\n").durum, 0);
  const std::string png = DosyaIcerigi(simgePng);
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x30\0\0\0\x30", 8)) << "48 by 48 pixels";
}

// A home whose path needs quoting: the menu entry quotes it as the autostart
// entry does, and the validator still has nothing to say.
TEST_F(Kurulum, OzelKarakterliEvdeMenuKaydiGecerli) {
  const std::string yeni = kok / "ev dizini $ \"tırnak\"";
  ASSERT_EQ(::mkdir(yeni.c_str(), 0755), 0);
  evDegistir(yeni);
  const auto s = kur({"--kur", "--otomatik-baslat"}, "\n");
  ASSERT_EQ(s.durum, 0) << s.hata;
  const std::string menu = DosyaIcerigi(menuKaydi);
  const std::string otomatik = DosyaIcerigi(kayit);
  const auto execSatiri = [](const std::string& metin) {
    const auto bas = metin.find("\nExec=");
    return metin.substr(bas + 1, metin.find('\n', bas + 1) - bas - 1);
  };
  EXPECT_EQ(execSatiri(menu), execSatiri(otomatik));
  for (const std::string& k : {menuKaydi, kayit}) {
    const auto d = dogrula(k, kok.yol());
    EXPECT_EQ(d.durum, 0) << k;
    EXPECT_EQ(d.cikti + d.hata, "") << k;
  }
}

}  // namespace
