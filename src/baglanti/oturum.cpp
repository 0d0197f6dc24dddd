// Opening and ending a support session, and the watcher of its window.
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>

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

asio::awaitable<void> tutarak(std::shared_ptr<Istemci> /*tut*/, asio::awaitable<void> is) { co_await std::move(is); }

}  // namespace

void Istemci::gorevBaslat(const asio::any_io_executor& ex, asio::awaitable<void> is) {
  asio::co_spawn(ex, tutarak(shared_from_this(), std::move(is)), asio::detached);
}

asio::awaitable<void> Istemci::oturumAc(BaglamPtr baglam, std::shared_ptr<WebSocket> ws, const protokol::Istek& istek) {
  // The replaced session gets no kapat.
  co_await oturumTemizle(OturumSonu::YeniIstek);

  auto [oturumBaglami, oturumIptali] = temel::IptalIle(baglam);
  std::set<std::string> komutlar;
  if (istek.Komutlar) komutlar.insert(istek.Komutlar->begin(), istek.Komutlar->end());
  auto yeniYurutucu = komut::YeniYurutucu(yap.IcAgIzin);
  {
    std::lock_guard k(kilit);
    aktifOturum = istek.OturumID;
    oturumIptal = oturumIptali;
    oturumCtx = oturumBaglami;
    oturumKomutlar = std::move(komutlar);
    yurutucu = std::move(yeniYurutucu);
    oturumPencere = nullptr;
  }

  std::shared_ptr<ui::OturumPenceresi> pencere;
  if (yap.Arayuz && yap.Arayuz->Kullanilabilir()) {
    auto acilan = co_await yap.Arayuz->OturumAc(std::string(kOturumBasligi));
    if (acilan) {
      pencere = std::move(*acilan);
    } else {
      log->Uyari("oturum penceresi açılamadı", {{"hata", acilan.error()}});
    }
  }

  bool hala = false;
  {
    std::lock_guard k(kilit);
    // The same context, not only the same identifier: a session that was
    // ended and reopened under this identifier meanwhile is another one.
    hala = aktifOturum == istek.OturumID && oturumCtx == oturumBaglami;
    if (hala) oturumPencere = pencere;
  }
  if (hala && oturumBaglami->Bitti()) {
    // The connection ended while the session was opening, after the message
    // loop had already ended what was active: nothing else would end this one.
    co_await oturumTemizle(OturumSonu::Baglanti);
    co_return;
  }
  if (!pencere) co_return;
  if (!hala) {
    // Ended or replaced while its window was opening.
    (void)co_await pencere->Kapat();
    co_return;
  }
  gorevBaslat(co_await asio::this_coro::executor,
              pencereIzle(std::move(pencere), istek.OturumID, oturumBaglami, std::move(baglam), std::move(ws)));
}

asio::awaitable<void> Istemci::pencereIzle(std::shared_ptr<ui::OturumPenceresi> pencere, std::string oturumID,
                                           BaglamPtr oturumBaglami, BaglamPtr baglam, std::shared_ptr<WebSocket> ws) {
  using namespace asio::experimental::awaitable_operators;
  co_await (pencere->Kesildi() || temel::BitisiBekle(oturumBaglami));
  // Ended by other means (also when both happened): oturumTemizle closes the window.
  if (oturumBaglami->Bitti()) co_return;

  log->Bilgi("kullanıcı oturumu kesti", {{"oturum", oturumID}});
  protokol::Kapat kapat;
  kapat.OturumID = oturumID;
  kapat.Neden = "kullanici";
  (void)co_await yaz(baglam, *ws, kapat);

  bool hala = false;
  {
    std::lock_guard k(kilit);
    hala = oturumCtx == oturumBaglami;
  }
  if (hala) co_await oturumTemizle(OturumSonu::Kullanici);
}

std::shared_ptr<ui::OturumPenceresi> Istemci::oturumBitir(OturumSonu neden, std::string_view relayNedeni) {
  std::shared_ptr<ui::OturumPenceresi> pencere;
  temel::IptalFn iptal;
  std::string biten;
  {
    std::lock_guard k(kilit);
    biten = aktifOturum;
    pencere = std::move(oturumPencere);
    iptal = std::move(oturumIptal);
    aktifOturum.clear();
    oturumPencere = nullptr;
    oturumIptal = nullptr;
    oturumCtx = nullptr;
    oturumKomutlar.clear();
    yurutucu = nullptr;
  }
  // After the fields: a window closed by the agent never counts as the user's cut.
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
