// One support request: the consent question, the decision sent to the relay,
// and the session opened when the user accepts.
//
// One question at a time: a request that comes while a question is open is
// answered "gosterilemedi" at once, without a dialog, so a relay can neither
// stack questions under the user's cursor nor start a process per request.
// Nor one after another without end: the questions keep a pace
// (soru_temposu.h).
#include <chrono>
#include <cstdint>
#include <utility>

#include "baglanti/istemci.h"
#include "baglanti/websocket.h"
#include "protokol/mesaj.h"
#include "temel/baglam_asio.h"
#include "ui/karar.h"

namespace baglanti {

namespace asio = boost::asio;
using temel::BaglamPtr;

namespace {

// Validation keeps the time between 1 and 600 s; anything else would mean a minute.
constexpr std::chrono::seconds kVarsayilanKararSuresi{60};

}  // namespace

asio::awaitable<void> Istemci::istekIsle(BaglamPtr baglam, std::shared_ptr<WebSocket> ws, protokol::Istek istek) {
  bool mesgul = false;
  std::string acik;
  SoruTemposu::Once tempo;
  {
    std::lock_guard k(kilit);
    tempo = soruTemposu.SormadanOnce(std::chrono::steady_clock::now());
    if (soruAcik) {
      mesgul = true;
      acik = acikSoru;
    } else if (!tempo.susturuldu) {
      soruAcik = true;
      acikSoru = istek.OturumID;
    }
  }
  if (yap.Gozlemci) yap.Gozlemci->IstekGeldi(istek);
  if (mesgul || tempo.susturuldu) {
    // A mute was announced once when it began.
    if (mesgul)
      log->Uyari("onay sorusu açıkken gelen istek gösterilmedi", {{"oturum", istek.OturumID}, {"acik_oturum", acik}});
    protokol::Karar karar;
    karar.OturumID = istek.OturumID;
    karar.Onay = false;
    karar.Neden = "gosterilemedi";
    if (yap.Gozlemci) yap.Gozlemci->KararVerildi(karar);
    auto gonderildi = co_await yaz(baglam, *ws, karar);
    if (!gonderildi) log->Hatali("karar gönderilemedi", {{"hata", gonderildi.error()}});
    co_return;
  }

  if (tempo.bekle > std::chrono::steady_clock::duration::zero()) {
    // The pause after a question that was not accepted, with the question's place held.
    auto ara = temel::ZamanAsimiIle(baglam, tempo.bekle);
    co_await temel::BitisiBekle(ara.first);
    ara.second();
  }
  const auto sure = istek.ZamanAsimiSn > 0 ? std::chrono::seconds(istek.ZamanAsimiSn) : kVarsayilanKararSuresi;
  auto [onayBaglami, onayIptali] = temel::ZamanAsimiIle(baglam, sure);

  if (yap.KodPencere) yap.KodPencere(false);
  // No other window of the agent opens while the user decides.
  if (yap.SoruAcik) yap.SoruAcik(true);
  // The agent's own list of what is asked for comes first, the operator's words after it.
  const std::string metin = co_await onaySorusu(onayBaglami, istek, sure);
  protokol::Karar karar = co_await ui::KararUret(onayBaglami, yap.Arayuz, istek.OturumID, metin, kilitli());
  onayIptali();
  if (yap.SoruAcik) yap.SoruAcik(false);
  if (yap.Gozlemci) yap.Gozlemci->KararVerildi(karar);
  bool sustur = false;
  {
    std::lock_guard k(kilit);
    soruAcik = false;
    acikSoru.clear();
    sustur = soruTemposu.SorduktanSonra(karar.Onay, karar.Neden, std::chrono::steady_clock::now());
  }
  if (sustur) {
    log->Uyari("art arda reddedilen sorular: istekler bir dakika gösterilmeyecek",
               {{"oturum", istek.OturumID}, {"sure_sn", static_cast<std::int64_t>(kSusmaSuresi.count())}});
  }

  if (!karar.Onay) {
    auto gonderildi = co_await yaz(baglam, *ws, karar);
    if (!gonderildi) {
      log->Hatali("karar gönderilemedi", {{"hata", gonderildi.error()}});
      co_return;
    }
    log->Bilgi("istek reddedildi", {{"neden", karar.Neden}, {"oturum", istek.OturumID}});
    if (yap.KodPencere) yap.KodPencere(true);
    co_return;
  }

  // Recorded before the decision goes out: the operator may send the first
  // command the moment it reads the karar.
  YeniOturum yeni = oturumKaydet(baglam, istek);
  auto gonderildi = co_await yaz(baglam, *ws, karar);
  if (!gonderildi) {
    log->Hatali("karar gönderilemedi", {{"hata", gonderildi.error()}});
    // No session opens; the one it replaced has ended all the same.
    (void)oturumBitir(OturumSonu::Baglanti, {}, yeni.baglam);
    if (yeni.eskiPencere) co_await pencereKapat(std::move(yeni.eskiPencere));
    co_return;
  }
  co_await oturumAc(std::move(baglam), std::move(ws), istek, std::move(yeni));
}

}  // namespace baglanti
