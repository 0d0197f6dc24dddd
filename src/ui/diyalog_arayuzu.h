// The dialogs of the program chosen for the run: kdialog's own dialogs
// when the choice is kdialog, the zenity family's otherwise.
#pragma once

#include <memory>
#include <string>

#include "ui/arayuz.h"
#include "ui/diyalog_programi.h"
#include "ui/kdialog_arayuz.h"
#include "ui/zenity_arayuz.h"

namespace ui {

class DiyalogArayuzu final : public Arayuz {
 public:
  // Uses the dialog program chosen once for the whole process.
  DiyalogArayuzu();
  // Uses `secim`, which must outlive this value (a run of its own, as in tests).
  explicit DiyalogArayuzu(ProgramSecimi& secim);

  boost::asio::awaitable<temel::Belki<>> Bilgi(std::string metin) override;
  boost::asio::awaitable<temel::Belki<KodSonucu>> KodGoster(temel::BaglamPtr baglam,
                                                            std::string metin) override;
  // Yes when one of the dialog programs is on the search path, looked up anew at every call.
  bool Kullanilabilir() override;
  boost::asio::awaitable<OnaySonucu> Onay(temel::BaglamPtr baglam, std::string metin) override;
  boost::asio::awaitable<OnaySonucu> Sor(temel::BaglamPtr baglam, std::string metin, std::string evet,
                                         std::string hayir) override;
  boost::asio::awaitable<temel::Belki<>> Bildir(temel::BaglamPtr baglam, std::string metin) override;
  boost::asio::awaitable<temel::Belki<std::shared_ptr<OturumPenceresi>>> OturumAc(
      std::string baslik) override;

 private:
  // The implementation for the chosen program (chosen at the first call).
  Arayuz& secilen();

  ProgramSecimi* secim_;
  ZenityArayuz zenity_;
  KdialogArayuz kdialog_;
};

}  // namespace ui
