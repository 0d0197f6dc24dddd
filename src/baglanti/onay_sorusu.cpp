// The consent question's text for one request: what each command sends
// away (with this computer's screens counted first), how long the user has
// until which clock time, and whether accepting ends an open session.
#include <algorithm>
#include <chrono>
#include <vector>

#include "baglanti/istemci.h"
#include "komut/platform_komutlari.h"
#include "protokol/mesaj.h"
#include "ui/arayuz.h"
#include "ui/onay_metni.h"

namespace baglanti {

namespace asio = boost::asio;

asio::awaitable<std::string> Istemci::onaySorusu(temel::BaglamPtr baglam, const protokol::Istek& istek,
                                                 std::chrono::seconds sure) {
  const auto baslangic = std::chrono::system_clock::now();
  ui::OnayDurumu durum;
  const auto& komutlar = istek.Komutlar.value_or(std::vector<std::string>{});
  // Only for a question that will be shown: a refusal without a dialog goes at once.
  const bool gosterilecek = yap.Arayuz && yap.Arayuz->Kullanilabilir() && !kilitli();
  if (gosterilecek && std::ranges::find(komutlar, "ekran_goruntusu") != komutlar.end()) {
    // Counting the screens must not eat the user's time: a server that does
    // not answer at once leaves the count unknown.
    auto [sayimBaglami, sayimIptali] = temel::ZamanAsimiIle(baglam, kEkranSayimSuresi);
    durum.ekranSayisi = co_await komut::EkranSayisi(sayimBaglami);
    sayimIptali();
    sonEkranSayisi = durum.ekranSayisi;
  }
  durum.sure = sure;
  durum.bitis = ui::YerelBitis(baslangic, sure);
  {
    std::lock_guard k(kilit);
    durum.oturumAcik = oturumCtx != nullptr;
  }
  co_return ui::OnayMetni(istek.Metin, komutlar, &komut::BuPlatformdaCalisir, durum);
}

}  // namespace baglanti
