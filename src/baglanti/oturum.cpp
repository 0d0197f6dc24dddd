// Opening and ending a support session, and the watcher of its window.
//
// A session is recorded the moment it is accepted, in one step that also
// ends the session it replaces, so a command that follows the acceptance at
// once finds it and the last acceptance always wins. Every end takes effect
// before anything is written or closed: the fields are cleared and the
// session's context is cancelled first, then the window goes and, for the
// user's "Kes", the kapat is sent.
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "baglanti/istemci.h"
#include "baglanti/websocket.h"
#include "komut/yurutucu.h"
#include "protokol/mesaj.h"
#include "temel/baglam_asio.h"
#include "ui/arayuz.h"

namespace baglanti {

namespace asio = boost::asio;
using temel::BaglamPtr;

namespace {

asio::awaitable<void> saatBekle(asio::steady_timer& saat) {
  boost::system::error_code yoksay;
  co_await saat.async_wait(asio::redirect_error(asio::use_awaitable, yoksay));
}

asio::awaitable<void> tutarak(std::shared_ptr<Istemci> /*tut*/, asio::awaitable<void> is) { co_await std::move(is); }

}  // namespace

void Istemci::gorevBaslat(const asio::any_io_executor& ex, asio::awaitable<void> is) {
  asio::co_spawn(ex, tutarak(shared_from_this(), std::move(is)), asio::detached);
}

Istemci::YeniOturum Istemci::oturumKaydet(const BaglamPtr& baglam, const protokol::Istek& istek) {
  auto [oturumBaglami, oturumIptali] = temel::IptalIle(baglam);
  std::set<std::string> komutlar;
  if (istek.Komutlar) komutlar.insert(istek.Komutlar->begin(), istek.Komutlar->end());
  auto yeniYurutucu = komut::YeniYurutucu(yap.IcAgIzin);
  if (komutlar.contains("ekran_goruntusu")) yeniYurutucu->EkranHazirla(oturumBaglami);
  auto sira = std::make_shared<YazmaKilidi>(kAyniAndaKomut);

  YeniOturum yeni{.baglam = oturumBaglami, .eskiPencere = nullptr, .sira = sira, .yerler = {}, .eskiSayac = nullptr};
  auto sayac = std::make_shared<OturumSayaci>();
  // A fresh line: every place is free.
  while (auto yer = sira->HemenAl()) yeni.yerler.push_back(std::move(*yer));
  temel::IptalFn eskiIptal;
  std::string eskiOturum;
  std::shared_ptr<YazmaKilidi> eskiSira;
  {
    std::lock_guard k(kilit);
    if (oturumCtx) eskiOturum = aktifOturum;
    yeni.eskiPencere = std::move(oturumPencere);
    eskiIptal = std::move(oturumIptal);
    eskiSira = std::move(oturumSirasi);
    aktifOturum = istek.OturumID;
    oturumIptal = oturumIptali;
    oturumCtx = oturumBaglami;
    oturumKomutlar = std::move(komutlar);
    yurutucu = std::move(yeniYurutucu);
    oturumSirasi = std::move(sira);
    oturumPencere = nullptr;
    yeni.eskiSayac = std::exchange(oturumSayac, std::move(sayac));
  }
  // The replaced session's commands see their context end; it gets no kapat.
  bekleyenleriBirak(eskiSira, eskiOturum);
  if (eskiIptal) eskiIptal();
  if (!eskiOturum.empty() && yap.Gozlemci) yap.Gozlemci->OturumBitti(eskiOturum, OturumSonu::YeniIstek, {});
  return yeni;
}

asio::awaitable<void> Istemci::oturumAc(BaglamPtr baglam, std::shared_ptr<WebSocket> ws, const protokol::Istek& istek,
                                        YeniOturum yeni) {
  const BaglamPtr oturumBaglami = yeni.baglam;
  if (yeni.eskiPencere) {
    co_await pencereKapat(std::move(yeni.eskiPencere));
    // The user saw the replaced session: they learn what it sent.
    bitisBildir(ui::BitisNedeni::YeniIstek, yeni.eskiSayac);
  }

  auto buOturumMu = [&] {
    std::lock_guard k(kilit);
    // The same context, not only the same identifier: a session that was
    // ended and reopened under this identifier meanwhile is another one.
    return oturumCtx == oturumBaglami;
  };
  // A newer acceptance, the relay or the user's new code ended it while the old window was closing.
  if (!buOturumMu()) co_return;

  std::shared_ptr<ui::OturumPenceresi> pencere;
  // The user accepted in a dialog, so a dialog program was there: one gone
  // since is a window that cannot open.
  if (yap.Arayuz) {
    temel::Belki<std::shared_ptr<ui::OturumPenceresi>> acilan = temel::Hatali("baglanti: diyalog programı bulunamadı");
    if (yap.Arayuz->Kullanilabilir()) acilan = co_await yap.Arayuz->OturumAc(std::string(kOturumBasligi));
    if (!acilan) {
      // A session the user can neither see nor cut does not run: it ends
      // before any command, and the relay hears that the agent ended it.
      log->Uyari("oturum penceresi açılamadı", {{"hata", acilan.error()}, {"oturum", istek.OturumID}});
      const bool buydu = buOturumMu();
      (void)oturumBitir(OturumSonu::PencereYok, {}, oturumBaglami);
      yeni.yerler.clear();  // the waiting commands see their session gone and leave the line
      if (buydu) {
        protokol::Kapat kapat;
        kapat.OturumID = istek.OturumID;
        kapat.Neden = std::string(kPencereYokNedeni);
        (void)co_await yaz(baglam, *ws, kapat);
        if (yap.KodPencere) yap.KodPencere(true);
      }
      co_return;
    }
    pencere = std::move(*acilan);
  }

  bool hala = false;
  {
    std::lock_guard k(kilit);
    hala = oturumCtx == oturumBaglami;
    if (hala) oturumPencere = pencere;
  }
  if (hala && oturumBaglami->Bitti()) {
    // The connection ended while the session was opening, after the message
    // loop had already ended what was active: nothing else would end this one.
    co_await oturumTemizle(OturumSonu::Baglanti);
    co_return;
  }
  // Commands of the session may run now: the user sees it (or dialogs cannot be shown at all).
  yeni.yerler.clear();
  if (!pencere) co_return;
  if (!hala) {
    // Ended or replaced while its window was opening: no window stays without a session.
    (void)co_await pencere->Kapat();
    co_return;
  }
  gorevBaslat(co_await asio::this_coro::executor,
              pencereIzle(std::move(pencere), istek.OturumID, oturumBaglami, std::move(baglam), std::move(ws)));
}

asio::awaitable<void> Istemci::pencereIzle(std::shared_ptr<ui::OturumPenceresi> pencere, std::string oturumID,
                                           BaglamPtr oturumBaglami, BaglamPtr baglam, std::shared_ptr<WebSocket> ws) {
  using namespace asio::experimental::awaitable_operators;
  const auto ex = co_await asio::this_coro::executor;
  // Every period the user is asked whether the session goes on; no answer ends it as "Kes" does.
  int dakika = 0;
  auto bekleme = yenilemeAraligi;
  for (;;) {
    asio::steady_timer saat(ex, bekleme);
    auto olan = co_await (pencere->Kesildi() || temel::BitisiBekle(oturumBaglami) || saatBekle(saat));
    // Ended by other means (also when both happened): that end closes the window.
    if (oturumBaglami->Bitti()) co_return;
    if (olan.index() != 2) break;  // the user's "Kes" or a closed window
    bool ertelendi = false;
    const int sorulan = dakika + static_cast<int>(kYenilemeAraligi.count());
    const bool surdur = co_await yenilemeSor(pencere, oturumBaglami, sorulan, &ertelendi);
    if (oturumBaglami->Bitti()) co_return;
    if (ertelendi) {
      bekleme = std::chrono::duration_cast<std::chrono::milliseconds>(kYenilemeErtelemesi);
      continue;
    }
    if (!surdur) break;
    dakika = sorulan;
    bekleme = yenilemeAraligi;
  }

  // The user's cut takes effect before anything is written: a command that
  // comes after it finds no session, running ones are cancelled and their
  // results dropped, however long the kapat waits for the connection.
  log->Bilgi("kullanıcı oturumu kesti", {{"oturum", oturumID}});
  auto gitti = oturumBitir(OturumSonu::Kullanici, {}, oturumBaglami);
  protokol::Kapat kapat;
  kapat.OturumID = oturumID;
  kapat.Neden = "kullanici";
  (void)co_await yaz(baglam, *ws, kapat);
  if (gitti) co_await pencereKapat(std::move(gitti));
}

std::shared_ptr<ui::OturumPenceresi> Istemci::oturumBitir(OturumSonu neden, std::string_view relayNedeni,
                                                          const BaglamPtr& yalnizca,
                                                          std::shared_ptr<OturumSayaci>* bitenSayac) {
  std::shared_ptr<ui::OturumPenceresi> pencere;
  temel::IptalFn iptal;
  std::string biten;
  std::shared_ptr<YazmaKilidi> sira;
  {
    std::lock_guard k(kilit);
    if (yalnizca && oturumCtx != yalnizca) return nullptr;
    if (oturumCtx) biten = aktifOturum;
    sira = std::move(oturumSirasi);
    pencere = std::move(oturumPencere);
    iptal = std::move(oturumIptal);
    aktifOturum.clear();
    oturumPencere = nullptr;
    oturumIptal = nullptr;
    oturumCtx = nullptr;
    oturumKomutlar.clear();
    yurutucu = nullptr;
    oturumSirasi = nullptr;
    auto sayac = std::move(oturumSayac);
    oturumSayac = nullptr;
    if (bitenSayac) *bitenSayac = std::move(sayac);
  }
  // After the fields: a window closed by the agent never counts as the user's cut.
  bekleyenleriBirak(sira, biten);
  if (iptal) iptal();
  if (!biten.empty() && yap.Gozlemci) yap.Gozlemci->OturumBitti(biten, neden, relayNedeni);
  return pencere;
}

asio::awaitable<void> Istemci::pencereKapat(std::shared_ptr<ui::OturumPenceresi> pencere) {
  (void)co_await pencere->Kapat();
  if (yap.KodPencere) yap.KodPencere(true);
}

asio::awaitable<void> Istemci::oturumTemizle(OturumSonu neden) {
  if (auto pencere = oturumBitir(neden)) co_await pencereKapat(std::move(pencere));
}

}  // namespace baglanti
