// The session window through kdialog: a notice whose one button reads "Kes"
// and whose text is the status line. kdialog's progress window cannot be
// this window: its button reads "Cancel" whatever we ask, and it needs the
// session bus (without one it never shows). A notice cannot change its text,
// so a new status line replaces the notice with a new one; pressing "Kes",
// Escape or closing the window ends the session. Needs no bus.
#pragma once

#include <memory>
#include <string>

#include "ui/arayuz.h"

namespace ui {

namespace ic {
struct KdialogPenceresi;
}

class KdialogOturum final : public OturumPenceresi {
 public:
  // Shows the window titled `baslik` with the status line `durum`, run by
  // `program`, on the calling coroutine's executor; an error when the
  // program or a display is missing.
  static boost::asio::awaitable<temel::Belki<std::shared_ptr<KdialogOturum>>> Ac(std::string program,
                                                                                std::string baslik,
                                                                                std::string durum);

  explicit KdialogOturum(std::shared_ptr<ic::KdialogPenceresi> p);
  KdialogOturum(const KdialogOturum&) = delete;
  KdialogOturum& operator=(const KdialogOturum&) = delete;
  // Closes a window still open; its task reaps it.
  ~KdialogOturum() override;

  // Shows `metin` as the status line (a new notice when it differs from the
  // one shown); once the window has gone, returns its final error.
  boost::asio::awaitable<temel::Belki<>> Durum(std::string metin) override;
  // Closes the window, waits until it is gone and returns its final error (none when it was open).
  boost::asio::awaitable<temel::Belki<>> Kapat() override;
  // Completes when the window has gone for good.
  boost::asio::awaitable<void> Kesildi() override;

 private:
  std::shared_ptr<ic::KdialogPenceresi> p_;
};

}  // namespace ui
