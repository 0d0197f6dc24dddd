// The dialogs shown through KDE's kdialog, one child process per dialog.
//
// kdialog's questions give Enter to their first button and no option moves
// that, and a first button's exit status 0 is also what "--help" and its kin
// give without any window. So a question puts the refusing answer first
// (Enter refuses) and the accepting one second (exit status 1), and an exit
// status 1 counts as that button only when kdialog did not reject its words
// (its own "kdialog: " line on the error output) and the display did not go
// away. Escape and closing the window give 2. Every text is laid out as for
// the other dialog programs and passed through KdialogMetni, always inside
// the word of its option ("--yesno=…"), so no text is ever a word of its own.
// kdialog has no width option and no time-out: the time-out is ours, as
// with zenity.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/arayuz.h"
#include "ui/tek_diyalog.h"

namespace ui {

inline constexpr std::string_view kKdialog = "kdialog";

namespace ic {

// Which of kdialog's answers ended a question or notice.
enum class KdialogYaniti {
  Birinci,  // the first button (exit status 0)
  Ikinci,   // the second button (exit status 1)
  Kapandi   // Escape or the window closed (exit status 2)
};

// How a kdialog process that ran to its end was left: one of its answers,
// or a failure (its words rejected, the display lost, a crash, another status).
boost::asio::awaitable<temel::Belki<KdialogYaniti>> KdialogYanitiOku(const HamBitis& bitis);

// The words of a notice with one button labelled `dugme`.
std::vector<std::string> KdialogBildiriArgumanlari(std::string_view baslik, std::string_view metin,
                                                   std::string_view dugme);

}  // namespace ui::ic

// The answer to a question of two buttons.
enum class SoruYaniti { Kabul, Red };

class KdialogArayuz final : public Arayuz {
 public:
  // `program` is the kdialog to run (looked up on the search path).
  explicit KdialogArayuz(std::string program = std::string(kKdialog));

  boost::asio::awaitable<temel::Belki<>> Bilgi(std::string metin) override;
  boost::asio::awaitable<temel::Belki<KodSonucu>> KodGoster(temel::BaglamPtr baglam,
                                                            std::string metin) override;
  // Yes when kdialog is on the search path, looked up anew at every call.
  bool Kullanilabilir() override;
  boost::asio::awaitable<OnaySonucu> Onay(temel::BaglamPtr baglam, std::string metin) override;
  boost::asio::awaitable<OnaySonucu> Sor(temel::BaglamPtr baglam, std::string metin, std::string evet,
                                         std::string hayir) override;
  boost::asio::awaitable<temel::Belki<>> Bildir(temel::BaglamPtr baglam, std::string metin) override;
  boost::asio::awaitable<temel::Belki<std::shared_ptr<OturumPenceresi>>> OturumAc(
      std::string baslik) override;

  // A question whose refusing button `red` comes first and has the focus, so
  // Enter, Escape and closing refuse; only `kabul` accepts. Ends with the
  // context's error when `baglam` ends first; `azamiSatir` and `genislik`
  // lay the text out as DiyalogMetni does.
  boost::asio::awaitable<temel::Belki<SoruYaniti>> Soru(temel::BaglamPtr baglam, std::string metin,
                                                        std::string red, std::string kabul,
                                                        std::size_t azamiSatir, std::size_t genislik);
  // A notice with the one button `dugme`; closed (killed) when `baglam`
  // ends, which is then its error. Closing it by any means is success.
  boost::asio::awaitable<temel::Belki<>> Bildiri(temel::BaglamPtr baglam, std::string metin,
                                                 std::string dugme);

 private:
  std::string program_;
};

}  // namespace ui
