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
  auto bitir = [&](OturumSonu neden, std::string_view relayNedeni = {}) {
    if (auto pencere = oturumBitir(neden, relayNedeni)) gorevBaslat(ex, pencereKapat(std::move(pencere)));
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
      // Whatever session is active ends; the identifier is not compared and nothing goes back.
      log->Bilgi("relay oturumu kapattı", {{"neden", kapat->Neden}, {"oturum", kapat->OturumID}});
      bitir(OturumSonu::Relay, kapat->Neden);
    } else if (const auto* sonuc = dynamic_cast<const protokol::TakmaAdSonuc*>(m)) {
      log->Bilgi("takma ad sonucu", {{"ok", sonuc->Ok}, {"takma_ad", sonuc->TakmaAd}, {"neden", sonuc->Neden}});
      if (yap.TakmaAdSonuc) yap.TakmaAdSonuc(*sonuc);
    } else {
      log->Uyari("beklenmeyen mesaj yok sayıldı", {{"tip", m->MesajTipi()}});
    }
  }
}

}  // namespace baglanti
