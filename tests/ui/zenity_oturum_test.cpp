// The session window against a fake dialog program: status lines on its
// input, the idle line, closing by the agent and cutting by the user.
#include "ui/zenity_oturum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "ui/ui_yardimci.h"
#include "ui/metin_duzeni.h"
#include "ui/zenity_arayuz.h"

namespace {

using namespace uitest;
using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
namespace asio = boost::asio;
using Pencere = std::shared_ptr<ui::OturumPenceresi>;

// Long enough for the fake to read what it was sent and for one idle second.
constexpr auto kBekleme = 10s;

class ZenityOturumTest : public SahteZenityTest {
 protected:
  asio::awaitable<Pencere> ac(std::string baslik = "") {
    auto p = co_await arayuz.OturumAc(std::move(baslik));
    EXPECT_TRUE(p) << p.error().Metin();
    co_return p ? *p : nullptr;
  }

  // The lines the fake has read so far after the one that makes "Kes" live.
  std::vector<std::string> girdi() const {
    auto satirlar = sahte.Girdi();
    if (!satirlar.empty() && satirlar.front() + "\n" == ui::kKesEtkin) satirlar.erase(satirlar.begin());
    return satirlar;
  }

  // The non-empty lines among them.
  std::vector<std::string> durumSatirlari() const {
    auto satirlar = girdi();
    std::erase(satirlar, "");
    return satirlar;
  }

  // Waits until the fake has read at least `n` empty (`bosMu`) or non-empty lines.
  asio::awaitable<bool> satirBekle(std::size_t n, bool bosMu) const {
    const auto son = std::chrono::steady_clock::now() + kBekleme;
    for (;;) {
      auto satirlar = girdi();
      auto sayi =
          std::count_if(satirlar.begin(), satirlar.end(), [&](auto& s) { return s.empty() == bosMu; });
      if (static_cast<std::size_t>(sayi) >= n) co_return true;
      if (std::chrono::steady_clock::now() > son) co_return false;
      co_await Uyu(kYoklamaAraligi);
    }
  }

  static asio::awaitable<void> durumGonder(Pencere p, int i, int* basarili) {
    auto sonuc = co_await p->Durum("satır " + std::to_string(i));
    if (sonuc) ++*basarili;
  }

  // True when the window's end came within the waiting time.
  static asio::awaitable<bool> kesildiBekle(Pencere p) {
    auto s = co_await (p->Kesildi() || Uyu(kBekleme));
    co_return s.index() == 0;
  }
};

TEST_F(ZenityOturumTest, ArgumanlarVeAcilisSatiri) {
  Calistir([&]() -> asio::awaitable<void> {
    auto p = co_await ac();
    if (!p) co_return;
    EXPECT_TRUE(co_await satirBekle(1, false));
    EXPECT_TRUE(co_await p->Kapat());
  }());
  // "Kes" is the only button: the dialog's OK, live once the progress is complete.
  EXPECT_EQ(sahte.SonArgumanlar(),
            (std::vector<std::string>{"--progress", "--title=Tervan uzak destek", "--ok-label=Kes", "--no-cancel",
                                      "--pulsate", "--width=" + std::to_string(ui::kPencereGenisligi)}));
  ASSERT_FALSE(sahte.Girdi().empty());
  EXPECT_EQ(sahte.Girdi().front(), "100");
  EXPECT_EQ(durumSatirlari(), std::vector<std::string>{"#Uzak destek oturumu açık…"});
}

TEST_F(ZenityOturumTest, VerilenBaslikKullanilir) {
  Calistir([&]() -> asio::awaitable<void> {
    auto p = co_await ac("Başka <b>başlık</b>");
    if (!p) co_return;
    EXPECT_TRUE(co_await sahte.CagriBekle());
    EXPECT_TRUE(co_await p->Kapat());
  }());
  EXPECT_EQ(sahte.SonArgumanlar().at(1), "--title=Başka <b>başlık</b>");
}

TEST_F(ZenityOturumTest, DurumSatirlariSirayla) {
  Calistir([&]() -> asio::awaitable<void> {
    auto p = co_await ac();
    if (!p) co_return;
    EXPECT_TRUE(co_await p->Durum("Ekran görüntüsü alınıyor…"));
    EXPECT_TRUE(co_await p->Durum("Sistem bilgisi toplanıyor…"));
    EXPECT_TRUE(co_await satirBekle(3, false));
    EXPECT_TRUE(co_await p->Kapat());
  }());
  EXPECT_EQ(durumSatirlari(),
            (std::vector<std::string>{"#Uzak destek oturumu açık…", "#Ekran görüntüsü alınıyor…",
                                      "#Sistem bilgisi toplanıyor…"}));
}

TEST_F(ZenityOturumTest, AyniAndaGelenDurumlarKaybolmaz) {
  constexpr int kSayi = 20;
  Calistir([&]() -> asio::awaitable<void> {
    auto p = co_await ac();
    if (!p) co_return;
    auto ex = co_await asio::this_coro::executor;
    // Many tasks hand lines at once; every call that returned success must reach the dialog.
    int basarili = 0;
    for (int i = 0; i < kSayi; ++i) {
      asio::co_spawn(ex, durumGonder(p, i, &basarili), asio::detached);
    }
    EXPECT_TRUE(co_await satirBekle(kSayi + 1, false));
    EXPECT_EQ(basarili, kSayi);
    EXPECT_TRUE(co_await p->Kapat());
  }());
  auto satirlar = durumSatirlari();
  ASSERT_EQ(satirlar.size(), static_cast<std::size_t>(kSayi + 1));
  std::sort(satirlar.begin() + 1, satirlar.end());
  for (int i = 0; i < kSayi; ++i) {
    EXPECT_NE(std::find(satirlar.begin(), satirlar.end(), "#satır " + std::to_string(i)), satirlar.end())
        << i;
  }
}

TEST_F(ZenityOturumTest, SessizSaniyeBosSatirYazar) {
  Calistir([&]() -> asio::awaitable<void> {
    auto p = co_await ac();
    if (!p) co_return;
    EXPECT_TRUE(co_await satirBekle(2, true));  // two idle seconds, two empty lines
    EXPECT_TRUE(co_await p->Kapat());
  }());
  auto satirlar = girdi();
  ASSERT_FALSE(satirlar.empty());
  EXPECT_EQ(satirlar.front(),
            "#Uzak destek oturumu açık…");  // an idle line never comes before the first status
}

TEST_F(ZenityOturumTest, KapatHatasizVeKesildiTetiklenir) {
  Calistir([&]() -> asio::awaitable<void> {
    auto p = co_await ac();
    if (!p) co_return;
    EXPECT_TRUE(co_await satirBekle(1, false));
    // Two tasks wait for the end while a third closes the window.
    auto [birinci, ikinci, kapat] = co_await (kesildiBekle(p) && kesildiBekle(p) && p->Kapat());
    EXPECT_TRUE(birinci);
    EXPECT_TRUE(ikinci);
    EXPECT_TRUE(kapat) << kapat.error().Metin();
    EXPECT_TRUE(co_await kesildiBekle(p));  // fires at once for a late waiter too
    EXPECT_TRUE(co_await p->Durum("geç"));  // the final error is none
    EXPECT_TRUE(co_await p->Kapat());
  }());
}

TEST_F(ZenityOturumTest, KullanicininKesmesiIptalHatasiBirakir) {
  sahte.CikisDurumu(1);
  Calistir([&]() -> asio::awaitable<void> {
    auto p = co_await ac();
    if (!p) co_return;
    EXPECT_TRUE(co_await satirBekle(1, false));
    sahte.Kes();  // the user presses "Kes"
    EXPECT_TRUE(co_await kesildiBekle(p));
    auto durum = co_await p->Durum("Sistem bilgisi toplanıyor…");  // returns at once, no feeder left
    EXPECT_FALSE(durum);
    if (!durum) {
      EXPECT_TRUE(durum.error().Is(temel::ErrIptal));
    }
    auto kapat = co_await p->Kapat();
    EXPECT_FALSE(kapat);
    if (!kapat) {
      EXPECT_TRUE(kapat.error().Is(temel::ErrIptal));
    }
  }());
}

TEST_F(ZenityOturumTest, BeklenmeyenCikisBasarisizlikMetniyle) {
  sahte.CikisDurumu(4);
  sahte.HataCiktisi("Gtk-CRITICAL: bozuk");
  sahte.Kes();
  Calistir([&]() -> asio::awaitable<void> {
    auto p = co_await ac();
    if (!p) co_return;
    EXPECT_TRUE(co_await kesildiBekle(p));
    auto kapat = co_await p->Kapat();
    EXPECT_FALSE(kapat);
    if (kapat) co_return;
    EXPECT_EQ(kapat.error().Metin(), "çıkış durumu 4: Gtk-CRITICAL: bozuk");
    EXPECT_FALSE(kapat.error().Is(temel::ErrIptal));
  }());
}

TEST_F(ZenityOturumTest, KesmeyiDuymayanPencereSabirdanSonraOldurulur) {
  sahte.Sagir();
  Calistir([&]() -> asio::awaitable<void> {
    auto p = co_await ac();
    if (!p) co_return;
    EXPECT_TRUE(co_await satirBekle(1, false));
    EXPECT_TRUE(co_await p->Kapat());  // closed by us, so no error even though it had to be killed
    EXPECT_TRUE(co_await kesildiBekle(p));
  }());
}

TEST_F(ZenityOturumTest, BirakilanPencereKapanir) {
  Calistir([&]() -> asio::awaitable<void> {
    auto p = co_await ac();
    EXPECT_TRUE(co_await satirBekle(1, false));
    // Dropping the last handle interrupts the dialog; its tasks reap it and end,
    // so the io_context runs out of work (the fixture checks nothing is left).
  }());
}

}  // namespace
