// The access-code display against a dialog interface whose code window the
// test opens and answers itself, on an io_context the test drives.
#include "ajan/kod_yonetici.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "temel/baglam_asio.h"

namespace {

namespace asio = boost::asio;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr auto kKilitSiniri = std::chrono::seconds(5);

// A code window that stays open until the test answers it or its context
// ends. Only the io thread touches its fields, except the answer queue.
class SahteArayuz final : public ui::Arayuz {
 public:
  using Cevap = temel::Belki<ui::KodSonucu>;
  using CevapKanali = asio::experimental::concurrent_channel<void(boost::system::error_code, Cevap)>;

  explicit SahteArayuz(asio::any_io_executor ex) : cevaplar_(std::move(ex), 1) {}

  bool kullanilabilir = true;
  int kullanilabilirSorusu = 0;
  std::vector<std::string> gosterilenler;  // texts of the windows opened, in order
  int acik = 0;                            // windows open right now
  int enCokAcik = 0;
  int kapatilan = 0;  // windows that went because their context ended
  // Runs on the io thread as each window opens, with its context.
  std::function<void(const temel::BaglamPtr&)> acilinca;
  // Every window goes by itself, without a choice, right after it opened.
  bool kendiligindenKapanir = false;

  // Answers the window that is open now (or the next one to open).
  void cevapla(Cevap c) { ASSERT_TRUE(cevaplar_.try_send(boost::system::error_code{}, std::move(c))); }

  bool Kullanilabilir() override {
    ++kullanilabilirSorusu;
    return kullanilabilir;
  }
  asio::awaitable<temel::Belki<ui::KodSonucu>> KodGoster(temel::BaglamPtr baglam, std::string metin) override {
    gosterilenler.push_back(metin);
    enCokAcik = std::max(enCokAcik, ++acik);
    if (acilinca) acilinca(baglam);
    if (kendiligindenKapanir) {
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
      --acik;
      co_return ui::KodSecimYok;
    }
    auto cevap = co_await temel::Sinirla(baglam, cevaplar_.async_receive(asio::as_tuple(asio::use_awaitable)));
    --acik;
    if (!cevap) {
      ++kapatilan;
      co_return ui::KodSecimYok;
    }
    co_return std::get<1>(*cevap);
  }
  asio::awaitable<temel::Belki<>> Bilgi(std::string) override { co_return temel::Hatali("kullanılmaz"); }
  asio::awaitable<ui::OnaySonucu> Onay(temel::BaglamPtr, std::string) override {
    co_return ui::OnayGosterilemedi;
  }
  asio::awaitable<ui::OnaySonucu> Sor(temel::BaglamPtr, std::string, std::string, std::string) override {
    co_return ui::OnayGosterilemedi;
  }
  asio::awaitable<temel::Belki<>> Bildir(temel::BaglamPtr, std::string) override { co_return temel::Hatali("kullanılmaz"); }
  asio::awaitable<temel::Belki<std::shared_ptr<ui::OturumPenceresi>>> OturumAc(std::string) override {
    co_return temel::Hatali("kullanılmaz");
  }

 private:
  CevapKanali cevaplar_;
};

class KodYonetici : public ::testing::Test {
 protected:
  // A display with the console on or off; console and log lines are collected.
  std::shared_ptr<ajan::kodYonetici> yap(bool konsol) {
    auto y = ajan::yeniKodYonetici(io.get_executor(), arayuz, konsol, log, [this](std::string_view s) {
      std::lock_guard k(ciktiKilit);
      cikti += s;
    });
    y->istemci = [this] { ++yeniKodIstegi; };
    y->cikis = [this] {
      ++cikisSayisi;
      calismaIptal();
    };
    return y;
  }

  // Runs every handler that is ready, until none is.
  void isle() {
    for (int i = 0; i < 1000; ++i) {
      io.restart();
      if (io.poll() == 0) return;
    }
    FAIL() << "the io_context never went quiet";
  }

  std::string ciktiAl() {
    std::lock_guard k(ciktiKilit);
    return std::exchange(cikti, {});
  }
  std::string gunlukAl() {
    std::lock_guard k(ciktiKilit);
    return std::exchange(gunluk, {});
  }

  asio::io_context io;
  std::shared_ptr<SahteArayuz> arayuz = std::make_shared<SahteArayuz>(io.get_executor());
  std::mutex ciktiKilit;
  std::string cikti;
  std::string gunluk;
  std::shared_ptr<temel::Gunlukcu> log = std::make_shared<temel::Gunlukcu>([this](std::string_view s) {
    std::lock_guard k(ciktiKilit);
    gunluk += s;
  });
  temel::BaglamPtr calisma;
  temel::IptalFn calismaIptal;
  std::atomic<int> yeniKodIstegi{0};
  std::atomic<int> cikisSayisi{0};

  void SetUp() override { std::tie(calisma, calismaIptal) = temel::IptalIle(temel::Baglam::Kok()); }
  void TearDown() override {
    calismaIptal();
    isle();
  }
};

TEST_F(KodYonetici, GosterimMetni) {
  auto y = yap(false);
  const struct {
    std::string kod, beklenen;
  } durumlar[] = {
      {"123456", "123 456"}, {"000000", "000 000"}, {"12345", "12345"},
      {"1234567", "1234567"}, {"12a456", "12a456"}, {"", ""},
  };
  for (const auto& d : durumlar) EXPECT_EQ(y->gosterimMetni(d.kod), d.beklenen) << d.kod;

  y->takmaAdGeldi("destek1");
  EXPECT_EQ(y->gosterimMetni("123456"), "123 456\n\nTakma ad: destek1");
  y->takmaAdGeldi("");
  EXPECT_EQ(y->gosterimMetni("123456"), "123 456");
}

TEST_F(KodYonetici, KonsolSatirlari) {
  auto acik = yap(true);
  acik->takmaAdGeldi("destek1");
  acik->kodGeldi("123456");
  acik->takmaAdGeldi("");
  acik->kodGeldi("98765");
  EXPECT_EQ(ciktiAl(), "Takma ad: destek1\nErişim kodu: 123 456\nErişim kodu: 98765\n");
  // A confirmed nickname is stored through takmaAdGeldi, which prints it too; a deletion prints only its result.
  protokol::TakmaAdSonuc sonuc;
  sonuc.Ok = true;
  sonuc.TakmaAd = "yeniad";
  acik->takmaAdSonuc(sonuc);
  sonuc.TakmaAd = "";
  acik->takmaAdSonuc(sonuc);
  EXPECT_EQ(ciktiAl(),
            "Takma ad kaydedildi: yeniad — telefonda ID yerine bu adı söyleyebilirsiniz.\nTakma ad: yeniad\n"
            "Takma ad silindi.\n");

  gunlukAl();

  auto kapali = yap(false);
  kapali->takmaAdGeldi("destek1");
  kapali->kodGeldi("123456");
  EXPECT_EQ(ciktiAl(), "");
  EXPECT_EQ(gunlukAl(), "");  // a code is never logged here, not even masked
}

TEST_F(KodYonetici, TakmaAdSonucu) {
  const struct {
    bool ok;
    std::string ad, neden;
    std::string satir;
    std::string gunlukParcasi;
    std::string sonrakiMetin;  // the next window's text for code 123456
    bool kodSunulur;
  } durumlar[] = {
      {true, "", "", "Takma ad silindi.\n", R"(ok=true takma_ad="" neden="")", "123 456", true},
      {true, "yeniad", "",
       "Takma ad kaydedildi: yeniad — telefonda ID yerine bu adı söyleyebilirsiniz.\n",
       R"(ok=true takma_ad=yeniad neden="")", "123 456\n\nTakma ad: yeniad", true},
      {false, "baskasi", "dolu", "Bu takma ad başka bir cihazda kayıtlı: baskasi — farklı bir ad deneyin.\n",
       R"(ok=false takma_ad=baskasi neden=dolu)", "123 456\n\nTakma ad: eskiad", false},
      {false, "x", "gecersiz", "Takma ad geçersiz (4-20 harf/rakam, boşluk ve işaret yok).\n",
       R"(ok=false takma_ad=x neden=gecersiz)", "123 456\n\nTakma ad: eskiad", false},
      {false, "x", "", "Takma ad geçersiz (4-20 harf/rakam, boşluk ve işaret yok).\n",
       R"(ok=false takma_ad=x neden="")", "123 456\n\nTakma ad: eskiad", false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.satir);
    // The result's line is printed whether or not the console is on.
    auto y = yap(false);
    arayuz->gosterilenler.clear();
    y->takmaAdGeldi("eskiad");
    y->kodGeldi("123456");
    ciktiAl();
    gunlukAl();

    protokol::TakmaAdSonuc s;
    s.Ok = d.ok;
    s.TakmaAd = d.ad;
    s.Neden = d.neden;
    y->takmaAdSonuc(s);
    EXPECT_EQ(ciktiAl(), d.satir);
    const auto satir = gunlukAl();
    EXPECT_THAT(satir, HasSubstr(R"(level=INFO msg="takma ad sonucu" )" + d.gunlukParcasi + "\n"));
    EXPECT_EQ(std::count(satir.begin(), satir.end(), '\n'), 1);
    EXPECT_EQ(y->gosterimMetni("123456"), d.sonrakiMetin);

    // The queue holds the code from kodGeldi, and a second one only when the result offered it.
    y->baslat(calisma);
    isle();
    ASSERT_EQ(arayuz->gosterilenler.size(), 1u);
    arayuz->cevapla(ui::KodSecimYok);
    isle();
    EXPECT_EQ(arayuz->gosterilenler.size(), d.kodSunulur ? 2u : 1u);
    if (d.kodSunulur) {
      EXPECT_EQ(arayuz->gosterilenler.back(), d.sonrakiMetin);
      arayuz->cevapla(ui::KodSecimYok);
      isle();
    }
    EXPECT_EQ(arayuz->acik, 0);
  }
}

TEST_F(KodYonetici, OnayliSonucAcikPencereyiDegistirmez) {
  auto y = yap(false);
  y->baslat(calisma);
  y->kodGeldi("123456");
  isle();
  ASSERT_THAT(arayuz->gosterilenler, ElementsAre("123 456"));

  protokol::TakmaAdSonuc s;
  s.Ok = true;
  s.TakmaAd = "destek1";
  y->takmaAdSonuc(s);
  isle();
  // The open window stays; the nickname shows in the next one.
  EXPECT_EQ(arayuz->acik, 1);
  EXPECT_EQ(arayuz->kapatilan, 0);
  arayuz->cevapla(ui::KodSecimYok);
  isle();
  EXPECT_THAT(arayuz->gosterilenler, ElementsAre("123 456", "123 456\n\nTakma ad: destek1"));
}

TEST_F(KodYonetici, KodPencereAcarSecimsizKapanisBekler) {
  auto y = yap(false);
  y->baslat(calisma);
  isle();
  EXPECT_THAT(arayuz->gosterilenler, IsEmpty());

  y->kodGeldi("123456");
  isle();
  EXPECT_THAT(arayuz->gosterilenler, ElementsAre("123 456"));
  EXPECT_EQ(arayuz->acik, 1);

  arayuz->cevapla(ui::KodSecimYok);
  isle();
  EXPECT_EQ(arayuz->acik, 0);
  EXPECT_EQ(arayuz->gosterilenler.size(), 1u);

  // An unknown outcome is treated like no choice.
  y->kodGeldi("654321");
  isle();
  arayuz->cevapla(static_cast<ui::KodSonucu>(7));
  isle();
  EXPECT_EQ(arayuz->acik, 0);
  EXPECT_EQ(yeniKodIstegi, 0);
  EXPECT_EQ(cikisSayisi, 0);
  EXPECT_THAT(arayuz->gosterilenler, ElementsAre("123 456", "654 321"));
}

TEST_F(KodYonetici, AcikPencereyleBesKodDorduSiraylaBesinciKaybolur) {
  auto y = yap(false);
  y->baslat(calisma);
  y->kodGeldi("100000");
  isle();
  ASSERT_EQ(arayuz->acik, 1);

  for (const char* k : {"200000", "300000", "400000", "500000", "600000"}) y->kodGeldi(k);
  isle();
  EXPECT_EQ(arayuz->gosterilenler.size(), 1u);  // still the first window

  for (int i = 0; i < 6; ++i) {
    arayuz->cevapla(ui::KodSecimYok);
    isle();
  }
  EXPECT_THAT(arayuz->gosterilenler, ElementsAre("100 000", "200 000", "300 000", "400 000", "500 000"));
  EXPECT_EQ(arayuz->enCokAcik, 1);
  EXPECT_EQ(arayuz->acik, 0);
}

TEST_F(KodYonetici, YenidenGoster) {
  auto y = yap(false);
  y->baslat(calisma);

  // Before the first code: nothing.
  y->yenidenGoster();
  isle();
  EXPECT_THAT(arayuz->gosterilenler, IsEmpty());

  // With a window open: it closes and opens again with the same code.
  y->kodGeldi("123456");
  isle();
  ASSERT_EQ(arayuz->acik, 1);
  y->yenidenGoster();
  isle();
  EXPECT_EQ(arayuz->kapatilan, 1);
  EXPECT_EQ(arayuz->acik, 1);
  EXPECT_THAT(arayuz->gosterilenler, ElementsAre("123 456", "123 456"));

  // With no window open: it opens.
  arayuz->cevapla(ui::KodSecimYok);
  isle();
  ASSERT_EQ(arayuz->acik, 0);
  y->yenidenGoster();
  isle();
  EXPECT_EQ(arayuz->acik, 1);
  EXPECT_EQ(arayuz->gosterilenler.size(), 3u);
}

TEST_F(KodYonetici, Pencere) {
  auto y = yap(false);
  y->baslat(calisma);

  // Before the first code, neither flag does anything.
  y->pencere(true);
  y->pencere(false);
  isle();
  EXPECT_THAT(arayuz->gosterilenler, IsEmpty());

  y->kodGeldi("123456");
  isle();
  ASSERT_EQ(arayuz->acik, 1);

  // Off closes the open window, and nothing reopens it.
  y->pencere(false);
  isle();
  EXPECT_EQ(arayuz->acik, 0);
  EXPECT_EQ(arayuz->kapatilan, 1);
  EXPECT_EQ(arayuz->gosterilenler.size(), 1u);

  // Off with no window open does nothing.
  y->pencere(false);
  isle();
  EXPECT_EQ(arayuz->gosterilenler.size(), 1u);

  // On opens the window with the last code.
  y->kodGeldi("654321");
  isle();
  y->pencere(false);
  isle();
  ASSERT_EQ(arayuz->acik, 0);
  y->pencere(true);
  isle();
  EXPECT_EQ(arayuz->acik, 1);
  EXPECT_EQ(arayuz->gosterilenler.back(), "654 321");
}

TEST_F(KodYonetici, YeniKodBirKezIsterVePencereAcmaz) {
  auto y = yap(false);
  y->baslat(calisma);
  y->kodGeldi("123456");
  isle();
  arayuz->cevapla(ui::KodYeni);
  isle();
  EXPECT_EQ(yeniKodIstegi, 1);
  EXPECT_EQ(arayuz->acik, 0);
  EXPECT_EQ(arayuz->gosterilenler.size(), 1u);

  // The new code arrives through kodGeldi and opens the window again.
  y->kodGeldi("654321");
  isle();
  EXPECT_EQ(yeniKodIstegi, 1);
  EXPECT_THAT(arayuz->gosterilenler, ElementsAre("123 456", "654 321"));
}

TEST_F(KodYonetici, KapatCalismayiBitirirDonguSonlanir) {
  auto y = yap(false);
  y->baslat(calisma);
  y->kodGeldi("123456");
  isle();
  arayuz->cevapla(ui::KodKapat);
  isle();
  EXPECT_EQ(cikisSayisi, 1);
  EXPECT_TRUE(calisma->Bitti());
  EXPECT_THAT(gunlukAl(), ::testing::MatchesRegex(
                              "time=[^ ]+ level=INFO msg=\"kullanıcı kod penceresini kapattı; uygulama "
                              "kapatılıyor\"\n"));

  // The callbacks still work, but no window opens again.
  y->kodGeldi("654321");
  y->yenidenGoster();
  isle();
  EXPECT_EQ(arayuz->gosterilenler.size(), 1u);
  EXPECT_EQ(y->gosterimMetni("654321"), "654 321");
}

TEST_F(KodYonetici, CikisYokkenKapatYalnizDonguyuBitirir) {
  auto y = yap(false);
  y->cikis = nullptr;
  y->baslat(calisma);
  y->kodGeldi("123456");
  isle();
  arayuz->cevapla(ui::KodKapat);
  isle();
  EXPECT_FALSE(calisma->Bitti());
  y->kodGeldi("654321");
  isle();
  EXPECT_EQ(arayuz->gosterilenler.size(), 1u);
}

TEST_F(KodYonetici, PencereHatasiUyarirKodYinelenmez) {
  auto y = yap(false);
  y->baslat(calisma);
  y->kodGeldi("123456");
  isle();
  arayuz->cevapla(temel::Hatali("ui: zenity: çıkış durumu 5"));
  isle();
  EXPECT_THAT(gunlukAl(), ::testing::MatchesRegex(
                              "time=[^ ]+ level=WARN msg=\"kod penceresi gösterilemedi\" "
                              "hata=\"ui: zenity: çıkış durumu 5\"\n"));
  EXPECT_EQ(arayuz->acik, 0);
  EXPECT_EQ(arayuz->gosterilenler.size(), 1u);

  // The loop goes on with the next code.
  y->yenidenGoster();
  isle();
  EXPECT_EQ(arayuz->acik, 1);
  EXPECT_EQ(arayuz->gosterilenler.size(), 2u);
}

TEST_F(KodYonetici, CalismaBitinceAcikPencereKapanirDonguBiter) {
  auto y = yap(false);
  y->baslat(calisma);
  y->kodGeldi("123456");
  isle();
  ASSERT_EQ(arayuz->acik, 1);
  calismaIptal();
  isle();
  EXPECT_EQ(arayuz->acik, 0);
  EXPECT_EQ(arayuz->kapatilan, 1);
  y->kodGeldi("654321");
  isle();
  EXPECT_EQ(arayuz->gosterilenler.size(), 1u);
  EXPECT_EQ(cikisSayisi, 0);
}

TEST_F(KodYonetici, DiyalogYoksaDonguYok) {
  arayuz->kullanilabilir = false;
  auto y = yap(false);
  y->baslat(calisma);
  for (const char* k : {"100000", "200000", "300000", "400000", "500000", "600000"}) y->kodGeldi(k);
  y->yenidenGoster();
  isle();
  EXPECT_EQ(arayuz->kullanilabilirSorusu, 1);
  EXPECT_THAT(arayuz->gosterilenler, IsEmpty());
  // Without a window, and without the console asked for, the code still reaches the user.
  EXPECT_EQ(ciktiAl(), std::string(ajan::kDiyalogYokSatiri) +
                           "\nErişim kodu: 100 000\nErişim kodu: 200 000\nErişim kodu: 300 000\n"
                           "Erişim kodu: 400 000\nErişim kodu: 500 000\nErişim kodu: 600 000\n");
}

// A window that fails sends the code to standard output from then on, once
// with the reason; the log keeps it masked.
TEST_F(KodYonetici, PencereGosterilemezseKodStandartCiktida) {
  auto y = yap(false);
  y->baslat(calisma);
  y->kodGeldi("123456");
  isle();
  EXPECT_EQ(ciktiAl(), "");
  arayuz->cevapla(temel::Hatali("ui: ekran yok"));
  isle();
  EXPECT_EQ(ciktiAl(), std::string(ajan::kPencereYokSatiri) + "\nErişim kodu: 123 456\n");
  EXPECT_EQ(gunlukAl().find("123"), std::string::npos);
  y->kodGeldi("654321");
  isle();
  EXPECT_EQ(ciktiAl(), "Erişim kodu: 654 321\n");
  // With the console on, nothing is said twice.
  auto konsollu = yap(true);
  konsollu->baslat(calisma);
  konsollu->kodGeldi("111222");
  EXPECT_EQ(ciktiAl(), "Erişim kodu: 111 222\n");
}

// While a question is open no code window opens, whatever offers a code (a
// nickname result, a wake-up, a new code); once it is answered, one does.
TEST_F(KodYonetici, SoruAcikkenKodPenceresiBekler) {
  auto y = yap(false);
  y->baslat(calisma);
  y->kodGeldi("123456");
  isle();
  ASSERT_EQ(arayuz->acik, 1);
  y->soru(true);
  isle();
  EXPECT_EQ(arayuz->acik, 0) << "the open code window goes when a question opens";
  protokol::TakmaAdSonuc sonuc;
  sonuc.Ok = true;
  sonuc.TakmaAd = "ayse";
  y->takmaAdSonuc(sonuc);
  y->yenidenGoster();
  y->kodGeldi("654321");
  isle();
  EXPECT_EQ(arayuz->acik, 0);
  EXPECT_EQ(arayuz->gosterilenler.size(), 1u);
  y->soru(false);
  isle();
  EXPECT_EQ(arayuz->acik, 1);
  EXPECT_EQ(arayuz->enCokAcik, 1);
  EXPECT_EQ(arayuz->gosterilenler.size(), 2u);
}

TEST_F(KodYonetici, IkinciBaslatIkinciDonguAcmaz) {
  auto y = yap(false);
  y->baslat(calisma);
  y->baslat(calisma);
  y->kodGeldi("100000");
  y->kodGeldi("200000");
  isle();
  // A second loop would have opened the second code's window beside the first.
  EXPECT_EQ(arayuz->acik, 1);
  EXPECT_EQ(arayuz->enCokAcik, 1);
}

// Runs `f` on another thread and reports whether it finished in time: a call
// that needs the display's lock hangs if the display holds it. The thread is
// not waited for, so a lock that is never released fails the test instead of hanging it.
template <class F>
bool kilitsizBiter(F f) {
  auto bitti = std::make_shared<std::promise<void>>();
  auto sonuc = bitti->get_future();
  std::thread([is = std::optional<F>(std::move(f)), bitti]() mutable {
    (*is)();
    is.reset();  // what it holds goes before the test can end
    bitti->set_value();
  }).detach();
  return sonuc.wait_for(kKilitSiniri) == std::future_status::ready;
}

TEST_F(KodYonetici, PencereYazmaGeriCagirmaVeIptalSirasindaKilitTutulmaz) {
  std::shared_ptr<ajan::kodYonetici> y;
  std::vector<bool> bitti;
  auto dene = [&] {
    bitti.push_back(kilitsizBiter([y] {
      y->gosterimMetni("111111");
      y->takmaAdGeldi("");
    }));
  };

  // While a console line is written.
  y = ajan::yeniKodYonetici(io.get_executor(), arayuz, true, log, [&](std::string_view) { dene(); });
  // While the relay client's YeniKodIste and the stop function run.
  y->istemci = dene;
  y->cikis = dene;
  // While the window is open, and while its context's cancellation runs.
  std::vector<temel::Baglam::Kayit> kayitlar;
  arayuz->acilinca = [&](const temel::BaglamPtr& b) {
    dene();
    kayitlar.push_back(b->BittigindeCagir(dene));
  };

  y->baslat(calisma);
  y->kodGeldi("123456");  // writes a line, opens a window
  isle();
  y->pencere(false);  // cancels the window's context
  isle();
  y->pencere(true);
  isle();
  arayuz->cevapla(ui::KodYeni);
  isle();
  y->yenidenGoster();
  isle();
  y->yenidenGoster();  // cancels the open window
  isle();
  arayuz->cevapla(ui::KodKapat);
  isle();

  EXPECT_GE(bitti.size(), 10u);
  for (std::size_t i = 0; i < bitti.size(); ++i) EXPECT_TRUE(bitti[i]) << "call " << i << " waited for the lock";
}

// Callbacks from several threads while the loop runs on the io thread; the
// thread sanitizer build checks that they share nothing unguarded.
TEST_F(KodYonetici, EszamanliCagrilar) {
  auto y = yap(true);
  // Every window closes by itself shortly after it opens.
  std::thread io_thread;
  {
    auto is = asio::make_work_guard(io);
    arayuz->kendiligindenKapanir = true;
    y->baslat(calisma);
    io_thread = std::thread([this] { io.run(); });

    constexpr int kTur = 200;
    std::vector<std::thread> isciler;
    isciler.emplace_back([&] {
      for (int i = 0; i < kTur; ++i) y->kodGeldi(std::to_string(100000 + i));
    });
    isciler.emplace_back([&] {
      for (int i = 0; i < kTur; ++i) y->takmaAdGeldi(i % 2 ? "destek1" : "");
    });
    isciler.emplace_back([&] {
      for (int i = 0; i < kTur; ++i) {
        y->pencere(i % 2 == 0);
        y->yenidenGoster();
      }
    });
    isciler.emplace_back([&] {
      protokol::TakmaAdSonuc s;
      s.Ok = true;
      s.TakmaAd = "destek2";
      for (int i = 0; i < kTur; ++i) y->takmaAdSonuc(s);
    });
    for (auto& t : isciler) t.join();
    calismaIptal();
  }
  io_thread.join();

  // The window was never open twice at once, showed only offered codes,
  // and every console line came out whole.
  EXPECT_EQ(arayuz->enCokAcik, 1);
  EXPECT_FALSE(arayuz->gosterilenler.empty());
  const std::regex metin("1[0-9]{2} [0-9]{3}(\n\nTakma ad: destek[12])?");
  for (const auto& m : arayuz->gosterilenler) EXPECT_TRUE(std::regex_match(m, metin)) << m;
  // kodGeldi 200, takmaAdGeldi 100 (the non-empty half), takmaAdSonuc 200 plus its nickname line 200.
  const auto satirlar = ciktiAl();
  EXPECT_EQ(std::count(satirlar.begin(), satirlar.end(), '\n'), 700);
}

}  // namespace
