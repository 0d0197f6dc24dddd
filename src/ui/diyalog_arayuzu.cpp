#include "ui/diyalog_arayuzu.h"

#include <utility>

namespace ui {

DiyalogArayuzu::DiyalogArayuzu() : DiyalogArayuzu(ProgramSecimi::Surec()) {}

DiyalogArayuzu::DiyalogArayuzu(ProgramSecimi& secim) : secim_(&secim), zenity_(secim) {}

Arayuz& DiyalogArayuzu::secilen() {
  if (secim_->Program() == kKdeDiyalogProgrami) return kdialog_;
  return zenity_;
}

bool DiyalogArayuzu::Kullanilabilir() { return !DiyalogProgramiBul().empty(); }

boost::asio::awaitable<temel::Belki<>> DiyalogArayuzu::Bilgi(std::string metin) {
  return secilen().Bilgi(std::move(metin));
}

boost::asio::awaitable<temel::Belki<KodSonucu>> DiyalogArayuzu::KodGoster(temel::BaglamPtr baglam,
                                                                          std::string metin) {
  return secilen().KodGoster(std::move(baglam), std::move(metin));
}

boost::asio::awaitable<OnaySonucu> DiyalogArayuzu::Onay(temel::BaglamPtr baglam, std::string metin) {
  return secilen().Onay(std::move(baglam), std::move(metin));
}

boost::asio::awaitable<OnaySonucu> DiyalogArayuzu::Sor(temel::BaglamPtr baglam, std::string metin, std::string evet,
                                                       std::string hayir) {
  return secilen().Sor(std::move(baglam), std::move(metin), std::move(evet), std::move(hayir));
}

boost::asio::awaitable<temel::Belki<>> DiyalogArayuzu::Bildir(temel::BaglamPtr baglam, std::string metin) {
  return secilen().Bildir(std::move(baglam), std::move(metin));
}

boost::asio::awaitable<temel::Belki<std::shared_ptr<OturumPenceresi>>> DiyalogArayuzu::OturumAc(
    std::string baslik) {
  return secilen().OturumAc(std::move(baslik));
}

}  // namespace ui
