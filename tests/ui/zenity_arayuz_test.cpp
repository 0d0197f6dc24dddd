// The question, code and notice dialogs against a fake dialog program: the
// exact arguments, and how exit status, output and context become outcomes.
#include "ui/metin_duzeni.h"
#include "ui/onay_metni.h"
#include "ui/zenity_arayuz.h"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "ui/diyalog_programi.h"
#include "ui/ui_yardimci.h"

namespace {

using namespace uitest;
using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;

// A time-out long enough that the fake has surely started and printed.
constexpr auto kKisaSure = 300ms;

// Base of the tests that run one dialog against the fake. Its helpers turn the coroutines of the
// interface into plain blocking calls, so a test sets up the fake, calls a helper and then looks
// at the outcome and at the recorded arguments.
class ZenityArayuzTest : public SahteZenityTest {
 protected:
  // Calistir drives the coroutine on a fresh io_context, bounded by kTestSiniri. A dialog that
  // never ends therefore fails the test instead of hanging the run.
  ui::OnaySonucu onay(temel::BaglamPtr b, std::string metin) {
    return Calistir(arayuz.Onay(std::move(b), std::move(metin)));
  }
  // The result holds either a choice or an error, so callers check it before they dereference it.
  temel::Belki<ui::KodSonucu> kodGoster(temel::BaglamPtr b, std::string metin) {
    return Calistir(arayuz.KodGoster(std::move(b), std::move(metin)));
  }
};

// --- arguments ---------------------------------------------------------------

TEST_F(ZenityArayuzTest, OnayArgumanlariMetniOlduguGibiGecirir) {
  // Markup, an ampersand, both kinds of quotes and a line break: the text has to arrive as one
  // argument with nothing escaped, and --no-markup makes the dialog show it literally.
  const std::string metin = "Destek <b>ekranınızı</b> görmek istiyor & \"onay\" 'tek'\n<i>ikinci</i> satır";
  sahte.CikisDurumu(1);
  onay(temel::Baglam::Kok(), metin);
  // The comparison covers order as well as content, so an argument that is added or moved in the
  // dialog code has to be changed here too.
  EXPECT_EQ(sahte.SonArgumanlar(),
            (std::vector<std::string>{"--text=" + metin, "--no-markup", "--question", "--title=Tervan uzak destek",
                                      "--ok-label=Kabul et", "--cancel-label=Reddet", "--default-cancel",
                                      "--icon-name=dialog-question",
                                      "--width=" + std::to_string(ui::kOnayPencereGenisligi)}));
}

TEST_F(ZenityArayuzTest, KodPenceresiArgumanlariVeMetni) {
  kodGoster(temel::Baglam::Kok(), "123 456\n\nTakma ad: <ayse>");
  const std::string beklenenMetin =
      "Uzak destek erişim kodunuz:\n\n123 456\n\nTakma ad: <ayse>"
      "\n\nBu kodu YALNIZCA sizin başlattığınız Tervan destek çağrısında paylaşın.\n"
      "Tervan sizi arayıp kod istemez.\n\n"
      "\xE2\x80\x9C"
      "Kapat"
      "\xE2\x80\x9D uygulamayı tamamen kapatır. Destek almanız gerektiğinde uygulamayı "
      "yeniden çalıştırıp kodu okuyun.";
  // KodPenceresiMetni gives the text without the added line breaks. They appear only in the --text
  // argument, so the two strings are checked separately.
  EXPECT_EQ(ui::KodPenceresiMetni("123 456\n\nTakma ad: <ayse>"), beklenenMetin);
  // The lines longer than the dialog's width are broken at a space.
  const std::string gosterilen =
      "Uzak destek erişim kodunuz:\n\n123 456\n\nTakma ad: <ayse>"
      "\n\nBu kodu YALNIZCA sizin başlattığınız Tervan destek\nçağrısında paylaşın.\n"
      "Tervan sizi arayıp kod istemez.\n\n"
      "\xE2\x80\x9C"
      "Kapat"
      "\xE2\x80\x9D uygulamayı tamamen kapatır. Destek almanız\ngerektiğinde uygulamayı "
      "yeniden çalıştırıp kodu\nokuyun.";
  // With --switch zenity leaves out its own OK and Cancel buttons, so the two extra buttons are
  // the only ones in the window.
  EXPECT_EQ(sahte.SonArgumanlar(),
            (std::vector<std::string>{"--text=" + gosterilen, "--no-markup", "--question", "--switch",
                                      "--title=Tervan uzak destek", "--extra-button=Yeni kod üret",
                                      "--extra-button=Kapat", "--icon-name=dialog-information",
                                      "--width=" + std::to_string(ui::kPencereGenisligi)}));
}

TEST_F(ZenityArayuzTest, BilgiArgumanlari) {
  const std::string metin = "Tervan uzak destek zaten çalışıyor.\n\n<b>\"x\"</b>";
  EXPECT_TRUE(Calistir(arayuz.Bilgi(metin)));
  // The width is a literal here, unlike in the two tests above, so a changed notice width has to
  // be changed here as well.
  EXPECT_EQ(sahte.SonArgumanlar(),
            (std::vector<std::string>{"--text=" + metin, "--no-markup", "--info", "--title=Tervan uzak destek",
                                      "--ok-label=Tamam", "--icon-name=dialog-information", "--width=520"}));
}

// --- consent outcomes ----------------------------------------------------------

struct OnayDurumu {
  // Becomes part of the test's name through the generator at the end of the suite, so it must be
  // unique in the table and hold only ASCII letters, digits and underscores.
  const char* ad;
  int cikis;
  // What the fake writes to standard output, where zenity prints the label of a pressed extra
  // button.
  std::string cikti;
  ui::OnaySonucu beklenen;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const OnayDurumu& d, std::ostream* os) { *os << d.ad; }

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class OnayCikisTest : public ZenityArayuzTest, public ::testing::WithParamInterface<OnayDurumu> {};

TEST_P(OnayCikisTest, CikisDurumundanSonuc) {
  sahte.CikisDurumu(GetParam().cikis);
  sahte.Cikti(GetParam().cikti);
  // Every row also writes a warning to standard error, which shows that such noise does not change
  // the outcome.
  sahte.HataCiktisi("Gtk-WARNING: ekran yok\n");
  EXPECT_EQ(onay(temel::Baglam::Kok(), "Destek isteği"), GetParam().beklenen);
}

// Only status 0 is consent and only status 1 is a refusal. Any other status in the table means the
// question could not be shown, so a crashed dialog counts neither as a yes nor as the person's no.
INSTANTIATE_TEST_SUITE_P(
    Tablo, OnayCikisTest,
    ::testing::Values(OnayDurumu{"IlkDugme", 0, "", ui::OnayKabul}, OnayDurumu{"Iptal", 1, "", ui::OnayRed},
                      // the consent question has no extra button: a label on output is still a refusal
                      OnayDurumu{"IptalCiktili", 1, "Yeni kod üret\n", ui::OnayRed},
                      OnayDurumu{"Durum2", 2, "", ui::OnayGosterilemedi},
                      OnayDurumu{"Durum5", 5, "", ui::OnayGosterilemedi},
                      OnayDurumu{"Durum255", 255, "", ui::OnayGosterilemedi}),
    [](const auto& bilgi) { return std::string(bilgi.param.ad); });

TEST_F(ZenityArayuzTest, OnayZamanAsimindaDiyalogOldurulur) {
  sahte.Asili();
  sahte.CikisDurumu(0);  // would be an acceptance, had it ended by itself
  auto [b, iptal] = temel::ZamanAsimiIle(temel::Baglam::Kok(), kKisaSure);
  EXPECT_EQ(onay(b, "Destek isteği"), ui::OnayZamanAsimi);
  // Proves that the fake was really started, so the time-out ended a running dialog and not one
  // that was never opened.
  EXPECT_TRUE(sahte.SonCagri().has_value());
  iptal();
}

TEST_F(ZenityArayuzTest, OnayBaglamIptalindeGosterilemedi) {
  sahte.Asili();
  auto [b, iptal] = temel::IptalIle(temel::Baglam::Kok());
  auto senaryo = [&]() -> boost::asio::awaitable<ui::OnaySonucu> {
    auto iptalEt = [&]() -> boost::asio::awaitable<void> {
      // Cancelling before the fake has recorded its call would test a context that had already
      // ended, which is a different case with its own test below.
      EXPECT_TRUE(co_await sahte.CagriBekle());
      iptal();
    };
    // The && operator runs both coroutines at once and finishes when both have. The cancelling one
    // returns nothing, so only the outcome of the question comes back.
    co_return co_await (arayuz.Onay(b, "Destek isteği") && iptalEt());
  };
  EXPECT_EQ(Calistir(senaryo()), ui::OnayGosterilemedi);
}

TEST_F(ZenityArayuzTest, UsttekiIptalZamanAsimiSayilmaz) {
  sahte.Asili();
  auto [ust, ustIptal] = temel::IptalIle(temel::Baglam::Kok());
  // The inner context has an hour of its own left when its parent is cancelled. A question with a
  // deadline must still report the parent's end as not shown, and not as a time-out.
  auto [b, iptal] = temel::ZamanAsimiIle(ust, 1h);
  auto senaryo = [&]() -> boost::asio::awaitable<ui::OnaySonucu> {
    auto iptalEt = [&]() -> boost::asio::awaitable<void> {
      EXPECT_TRUE(co_await sahte.CagriBekle());
      ustIptal();  // the connection ended, the question's own time had not run out
    };
    co_return co_await (arayuz.Onay(b, "Destek isteği") && iptalEt());
  };
  EXPECT_EQ(Calistir(senaryo()), ui::OnayGosterilemedi);
  iptal();
}

TEST_F(ZenityArayuzTest, BitmisBaglamlaDiyalogHicAcilmaz) {
  auto [b, iptal] = temel::IptalIle(temel::Baglam::Kok());
  iptal();
  EXPECT_EQ(onay(b, "Destek isteği"), ui::OnayGosterilemedi);
  // A negative duration puts the deadline in the past, so the context has expired before the
  // question is asked. The outcome still tells expiry from the cancellation above.
  auto [s, sIptal] = temel::ZamanAsimiIle(temel::Baglam::Kok(), -1s);
  EXPECT_EQ(onay(s, "Destek isteği"), ui::OnayZamanAsimi);
  EXPECT_EQ(kodGoster(b, "123 456"), ui::KodSecimYok);
  // One record check covers all three calls: had any of them started the fake, there would be a
  // call to find.
  EXPECT_FALSE(sahte.SonCagri().has_value());
  sIptal();
}

// --- access-code window outcomes -------------------------------------------------

struct KodDurumu {
  const char* ad;
  int cikis;
  // The label printed by the fake. Both extra buttons end with status 1, just as closing the
  // window does, so this text alone tells the three apart.
  std::string cikti;
  ui::KodSonucu beklenen;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const KodDurumu& d, std::ostream* os) { *os << d.ad; }

class KodCikisTest : public ZenityArayuzTest, public ::testing::WithParamInterface<KodDurumu> {};

TEST_P(KodCikisTest, CikisVeCiktidanSonuc) {
  sahte.CikisDurumu(GetParam().cikis);
  sahte.Cikti(GetParam().cikti);
  auto sonuc = kodGoster(temel::Baglam::Kok(), "123 456");
  // The message after << is evaluated only when the check fails, so error() is not called on a
  // result that holds a value.
  ASSERT_TRUE(sonuc) << sonuc.error().Metin();
  EXPECT_EQ(*sonuc, GetParam().beklenen);
}

// A choice needs status 1 and an exact label. "Yeni kod üret\n\n" loses one line break, leaving
// "Yeni kod üret\n", which equals no label and so counts as no choice.
INSTANTIATE_TEST_SUITE_P(Tablo, KodCikisTest,
                         ::testing::Values(KodDurumu{"Kapat", 1, "Kapat\n", ui::KodKapat},
                                           // only the two extra buttons are ours: status 0 is no choice
                                           KodDurumu{"SifirSecimDegil", 0, "", ui::KodSecimYok},
                                           KodDurumu{"SifirCiktiliSecimDegil", 0, "Yeni kod üret\n", ui::KodSecimYok},
                                           KodDurumu{"YeniKod", 1, "Yeni kod üret\n", ui::KodYeni},
                                           KodDurumu{"YeniKodSatirSonuYok", 1, "Yeni kod üret", ui::KodYeni},
                                           // only one trailing line break is taken off
                                           KodDurumu{"IkiSatirSonu", 1, "Yeni kod üret\n\n", ui::KodSecimYok},
                                           KodDurumu{"BuyukKucukHarf", 1, "yeni kod üret\n", ui::KodSecimYok},
                                           KodDurumu{"BaskaEtiket", 1, "Tamam\n", ui::KodSecimYok},
                                           KodDurumu{"Kapatildi", 1, "", ui::KodSecimYok}),
                         [](const auto& bilgi) { return std::string(bilgi.param.ad); });

// Unlike the consent question, the code window passes its failure on: the error text is the exit
// status followed by the dialog's standard error, with its line break kept.
TEST_F(ZenityArayuzTest, KodPenceresiBasarisizligiHataMetniyle) {
  sahte.CikisDurumu(5);
  sahte.HataCiktisi("Gtk-WARNING: cannot open display: :99\n");
  auto sonuc = kodGoster(temel::Baglam::Kok(), "123 456");
  ASSERT_FALSE(sonuc);
  EXPECT_EQ(sonuc.error().Metin(), "çıkış durumu 5: Gtk-WARNING: cannot open display: :99\n");
}

TEST_F(ZenityArayuzTest, KodPenceresiBaglamBitinceSecimYokHatasiz) {
  // The user had already pressed "Yeni kod üret" when the context ended.
  sahte.Cikti("Yeni kod üret\n");
  sahte.CikisDurumu(1);
  // The fake prints its label and then hangs, so the choice is already in the output while the
  // dialog is still running.
  sahte.Asili();
  auto [b, iptal] = temel::IptalIle(temel::Baglam::Kok());
  auto senaryo = [&]() -> boost::asio::awaitable<temel::Belki<ui::KodSonucu>> {
    auto iptalEt = [&]() -> boost::asio::awaitable<void> {
      EXPECT_TRUE(co_await sahte.CagriBekle());
      co_await Uyu(kKisaSure);  // let it print its choice
      iptal();
    };
    co_return co_await (arayuz.KodGoster(b, "123 456") && iptalEt());
  };
  auto sonuc = Calistir(senaryo());
  ASSERT_TRUE(sonuc) << sonuc.error().Metin();
  // The printed label is discarded: once the context has ended, no choice is reported, and the
  // ending is not an error either.
  EXPECT_EQ(*sonuc, ui::KodSecimYok);

  // The same hanging fake again, now ended by a deadline. The code window makes no difference
  // between a time-out and a cancellation.
  auto [s, sIptal] = temel::ZamanAsimiIle(temel::Baglam::Kok(), kKisaSure);
  sonuc = kodGoster(s, "123 456");
  ASSERT_TRUE(sonuc) << sonuc.error().Metin();
  EXPECT_EQ(*sonuc, ui::KodSecimYok);
  sIptal();
}

// --- notice ----------------------------------------------------------------------

struct BilgiDurumu {
  const char* ad;
  int cikis;
  // The exact error text expected, or nullopt where the notice must succeed.
  std::optional<std::string> hata;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BilgiDurumu& d, std::ostream* os) { *os << d.ad; }

class BilgiCikisTest : public ZenityArayuzTest, public ::testing::WithParamInterface<BilgiDurumu> {};

TEST_P(BilgiCikisTest, YalnizcaBasarisizlikHatadir) {
  sahte.CikisDurumu(GetParam().cikis);
  // Set for every row, but it may show up only in the error text of the failing ones.
  sahte.HataCiktisi("bozuk");
  auto sonuc = Calistir(arayuz.Bilgi("Bilgi"));
  if (GetParam().hata) {
    ASSERT_FALSE(sonuc);
    EXPECT_EQ(sonuc.error().Metin(), *GetParam().hata);
  } else {
    EXPECT_TRUE(sonuc) << sonuc.error().Metin();
  }
}

// Status 0 and status 1 both mean that the notice was shown and dismissed, so neither is an error.
// Statuses 3 and 137 are failures and carry the standard error text.
INSTANTIATE_TEST_SUITE_P(Tablo, BilgiCikisTest,
                         ::testing::Values(BilgiDurumu{"Tamam", 0, std::nullopt},
                                           BilgiDurumu{"Kapatildi", 1, std::nullopt},
                                           BilgiDurumu{"Durum3", 3, "çıkış durumu 3: bozuk"},
                                           // a shell reports a death by SIGKILL as 128 + 9
                                           BilgiDurumu{"Durum137", 137, "çıkış durumu 137: bozuk"}),
                         [](const auto& bilgi) { return std::string(bilgi.param.ad); });

TEST_F(ZenityArayuzTest, BekleyenGorevVazgecinceBilgiKapanir) {
  sahte.Asili();
  auto senaryo = [&]() -> boost::asio::awaitable<std::size_t> {
    // The || operator cancels the loser once one side has finished. The fake hangs, so the sleep
    // wins after 300 ms and the variant holds index 1.
    auto sonuc = co_await (arayuz.Bilgi("Bilgi") || Uyu(kKisaSure));
    co_return sonuc.index();
  };
  EXPECT_EQ(Calistir(senaryo()), 1u);  // the notice never ended by itself; the fixture sees it reaped
  EXPECT_TRUE(sahte.SonCagri().has_value());
}

// --- dialogs of different tasks at once ---------------------------------------------

TEST_F(ZenityArayuzTest, KodPenceresiVeOnayAyniAndaAcik) {
  // Both dialogs hang, so neither can end by itself: the question ends by its deadline and the
  // code window by the cancellation that follows it.
  sahte.Asili();
  auto [kodB, kodIptal] = temel::IptalIle(temel::Baglam::Kok());
  auto [onayB, onayIptal] = temel::ZamanAsimiIle(temel::Baglam::Kok(), kKisaSure);
  auto senaryo = [&]() -> boost::asio::awaitable<std::pair<temel::Belki<ui::KodSonucu>, ui::OnaySonucu>> {
    auto onayVeKapat = [&]() -> boost::asio::awaitable<ui::OnaySonucu> {
      auto s = co_await arayuz.Onay(onayB, "Destek isteği");
      // Without this the && below would keep waiting for the code window until the scenario's own
      // limit.
      kodIptal();  // the code window was still open all along
      co_return s;
    };
    auto [kod, onaySonuc] = co_await (arayuz.KodGoster(kodB, "123 456") && onayVeKapat());
    co_return std::pair{std::move(kod), onaySonuc};
  };
  auto [kod, onaySonuc] = Calistir(senaryo());
  EXPECT_EQ(onaySonuc, ui::OnayZamanAsimi);
  ASSERT_TRUE(kod);
  // The code window ends through its own context as no choice, unaffected by the time-out of the
  // question beside it.
  EXPECT_EQ(*kod, ui::KodSecimYok);
  onayIptal();
}

// --- no dialog program ---------------------------------------------------------------

class ProgramYokTest : public SizintisizTest {
 protected:
  SahteDiyalog sahte{};  // its directory holds no program of the three
  ui::ProgramSecimi secim;
  ui::ZenityArayuz arayuz{secim};
};

TEST_F(ProgramYokTest, HerDiyalogBasarisizOlur) {
  EXPECT_FALSE(arayuz.Kullanilabilir());
  // With nothing found the name still falls back to zenity, which is the name the error texts
  // below carry.
  EXPECT_EQ(secim.Program(), "zenity");
  // The consent question returns a plain outcome with no error text, so a missing program shows up
  // only as not shown.
  EXPECT_EQ(Calistir(arayuz.Onay(temel::Baglam::Kok(), "x")), ui::OnayGosterilemedi);

  auto kod = Calistir(arayuz.KodGoster(temel::Baglam::Kok(), "123 456"));
  ASSERT_FALSE(kod);
  EXPECT_EQ(kod.error().Metin(), "zenity başlatılamadı: arama yolunda bulunamadı");

  auto bilgi = Calistir(arayuz.Bilgi("x"));
  ASSERT_FALSE(bilgi);
  EXPECT_EQ(bilgi.error().Metin(), "zenity başlatılamadı: arama yolunda bulunamadı");

  // The session window fails with the same message as the other dialogs, although it stays open
  // instead of asking one question.
  auto pencere = Calistir(arayuz.OturumAc(""));
  ASSERT_FALSE(pencere);
  EXPECT_EQ(pencere.error().Metin(), "zenity başlatılamadı: arama yolunda bulunamadı");
  EXPECT_FALSE(sahte.SonCagri().has_value());
}

// --- choosing the program ----------------------------------------------------------------

struct SecimDurumu {
  const char* ad;
  std::vector<std::string> kurulu;          // fakes installed under these names
  std::vector<std::string> calistirilamaz;  // plain files without the execute bit
  std::string beklenen;                     // empty: none usable
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const SecimDurumu& d, std::ostream* os) { *os << d.ad; }

// Built on the leak check alone, because each row installs its own set of programs in the test
// body.
class ProgramSecimTest : public SizintisizTest, public ::testing::WithParamInterface<SecimDurumu> {};

TEST_P(ProgramSecimTest, SiraylaIlkBulunan) {
  SahteDiyalog sahte{};
  for (const auto& ad : GetParam().kurulu) sahte.Ekle(ad);
  // The name is found but is not executable, so the search has to move on to the next candidate
  // instead of settling on it.
  for (const auto& ad : GetParam().calistirilamaz) DosyaYaz(sahte.Dizin() / ad, "#!/bin/sh\n");
  ui::ProgramSecimi secim;
  ui::ZenityArayuz arayuz{secim};

  EXPECT_EQ(ui::DiyalogProgramiBul(), GetParam().beklenen);
  EXPECT_EQ(arayuz.Kullanilabilir(), !GetParam().beklenen.empty());
  // With no usable program there is no call to inspect, so the rest applies only to rows that
  // expect one.
  if (GetParam().beklenen.empty()) return;
  EXPECT_TRUE(Calistir(arayuz.Bilgi("x")));
  auto cagri = sahte.SonCagri();
  ASSERT_TRUE(cagri && !cagri->empty());
  // The first entry of the recorded call is the name the program was run under, which tells the
  // installed fakes apart.
  EXPECT_EQ(cagri->front(), GetParam().beklenen);  // every dialog runs the chosen program
}

// The order of preference is fixed and does not depend on what else is installed: zenity wins over
// matedialog whenever both can run. With qarma alone the result is empty, the same as with no
// program at all.
INSTANTIATE_TEST_SUITE_P(
    Tablo, ProgramSecimTest,
    ::testing::Values(SecimDurumu{"YalnizcaMatedialog", {"matedialog"}, {}, "matedialog"},
                      // qarma accepts without a click: never chosen
                      SecimDurumu{"YalnizcaQarma", {"qarma"}, {}, ""},
                      SecimDurumu{"ZenityQarmadan", {"qarma", "zenity"}, {}, "zenity"},
                      SecimDurumu{"ZenityMatedialogdan", {"matedialog", "zenity"}, {}, "zenity"},
                      SecimDurumu{"Ucu", {"matedialog", "zenity", "qarma"}, {}, "zenity"},
                      SecimDurumu{"CalistirilamayanAtlanir", {"matedialog"}, {"zenity"}, "matedialog"},
                      SecimDurumu{"Hicbiri", {}, {"zenity"}, ""}),
    [](const auto& bilgi) { return std::string(bilgi.param.ad); });

TEST_F(SizintisizTest, SecimBirKezYapilirKullanilabilirHerSeferinde) {
  SahteDiyalog sahte{"matedialog"};
  ui::ProgramSecimi secim;
  ui::ZenityArayuz arayuz{secim};
  // The first dialog settles the choice held in secim, which the later dialogs of this interface
  // reuse.
  EXPECT_TRUE(Calistir(arayuz.Bilgi("x")));
  EXPECT_EQ(sahte.SonCagri()->front(), "matedialog");

  sahte.Ekle("zenity");  // appears later in the run
  // A fresh search already prefers zenity, so the matedialog call below can only come from the
  // kept choice.
  EXPECT_EQ(ui::DiyalogProgramiBul(), "zenity");
  EXPECT_TRUE(Calistir(arayuz.Bilgi("x")));
  EXPECT_EQ(sahte.SonCagri()->front(), "matedialog");  // the run keeps its first choice

  std::filesystem::remove(sahte.Dizin() / "matedialog");
  std::filesystem::remove(sahte.Dizin() / "zenity");
  // The kept choice does not answer this question: with both programs gone the interface reports
  // itself unusable.
  EXPECT_FALSE(arayuz.Kullanilabilir());  // worked out anew
}

// An empty or relative entry of PATH would search the directory the agent
// was started in (often the downloads folder): such entries are skipped.
TEST_F(SizintisizTest, BosVeGoreceliAramaYoluGirdileriAtlanir) {
  SahteDiyalog sahte{"matedialog"};
  std::filesystem::create_directory(sahte.Dizin() / "alt");
  // Gives "alt" a zenity that would really be found, so an empty result below shows that the entry
  // was skipped and not merely that the directory held nothing.
  std::filesystem::create_symlink("../.sahte-diyalog", sahte.Dizin() / "alt" / "zenity");
  const auto eski = std::filesystem::current_path();
  // The current directory now holds a usable matedialog, so an empty entry or "." would find it if
  // it were searched.
  std::filesystem::current_path(sahte.Dizin());
  // Covers an empty entry at the end, at the start and as the whole value, then relative entries
  // with and without a leading dot or a trailing slash.
  for (const char* yol : {"/yok-boyle-bir-dizin::", ":/yok-boyle-bir-dizin", "", ".", "alt", "./alt:alt/"}) {
    SCOPED_TRACE(yol);
    OrtamDegiskeni aramaYolu("PATH", yol);
    EXPECT_EQ(ui::DiyalogProgramiBul(), "");
  }
  // The same directories named absolutely are searched.
  OrtamDegiskeni aramaYolu("PATH", ":alt:" + (sahte.Dizin() / "alt").string());
  // The empty and the relative entry before it are skipped without ending the search, so the
  // absolute one is still reached.
  EXPECT_EQ(ui::DiyalogProgramiBul(), "zenity");
  // Leaves the fake's directory again, so that later tests do not run inside it.
  std::filesystem::current_path(eski);
}

}  // namespace
