// One support request: the consent question, the decision sent to the relay,
// and the session opened when the user accepts.
#include <utility>

#include "baglanti/istemci.h"
#include "baglanti/websocket.h"
#include "protokol/mesaj.h"
#include "ui/karar.h"
#include "ui/onay_metni.h"

namespace baglanti {

namespace asio = boost::asio;
using temel::BaglamPtr;

namespace {

// Validation keeps the time between 1 and 600 s; anything else would mean a minute.
constexpr std::chrono::seconds kVarsayilanKararSuresi{60};

}  // namespace

asio::awaitable<void> Istemci::istekIsle(BaglamPtr baglam, std::shared_ptr<WebSocket> ws, protokol::Istek istek) {
  const auto sure = istek.ZamanAsimiSn > 0 ? std::chrono::seconds(istek.ZamanAsimiSn) : kVarsayilanKararSuresi;
  auto [onayBaglami, onayIptali] = temel::ZamanAsimiIle(baglam, sure);

  if (yap.Gozlemci) yap.Gozlemci->IstekGeldi(istek);
  if (yap.KodPencere) yap.KodPencere(false);
  // The user sees, below the operator's words, what the request really asks for.
  const std::string metin = ui::OnayMetni(istek.Metin, istek.Komutlar.value_or(std::vector<std::string>{}));
  protokol::Karar karar = co_await ui::KararUret(onayBaglami, yap.Arayuz, istek.OturumID, metin, kilitli());
  onayIptali();
  if (yap.Gozlemci) yap.Gozlemci->KararVerildi(karar);

  auto gonderildi = co_await yaz(baglam, *ws, karar);
  if (!gonderildi) {
    log->Hatali("karar gönderilemedi", {{"hata", gonderildi.error()}});
    co_return;
  }
  if (karar.Onay) {
    co_await oturumAc(std::move(baglam), std::move(ws), istek);
    co_return;
  }
  log->Bilgi("istek reddedildi", {{"neden", karar.Neden}, {"oturum", istek.OturumID}});
  if (yap.KodPencere) yap.KodPencere(true);
}

}  // namespace baglanti
