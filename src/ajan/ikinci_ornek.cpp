#include "ajan/ikinci_ornek.h"

#include <utility>

namespace ajan {

boost::asio::awaitable<void> ikinciOrnekBildir(std::shared_ptr<ui::Arayuz> arayuz,
                                               std::shared_ptr<const temel::Gunlukcu> log, temel::Belki<> uyandirma,
                                               std::string surumMetni) {
  const bool uyandirildi = uyandirma.has_value();
  // No error is written as an empty value.
  const std::string uyandirmaHata = uyandirildi ? std::string() : uyandirma.error().Metin();
  log->Uyari(kZatenCalisiyorMesaji, {{"uyandirildi", uyandirildi},
                                     {"uyandirma_hata", uyandirmaHata},
                                     {"surum_uyusmazligi", !surumMetni.empty()}});

  std::string metin;
  if (!surumMetni.empty()) {
    metin = std::move(surumMetni);
  } else if (uyandirildi) {
    co_return;  // the running agent shows its own window
  } else {
    metin = kZatenCalisiyorMetni;
  }
  if (!arayuz || !arayuz->Kullanilabilir()) co_return;

  auto sonuc = co_await arayuz->Bilgi(std::move(metin));
  if (!sonuc) log->Uyari("bilgi penceresi gösterilemedi", {{"hata", sonuc.error()}});
}

}  // namespace ajan
