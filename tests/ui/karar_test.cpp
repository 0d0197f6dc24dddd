// The decision sent to the relay, through the real dialog code and a fake
// dialog program: every row of the decision table.
#include "ui/karar.h"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "ui/ui_yardimci.h"
#include "ui/zenity_arayuz.h"

namespace {

using namespace uitest;
using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
namespace asio = boost::asio;

enum class Program { Var, Yok, ArayuzYok };
enum class Son { Cikis, ZamanAsimi, Iptal };

struct KararDurumu {
  const char* ad;
  bool kilitli;
  Program program;
  Son son;
  int cikis;
  bool onay;
  std::string neden;
  bool soruldu;  // whether a dialog was shown at all
  bool ekranAcilamadi = false;  // the program says it cannot open the display
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const KararDurumu& d, std::ostream* os) { *os << d.ad; }

class KararTest : public SizintisizTest, public ::testing::WithParamInterface<KararDurumu> {};

TEST_P(KararTest, Tablo) {
  const auto& d = GetParam();
  SahteDiyalog sahte;
  if (d.program != Program::Yok) sahte.Ekle("zenity");
  sahte.CikisDurumu(d.cikis);
  if (d.son != Son::Cikis) sahte.Asili();
  if (d.ekranAcilamadi) sahte.HataCiktisi("(zenity:4242): Gtk-WARNING **: 14:01:27.399: cannot open display: :99\n");
  ui::ProgramSecimi secim;
  std::shared_ptr<ui::Arayuz> arayuz;
  if (d.program != Program::ArayuzYok) arayuz = std::make_shared<ui::ZenityArayuz>(secim);

  auto [b, iptal] = d.son == Son::ZamanAsimi ? temel::ZamanAsimiIle(temel::Baglam::Kok(), 300ms)
                                             : temel::IptalIle(temel::Baglam::Kok());
  const std::string metin = "Destek ekibi <b>sisteminizi</b> incelemek istiyor";
  auto senaryo = [&]() -> asio::awaitable<protokol::Karar> {
    auto iptalEt = [&]() -> asio::awaitable<void> {
      if (d.son != Son::Iptal) co_return;
      EXPECT_TRUE(co_await sahte.CagriBekle());
      iptal();  // the connection ends while the question is open
    };
    co_return co_await (ui::KararUret(b, arayuz, "oturum-42", metin, d.kilitli) && iptalEt());
  };
  protokol::Karar karar = Calistir(senaryo());
  EXPECT_EQ(karar.OturumID, "oturum-42");
  EXPECT_EQ(karar.Onay, d.onay);
  EXPECT_EQ(karar.Neden, d.neden);
  EXPECT_EQ(karar.MesajTipi(), "karar");
  EXPECT_EQ(sahte.SonCagri().has_value(), d.soruldu);
  if (d.soruldu) {
    EXPECT_EQ(sahte.SonArgumanlar().at(0), "--text=" + metin);
  }
  iptal();
}

INSTANTIATE_TEST_SUITE_P(
    Satirlar, KararTest,
    ::testing::Values(
        // locked: refused without a dialog even where the user would accept
        KararDurumu{"Kilitli", true, Program::Var, Son::Cikis, 0, false, "kilitli", false},
        KararDurumu{"KilitliVeArayuzYok", true, Program::ArayuzYok, Son::Cikis, 0, false, "kilitli", false},
        KararDurumu{"ArayuzYok", false, Program::ArayuzYok, Son::Cikis, 0, false, "gosterilemedi", false},
        KararDurumu{"ProgramYok", false, Program::Yok, Son::Cikis, 0, false, "gosterilemedi", false},
        KararDurumu{"Kabul", false, Program::Var, Son::Cikis, 0, true, "", true},
        KararDurumu{"Red", false, Program::Var, Son::Cikis, 1, false, "kullanici", true},
        // the fake would exit 0 (accept) if it ever ended by itself
        KararDurumu{"ZamanAsimi", false, Program::Var, Son::ZamanAsimi, 0, false, "zaman_asimi", true},
        KararDurumu{"BaglamIptali", false, Program::Var, Son::Iptal, 0, false, "gosterilemedi", true},
        KararDurumu{"ProgramBasarisiz", false, Program::Var, Son::Cikis, 3, false, "gosterilemedi", true},
        // status 1 is also how GTK ends when it cannot open the display: never the user's refusal
        KararDurumu{"EkranYok", false, Program::Var, Son::Cikis, 1, false, "gosterilemedi", true, true}),
    [](const auto& bilgi) { return std::string(bilgi.param.ad); });

}  // namespace
