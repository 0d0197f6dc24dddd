// The session window: the dialog program's progress dialog with the button
// "Kes", fed status lines through its standard input until it goes.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "ui/arayuz.h"

namespace ui {

namespace ic {
struct IlerlemeDiyalogu;
}

// A silent second makes the feeder write an empty line.
inline constexpr std::chrono::seconds kBoslukAraligi{1};
// The feeder's first line: complete progress, so the OK button ("Kes") is live.
inline constexpr std::string_view kKesEtkin = "100\n";
// How long `Kapat` waits after the interrupt before it kills the dialog.
inline constexpr std::chrono::seconds kKapatmaSabri{5};

// A status line as the progress dialog reads it. The dialog undoes
// backslash escapes and a line break would end the line, so backslashes,
// line feeds and carriage returns are written escaped.
std::string DurumSatiri(std::string_view metin);

// All operations run on the executor the window was opened on, and, like any
// Asio object, the window must not outlive its io_context. Dropping the last
// handle of a window still open interrupts it; its tasks reap it.
class zenityOturum final : public OturumPenceresi {
 public:
  // Starts the dialog program's progress dialog titled `baslik` and its
  // feeder and waiter tasks on the calling coroutine's executor.
  static boost::asio::awaitable<temel::Belki<std::shared_ptr<zenityOturum>>> Ac(std::string program,
                                                                               std::string baslik);

  explicit zenityOturum(std::shared_ptr<ic::IlerlemeDiyalogu> dlg);
  zenityOturum(const zenityOturum&) = delete;
  zenityOturum& operator=(const zenityOturum&) = delete;
  ~zenityOturum() override;

  // Hands "#" + metin to the feeder; once the window has gone, returns its final error.
  boost::asio::awaitable<temel::Belki<>> Durum(std::string metin) override;
  // Interrupts the dialog (SIGINT), waits until it is gone and returns its final error.
  boost::asio::awaitable<temel::Belki<>> Kapat() override;
  // Completes when the dialog program's process has ended and been reaped.
  boost::asio::awaitable<void> Kesildi() override;

 private:
  std::shared_ptr<ic::IlerlemeDiyalogu> dlg_;
};

}  // namespace ui
