#include "ui/karar.h"

namespace ui {

boost::asio::awaitable<protokol::Karar> KararUret(temel::BaglamPtr baglam, std::shared_ptr<Arayuz> arayuz,
                                                  std::string oturumID, std::string metin, bool kilitli) {
  protokol::Karar karar;
  karar.OturumID = std::move(oturumID);
  karar.Onay = false;
  if (kilitli) {
    karar.Neden = "kilitli";
    co_return karar;
  }
  if (!arayuz || !arayuz->Kullanilabilir()) {
    karar.Neden = "gosterilemedi";
    co_return karar;
  }
  switch (co_await arayuz->Onay(std::move(baglam), std::move(metin))) {
    case OnayKabul:
      karar.Onay = true;
      break;
    case OnayRed:
      karar.Neden = "kullanici";
      break;
    case OnayZamanAsimi:
      karar.Neden = "zaman_asimi";
      break;
    default:
      // Anything that is not an answer must never become an acceptance.
      karar.Neden = "gosterilemedi";
      break;
  }
  co_return karar;
}

}  // namespace ui
