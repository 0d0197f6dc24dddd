#include "ui/zenity_arayuz.h"

#include <boost/asio/this_coro.hpp>
#include <string_view>
#include <vector>

#include "ui/metin_duzeni.h"
#include "ui/onay_metni.h"
#include "ui/tek_diyalog.h"
#include "ui/zenity_oturum.h"

namespace ui {

namespace {

// Every text travels inside the word of its option ("--text=…"), so no text
// can become an option of the dialog program or of GTK, which reads every
// later word that looks like one of its own ("--display=…", "--gtk-module=…").
std::string metinKelimesi(std::string_view metin) { return "--text=" + DiyalogMetni(metin); }
std::string baslikKelimesi() { return "--title=" + std::string(kBaslik); }
std::string genislikKelimesi() { return "--width=" + std::to_string(kPencereGenisligi); }

std::vector<std::string> soruArgumanlari(std::string_view metin, std::string_view evet, std::string_view hayir) {
  // Laid out like OnayMetni's text, which therefore passes unchanged.
  return {"--text=" + DiyalogMetni(metin, kOnayAzamiSatir, kOnaySatirGenisligi),
          "--no-markup",
          "--question",
          baslikKelimesi(),
          "--ok-label=" + std::string(evet),
          "--cancel-label=" + std::string(hayir),
          "--default-cancel",
          "--icon-name=dialog-question",
          "--width=" + std::to_string(kOnayPencereGenisligi)};
}

// The code window's buttons, in the order they stand. With "--switch" the
// question has no button of the dialog program's own: only these two.
const std::vector<std::string>& kodDugmeleri() {
  static const std::vector<std::string> dugmeler{std::string(kYeniKodUret), std::string(kKapat)};
  return dugmeler;
}

std::vector<std::string> kodArgumanlari(std::string_view metin) {
  std::vector<std::string> a{metinKelimesi(metin), "--no-markup", "--question", "--switch", baslikKelimesi()};
  for (const auto& dugme : kodDugmeleri()) a.push_back("--extra-button=" + dugme);
  a.push_back("--icon-name=dialog-information");
  a.push_back(genislikKelimesi());
  return a;
}

std::vector<std::string> bilgiArgumanlari(std::string_view metin) {
  return {metinKelimesi(metin),         "--no-markup",       "--info", baslikKelimesi(),
          "--ok-label=" + std::string(kTamam), "--icon-name=dialog-information", genislikKelimesi()};
}

}  // namespace

std::string KodPenceresiMetni(std::string_view kodMetni) {
  std::string metin = "Uzak destek erişim kodunuz:\n\n";
  metin += kodMetni;
  metin += "\n\nBu kodu YALNIZCA sizin başlattığınız Tervan destek çağrısında paylaşın.\n";
  metin += "Tervan sizi arayıp kod istemez.\n\n";
  metin += "\u201cKapat\u201d uygulamayı tamamen kapatır. Destek almanız gerektiğinde uygulamayı ";
  metin += "yeniden çalıştırıp kodu okuyun.";
  return metin;
}

ZenityArayuz::ZenityArayuz() : secim_(&ProgramSecimi::Surec()) {}

ZenityArayuz::ZenityArayuz(ProgramSecimi& secim) : secim_(&secim) {}

bool ZenityArayuz::Kullanilabilir() { return !DiyalogProgramiBul().empty(); }

boost::asio::awaitable<OnaySonucu> ZenityArayuz::Onay(temel::BaglamPtr baglam, std::string metin) {
  co_return co_await Sor(std::move(baglam), std::move(metin), std::string(kKabulEt), std::string(kReddet));
}

boost::asio::awaitable<OnaySonucu> ZenityArayuz::Sor(temel::BaglamPtr baglam, std::string metin, std::string evet,
                                                     std::string hayir) {
  auto sonuc = co_await ic::DiyalogCalistir(baglam, secim_->Program(), soruArgumanlari(metin, evet, hayir));
  if (sonuc && sonuc->bitis == ic::Bitis::IlkDugme) co_return OnayKabul;
  if (!sonuc && sonuc.error().Is(temel::ErrSureDoldu)) co_return OnayZamanAsimi;
  if (sonuc && sonuc->bitis == ic::Bitis::Vazgecildi) co_return OnayRed;
  co_return OnayGosterilemedi;
}

boost::asio::awaitable<temel::Belki<KodSonucu>> ZenityArayuz::KodGoster(temel::BaglamPtr baglam,
                                                                        std::string metin) {
  auto sonuc =
      co_await ic::DiyalogCalistir(baglam, secim_->Program(), kodArgumanlari(KodPenceresiMetni(metin)), kodDugmeleri());
  if (!sonuc) {
    // The end of the window's context closes it without a choice; that is no failure.
    if (sonuc.error().Is(temel::ErrIptal) || sonuc.error().Is(temel::ErrSureDoldu)) co_return KodSecimYok;
    co_return temel::Hatali(std::move(sonuc).error());
  }
  // Closed by its frame or Escape: no choice, as before.
  if (sonuc->bitis != ic::Bitis::EkDugme) co_return KodSecimYok;
  co_return sonuc->ekDugme == 0 ? KodYeni : KodKapat;
}

boost::asio::awaitable<temel::Belki<>> ZenityArayuz::Bilgi(std::string metin) {
  auto sonuc =
      co_await ic::DiyalogCalistir(nullptr, secim_->Program(), bilgiArgumanlari(metin));
  if (!sonuc) co_return temel::Hatali(std::move(sonuc).error());
  co_return temel::Belki<>{};
}

boost::asio::awaitable<temel::Belki<>> ZenityArayuz::Bildir(temel::BaglamPtr baglam, std::string metin) {
  auto sonuc = co_await ic::DiyalogCalistir(baglam, secim_->Program(), bilgiArgumanlari(metin));
  if (!sonuc && !sonuc.error().Is(temel::ErrIptal) && !sonuc.error().Is(temel::ErrSureDoldu))
    co_return temel::Hatali(std::move(sonuc).error());
  co_return temel::Belki<>{};
}

boost::asio::awaitable<temel::Belki<std::shared_ptr<OturumPenceresi>>> ZenityArayuz::OturumAc(
    std::string baslik) {
  if (baslik.empty()) baslik = kBaslik;
  auto pencere = co_await zenityOturum::Ac(secim_->Program(), std::move(baslik));
  if (!pencere) co_return temel::Hatali(std::move(pencere).error());
  (void)co_await (*pencere)->Durum(
      std::string(kOturumAcikMetni));  // a failed first line is no reason to fail
  co_return std::shared_ptr<OturumPenceresi>(std::move(*pencere));
}

}  // namespace ui
