// What the rest of the agent sees of the user dialogs: the dialog interface,
// the session-window interface and the outcomes of the two questions.
//
// Every operation that shows something is an awaitable: it runs as a
// coroutine on the caller's executor (the agent's single io thread) and
// suspends only the calling task while the dialog is open. A dialog is a
// child process; cancelling the awaiting coroutine through Asio's per-operation
// cancellation (for example as the loser of `||`) closes it just like the end
// of its context does.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <string>

#include "temel/baglam.h"
#include "temel/hata.h"

namespace ui {

// The outcome of a consent question.
enum OnaySonucu : int {
  OnayGosterilemedi = 0,  // not shown, or ended without an answer (also a cancelled context)
  OnayKabul = 1,          // "Kabul et"
  OnayRed = 2,            // "Reddet", Escape or the window closed
  OnayZamanAsimi = 3,     // the question's time ran out
};

// The outcome of the access-code window.
enum KodSonucu : int {
  KodSecimYok = 0,  // gone without a choice: closed, dismissed, or its context ended
  KodYeni = 1,      // "Yeni kod üret"
  KodKapat = 2,     // "Kapat"
};

// The window that stays open during a support session. Its operations may be
// called from different tasks of the same executor.
class OturumPenceresi {
 public:
  virtual ~OturumPenceresi() = default;

  // Replaces the window's status line; once the window has gone, returns its final error.
  virtual boost::asio::awaitable<temel::Belki<>> Durum(std::string metin) = 0;
  // Closes the window and returns once it is gone, with the window's final error.
  virtual boost::asio::awaitable<temel::Belki<>> Kapat() = 0;
  // Completes when the window has gone, for whatever reason; any number of tasks may wait.
  virtual boost::asio::awaitable<void> Kesildi() = 0;
};

// The dialogs shown to the person at the desk.
class Arayuz {
 public:
  virtual ~Arayuz() = default;

  // Shows a notice until the user closes it; an error only when the dialog program failed.
  virtual boost::asio::awaitable<temel::Belki<>> Bilgi(std::string metin) = 0;
  // Shows the access-code window until it goes. An error (a failure of the
  // dialog program) always comes with KodSecimYok; the end of the context is no error.
  virtual boost::asio::awaitable<temel::Belki<KodSonucu>> KodGoster(temel::BaglamPtr baglam,
                                                                    std::string metin) = 0;
  // Whether dialogs can be shown at all.
  virtual bool Kullanilabilir() = 0;
  // Asks for consent until the user answers or the context (which carries the time-out) ends.
  virtual boost::asio::awaitable<OnaySonucu> Onay(temel::BaglamPtr baglam, std::string metin) = 0;
  // A question with the buttons `evet` and `hayir` that refuses by default
  // (the initial focus is on `hayir`); outcomes as for Onay, `evet` being
  // OnayKabul. Every question of the agent is one of these.
  virtual boost::asio::awaitable<OnaySonucu> Sor(temel::BaglamPtr baglam, std::string metin, std::string evet,
                                                 std::string hayir) = 0;
  // A notice the agent closes itself when the context ends (the user may
  // close it first); an error only when the dialog program failed.
  virtual boost::asio::awaitable<temel::Belki<>> Bildir(temel::BaglamPtr baglam, std::string metin) = 0;
  // Opens the session window and returns at once; an empty title means the usual one.
  virtual boost::asio::awaitable<temel::Belki<std::shared_ptr<OturumPenceresi>>> OturumAc(
      std::string baslik) = 0;
};

}  // namespace ui
