// The message loop of a registered connection: support requests and commands
// go to tasks of their own, the relay's session end and nickname results are
// served in place, as is a command beyond a full line; anything else is
// logged and ignored.
#include <utility>

#include <boost/asio/this_coro.hpp>

#include "baglanti/istemci.h"
#include "baglanti/websocket.h"
#include "protokol/mesaj.h"

namespace baglanti {

namespace asio = boost::asio;
using temel::BaglamPtr;
using temel::Belki;

asio::awaitable<Belki<>> Istemci::oturumDongusu(BaglamPtr baglam, std::shared_ptr<WebSocket> ws) {
  const auto ex = co_await asio::this_coro::executor;
  // The loop never waits for a window: an ended session's window closes on a task of its own.
  // A session the user saw and did not end themselves is told to them.
  auto bitir = [&](OturumSonu neden, std::string_view relayNedeni = {}, const BaglamPtr& yalnizca = nullptr) {
    std::shared_ptr<OturumSayaci> sayac;
    auto pencere = oturumBitir(neden, relayNedeni, yalnizca, &sayac);
    if (!pencere) return;
    gorevBaslat(ex, pencereKapat(std::move(pencere)));
    // A connection the agent itself ended (a new code, the end of the run) is no news.
    if (neden == OturumSonu::Relay) bitisBildir(ui::BitisNedeni::Operator, sayac);
    if (neden == OturumSonu::Baglanti && !baglam->Bitti()) bitisBildir(ui::BitisNedeni::Baglanti, sayac);
  };
  for (;;) {
    auto mesaj = co_await oku(baglam, *ws);
    if (!mesaj) {
      bitir(OturumSonu::Baglanti);
      co_return temel::Hatali(std::move(mesaj).error());
    }
    protokol::Mesaj* m = mesaj->get();
    if (auto* istek = dynamic_cast<protokol::Istek*>(m)) {
      gorevBaslat(ex, istekIsle(baglam, ws, std::move(*istek)));
    } else if (auto* komut = dynamic_cast<protokol::Komut*>(m)) {
      if (auto oturumBaglami = siraDolu(*komut)) {
        co_await siraDoluReddet(baglam, *ws, *komut, std::move(oturumBaglami));
      } else {
        gorevBaslat(ex, komutIsle(baglam, ws, std::move(*komut)));
      }
    } else if (const auto* kapat = dynamic_cast<const protokol::Kapat*>(m)) {
      // Only the session it names ends: a kapat that crossed the acceptance
      // of a newer request must not end the session the user just allowed.
      // Nothing goes back either way.
      std::string aktif;
      BaglamPtr oturumu;
      {
        std::lock_guard k(kilit);
        aktif = aktifOturum;
        if (aktif == kapat->OturumID) oturumu = oturumCtx;
      }
      if (!aktif.empty() && !oturumu) {
        log->Uyari("başka oturumun kapatı yok sayıldı", {{"oturum", kapat->OturumID}, {"aktif_oturum", aktif}});
        continue;
      }
      log->Bilgi("relay oturumu kapattı", {{"neden", kapat->Neden}, {"oturum", kapat->OturumID}});
      if (oturumu) bitir(OturumSonu::Relay, kapat->Neden, oturumu);
    } else if (const auto* sonuc = dynamic_cast<const protokol::TakmaAdSonuc*>(m)) {
      log->Bilgi("takma ad sonucu", {{"ok", sonuc->Ok}, {"takma_ad", sonuc->TakmaAd}, {"neden", sonuc->Neden}});
      if (yap.TakmaAdSonuc) yap.TakmaAdSonuc(*sonuc);
    } else {
      log->Uyari("beklenmeyen mesaj yok sayıldı", {{"tip", m->MesajTipi()}});
    }
  }
}

}  // namespace baglanti
