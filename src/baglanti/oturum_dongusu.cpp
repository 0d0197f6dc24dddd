// The message loop of a registered connection and the end of the active
// session. Support requests, commands and the relay's session end are not
// served yet: until they are, they are logged and ignored like any other
// unexpected message.
#include <utility>

#include "baglanti/istemci.h"
#include "baglanti/websocket.h"
#include "protokol/mesaj.h"

namespace baglanti {

namespace asio = boost::asio;
using temel::BaglamPtr;
using temel::Belki;

asio::awaitable<Belki<>> Istemci::oturumDongusu(BaglamPtr baglam, std::shared_ptr<WebSocket> ws) {
  for (;;) {
    auto mesaj = co_await oku(baglam, *ws);
    if (!mesaj) {
      oturumTemizle();
      co_return temel::Hatali(std::move(mesaj).error());
    }
    if (const auto* sonuc = dynamic_cast<const protokol::TakmaAdSonuc*>(mesaj->get())) {
      log->Bilgi("takma ad sonucu", {{"ok", sonuc->Ok}, {"takma_ad", sonuc->TakmaAd}, {"neden", sonuc->Neden}});
      if (yap.TakmaAdSonuc) yap.TakmaAdSonuc(*sonuc);
      continue;
    }
    log->Uyari("beklenmeyen mesaj yok sayıldı", {{"tip", (*mesaj)->MesajTipi()}});
  }
}

// No session can be open yet, so there is nothing to end.
void Istemci::oturumTemizle() {}

}  // namespace baglanti
