// What a second start logs and shows, against a dialog interface that
// records the notices it is asked to show.
#include "ajan/ikinci_ornek.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/ui_yardimci.h"

namespace {

using ::testing::ElementsAreArray;

class BilgiKaydi final : public ui::Arayuz {
 public:
  bool kullanilabilir = true;
  std::optional<std::string> bilgiHatasi;  // Bilgi fails with this text
  std::vector<std::string> bilgiler;       // texts of the notices shown

  bool Kullanilabilir() override { return kullanilabilir; }
  boost::asio::awaitable<temel::Belki<>> Bilgi(std::string metin) override {
    bilgiler.push_back(std::move(metin));
    if (bilgiHatasi) co_return temel::Hatali(*bilgiHatasi);
    co_return temel::Belki<>{};
  }
  boost::asio::awaitable<temel::Belki<ui::KodSonucu>> KodGoster(temel::BaglamPtr, std::string) override {
    ADD_FAILURE() << "no code window in a second start";
    co_return ui::KodSecimYok;
  }
  boost::asio::awaitable<ui::OnaySonucu> Onay(temel::BaglamPtr, std::string) override {
    ADD_FAILURE() << "no consent question in a second start";
    co_return ui::OnayGosterilemedi;
  }
  boost::asio::awaitable<ui::OnaySonucu> Sor(temel::BaglamPtr, std::string, std::string, std::string) override {
    co_return ui::OnayGosterilemedi;
  }
  boost::asio::awaitable<temel::Belki<>> Bildir(temel::BaglamPtr, std::string) override { co_return temel::Hatali("kullanılmaz"); }
  boost::asio::awaitable<temel::Belki<std::shared_ptr<ui::OturumPenceresi>>> OturumAc(std::string) override {
    ADD_FAILURE() << "no session window in a second start";
    co_return temel::Hatali("yok");
  }
};

const std::string kUyari = "level=WARN msg=\"zaten çalışan bir uzak-destek örneği var; bu örnek kapanıyor\" ";

TEST(IkinciOrnek, SatirVeBildirim) {
  const std::string uyusmazlik = "Tervan uzak destek zaten çalışıyor — ama BAŞKA BİR SÜRÜM.\n\n…";
  const std::string hata = "çalışan örneğe ulaşılamadı: connect /r/uzak-destek.sok: Connection refused";
  const struct {
    const char* ad;
    bool uyandirildi;
    std::string surumMetni;
    bool arayuzVar, kullanilabilir;
    std::optional<std::string> bilgiHatasi;
    std::vector<std::string> satirlar;  // after the time
    std::vector<std::string> bilgiler;
  } durumlar[] = {
      {"uyandirildi", true, "", true, true, {},
       {kUyari + "uyandirildi=true uyandirma_hata=\"\" surum_uyusmazligi=false\n"}, {}},
      {"uyandirildi, baska surum", true, uyusmazlik, true, true, {},
       {kUyari + "uyandirildi=true uyandirma_hata=\"\" surum_uyusmazligi=true\n"}, {uyusmazlik}},
      {"ulasilamadi", false, "", true, true, {},
       {kUyari + "uyandirildi=false uyandirma_hata=\"" + hata + "\" surum_uyusmazligi=false\n"},
       {std::string(ajan::kZatenCalisiyorMetni)}},
      {"ulasilamadi, baska surum", false, uyusmazlik, true, true, {},
       {kUyari + "uyandirildi=false uyandirma_hata=\"" + hata + "\" surum_uyusmazligi=true\n"}, {uyusmazlik}},
      {"diyalog yok", false, uyusmazlik, true, false, {},
       {kUyari + "uyandirildi=false uyandirma_hata=\"" + hata + "\" surum_uyusmazligi=true\n"}, {}},
      {"arayuz yok", false, "", false, true, {},
       {kUyari + "uyandirildi=false uyandirma_hata=\"" + hata + "\" surum_uyusmazligi=false\n"}, {}},
      {"bilgi gosterilemedi", true, uyusmazlik, true, true, "zenity başlatılamadı: arama yolunda bulunamadı",
       {kUyari + "uyandirildi=true uyandirma_hata=\"\" surum_uyusmazligi=true\n",
        "level=WARN msg=\"bilgi penceresi gösterilemedi\" hata=\"zenity başlatılamadı: arama yolunda "
        "bulunamadı\"\n"},
       {uyusmazlik}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    auto arayuz = std::make_shared<BilgiKaydi>();
    arayuz->kullanilabilir = d.kullanilabilir;
    arayuz->bilgiHatasi = d.bilgiHatasi;
    std::vector<std::string> satirlar;
    auto log = std::make_shared<temel::Gunlukcu>([&](std::string_view s) {
      // The time goes; the rest of the line is checked whole.
      satirlar.emplace_back(s.substr(s.find(' ') + 1));
    });
    temel::Belki<> uyandirma;
    if (!d.uyandirildi) uyandirma = temel::Hatali(hata);
    uitest::Calistir(ajan::ikinciOrnekBildir(d.arayuzVar ? arayuz : nullptr, log, uyandirma, d.surumMetni));
    EXPECT_THAT(satirlar, ElementsAreArray(d.satirlar));
    EXPECT_THAT(arayuz->bilgiler, ElementsAreArray(d.bilgiler));
  }
}

}  // namespace
