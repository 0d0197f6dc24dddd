// The dialogs shown through an external dialog program (zenity or
// matedialog), one child process per dialog. Every text is laid out by
// DiyalogMetni; a dialog that could not reach the display is a failure,
// never the user's answer.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ui/arayuz.h"
#include "ui/diyalog_programi.h"

namespace ui {

// Title of every dialog.
inline constexpr std::string_view kBaslik = "Tervan uzak destek";
inline constexpr std::string_view kKabulEt = "Kabul et";
inline constexpr std::string_view kReddet = "Reddet";
inline constexpr std::string_view kKapat = "Kapat";
inline constexpr std::string_view kYeniKodUret = "Yeni kod üret";
inline constexpr std::string_view kTamam = "Tamam";
inline constexpr std::string_view kKes = "Kes";
// The session window's status line when it opens.
inline constexpr std::string_view kOturumAcikMetni = "Uzak destek oturumu açık…";

// The text of the access-code window around the code's display text.
std::string KodPenceresiMetni(std::string_view kodMetni);

// Holds no state of its own and needs no lock; one value serves the process.
class ZenityArayuz final : public Arayuz {
 public:
  // Uses the dialog program chosen once for the whole process.
  ZenityArayuz();
  // Uses `secim`, which must outlive this value (a run of its own, as in tests).
  explicit ZenityArayuz(ProgramSecimi& secim);

  // Shows the information notice; closing it by any means is success.
  boost::asio::awaitable<temel::Belki<>> Bilgi(std::string metin) override;
  // Shows the access-code window with `metin` inside its wording.
  boost::asio::awaitable<temel::Belki<KodSonucu>> KodGoster(temel::BaglamPtr baglam,
                                                            std::string metin) override;
  // Yes when one of the dialog programs is on the search path, looked up anew at every call.
  bool Kullanilabilir() override;
  // Asks the consent question with `metin` shown literally: Sor with "Kabul et" and "Reddet".
  boost::asio::awaitable<OnaySonucu> Onay(temel::BaglamPtr baglam, std::string metin) override;
  boost::asio::awaitable<OnaySonucu> Sor(temel::BaglamPtr baglam, std::string metin, std::string evet,
                                         std::string hayir) override;
  // The information notice under `baglam`: its end closes it, which is no failure.
  boost::asio::awaitable<temel::Belki<>> Bildir(temel::BaglamPtr baglam, std::string metin) override;
  // Opens the session window with its opening status line.
  boost::asio::awaitable<temel::Belki<std::shared_ptr<OturumPenceresi>>> OturumAc(
      std::string baslik) override;

 private:
  ProgramSecimi* secim_;
};

}  // namespace ui
