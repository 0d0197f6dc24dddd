// A long session does not outlive the user's attention: every period the
// user is asked whether it goes on ("Sürdür", "Bitir"); no answer in time
// ends it as "Kes" does. And a session the user saw but did not end
// themselves is told to them, with what it sent, in a notice that closes
// itself and holds nothing up.
#include <cstdlib>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "baglanti/istemci.h"
#include "ui/arayuz.h"
#include "ui/oturum_bitti.h"

namespace baglanti {

namespace asio = boost::asio;
using temel::BaglamPtr;

asio::awaitable<bool> Istemci::yenilemeSor(std::shared_ptr<ui::OturumPenceresi> pencere, BaglamPtr oturumBaglami,
                                           int dakika, bool* ertelendi) {
  using namespace asio::experimental::awaitable_operators;
  if (!yap.Arayuz) co_return true;
  {
    // One question on screen at a time: a consent question open now goes first.
    std::lock_guard k(kilit);
    if (soruAcik) {
      *ertelendi = true;
      co_return true;
    }
    soruAcik = true;
    acikSoru = aktifOturum;
  }
  if (yap.SoruAcik) yap.SoruAcik(true);
  auto [soruBaglami, soruIptali] = temel::ZamanAsimiIle(oturumBaglami, yenilemeCevapSuresi);
  // The user's "Kes" meanwhile ends the question too.
  auto cevap = co_await (yap.Arayuz->Sor(soruBaglami, ui::YenilemeSorusu(dakika), std::string(ui::kSurdur),
                                         std::string(ui::kBitir)) ||
                         pencere->Kesildi());
  soruIptali();
  {
    std::lock_guard k(kilit);
    soruAcik = false;
    acikSoru.clear();
  }
  if (yap.SoruAcik) yap.SoruAcik(false);
  const bool surdur = cevap.index() == 0 && std::get<0>(cevap) == ui::OnayKabul;
  if (!surdur && !oturumBaglami->Bitti()) {
    log->Bilgi("oturum sürdürülmedi", {{"karar", cevap.index() == 0 ? static_cast<int>(std::get<0>(cevap)) : -1}});
  }
  co_return surdur;
}

void Istemci::bitisBildir(ui::BitisNedeni neden, const std::shared_ptr<OturumSayaci>& sayac) {
  if (!sayac || !yap.Arayuz || !yurutucuEx) return;
  std::string metin;
  {
    std::lock_guard k(sayac->kilit);
    const auto sure = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - sayac->baslangic);
    metin = ui::OturumBittiMetni(neden, sure, sayac->sayim);
  }
  gorevBaslat(*yurutucuEx, bildirimGoster(std::move(metin)));
}

asio::awaitable<void> Istemci::bildirimGoster(std::string metin) {
  // Not under the connection: a notice that the connection dropped must outlive it.
  auto [baglam, iptal] = temel::ZamanAsimiIle(temel::Baglam::Kok(), bitisBildirimiSuresi);
  auto sonuc = co_await yap.Arayuz->Bildir(baglam, std::move(metin));
  iptal();
  if (!sonuc) log->Uyari("oturum sonu bildirimi gösterilemedi", {{"hata", sonuc.error()}});
}

}  // namespace baglanti
