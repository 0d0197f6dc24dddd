// kdialog's dialogs against the stand-in installed as "kdialog": the words
// it is given, how its exit statuses and error output are read, and when it
// is the chosen dialog program.
#include <gtest/gtest.h>

#include "ui/diyalog_arayuzu.h"
#include "ui/kdialog_metni.h"
#include "ui/ui_yardimci.h"

namespace kdialog_sahte {

using namespace uitest;

class KdialogArayuzTest : public SizintisizTest {
 protected:
  SahteDiyalog sahte{"kdialog"};
  ui::ProgramSecimi secim;
  ui::DiyalogArayuzu arayuz{secim};
  OrtamDegiskeni masaustu{"XDG_CURRENT_DESKTOP", std::nullopt};

  ui::OnaySonucu onay(std::string metin) { return Calistir(arayuz.Onay(temel::Baglam::Kok(), std::move(metin))); }
};

TEST(KdialogMetni, HerKarakterOlduguGibiGosterilir) {
  EXPECT_EQ(ui::KdialogMetni("a<b>&\"c\\n\\\\ d\nö"),
            "<qt><p style=\"white-space:pre-wrap\">a&lt;b&gt;&amp;&quot;c\\\\n\\\\\\\\ d\nö</p></qt>");
}

TEST_F(KdialogArayuzTest, OnayArgumanlariReddetOnde) {
  onay("<img src=\"/x.png\">\n--help");
  const auto c = sahte.SonCagri();
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, (std::vector<std::string>{
                    "kdialog", "--title=Tervan uzak destek",
                    "--yesno=<qt><p style=\"white-space:pre-wrap\">&lt;img src=&quot;/x.png&quot;&gt;\n--help</p></qt>",
                    "--yes-label=Reddet", "--no-label=Kabul et"}));
}

TEST_F(KdialogArayuzTest, KodVeBilgiArgumanlari) {
  (void)Calistir(arayuz.KodGoster(temel::Baglam::Kok(), "123 456"));
  auto c = sahte.SonCagri();
  ASSERT_TRUE(c);
  ASSERT_EQ(c->size(), 5u);
  EXPECT_EQ((*c)[3], "--yes-label=Kapat");
  EXPECT_EQ((*c)[4], "--no-label=Yeni kod üret");
  EXPECT_TRUE(Calistir(arayuz.Bilgi("Tamam mı?")));
  c = sahte.SonCagri();
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, (std::vector<std::string>{"kdialog", "--title=Tervan uzak destek",
                                          "--msgbox=<qt><p style=\"white-space:pre-wrap\">Tamam mı?</p></qt>",
                                          "--ok-label=Tamam"}));
}

struct CikisDurumu {
  const char* ad;
  int cikis;
  std::string hata;
  ui::OnaySonucu beklenen;
};
void PrintTo(const CikisDurumu& d, std::ostream* os) { *os << d.ad; }

class KdialogCikisTest : public KdialogArayuzTest, public ::testing::WithParamInterface<CikisDurumu> {};

TEST_P(KdialogCikisTest, YalnizcaIkinciDugmeKabuldur) {
  sahte.CikisDurumu(GetParam().cikis);
  sahte.HataCiktisi(GetParam().hata);
  EXPECT_EQ(onay("Destek isteği"), GetParam().beklenen);
}

INSTANTIATE_TEST_SUITE_P(
    Tablo, KdialogCikisTest,
    ::testing::Values(
        // "Reddet", or a word that printed help and ended with the first button's status
        CikisDurumu{"IlkDugme", 0, "", ui::OnayRed},
        CikisDurumu{"KabulEt", 1, "QStandardPaths: XDG_RUNTIME_DIR not set\n", ui::OnayKabul},
        CikisDurumu{"EscapeVeKapatma", 2, "", ui::OnayRed},
        // the parser's refusal has the same status as "Kabul et"
        CikisDurumu{"BilinmeyenSecenek", 1, "kdialog: Unknown option 'width'.\n", ui::OnayGosterilemedi},
        CikisDurumu{"EkranKoptu", 1, "The X11 connection broke (error 1). Did the X11 server die?\n",
                    ui::OnayGosterilemedi},
        CikisDurumu{"EkranYok", 134, "qt.qpa.xcb: could not connect to display\n", ui::OnayGosterilemedi},
        CikisDurumu{"Sonlandirildi", 143, "", ui::OnayGosterilemedi}),
    [](const auto& bilgi) { return std::string(bilgi.param.ad); });

// Which program the run uses.
struct SecimDurumu {
  const char* ad;
  std::vector<std::string_view> programlar;
  std::optional<std::string> masaustu;
  std::string beklenen;
};
void PrintTo(const SecimDurumu& d, std::ostream* os) { *os << d.ad; }

class SecimTest : public SizintisizTest, public ::testing::WithParamInterface<SecimDurumu> {};

TEST_P(SecimTest, ProgramSecimi) {
  const auto& d = GetParam();
  SahteDiyalog sahte;
  for (auto p : d.programlar) sahte.Ekle(p);
  OrtamDegiskeni masaustu("XDG_CURRENT_DESKTOP", d.masaustu);
  EXPECT_EQ(ui::DiyalogProgramiBul(), d.beklenen);
}

INSTANTIATE_TEST_SUITE_P(
    Tablo, SecimTest,
    ::testing::Values(SecimDurumu{"KdeMasaustu", {"zenity", "kdialog"}, "KDE", "kdialog"},
                      SecimDurumu{"KdeListede", {"zenity", "kdialog"}, "ubuntu:KDE", "kdialog"},
                      SecimDurumu{"KdeDisi", {"zenity", "kdialog"}, "GNOME", "zenity"},
                      SecimDurumu{"AdinParcasiSayilmaz", {"zenity", "kdialog"}, "KDEX", "zenity"},
                      SecimDurumu{"KdeAmaKdialogYok", {"matedialog"}, "KDE", "matedialog"},
                      SecimDurumu{"YalnizcaKdialog", {"kdialog"}, std::nullopt, "kdialog"},
                      SecimDurumu{"HicBiri", {}, "KDE", ""}),
    [](const auto& bilgi) { return std::string(bilgi.param.ad); });

}  // namespace kdialog_sahte
