// One question or notice: run the dialog program to its end (or to the end
// of its context) and tell how it ended. Internal to this layer.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <string>
#include <vector>

#include "temel/baglam.h"
#include "temel/hata.h"

namespace ui::ic {

// How a dialog that ran to its end was left.
enum class Bitis {
  IlkDugme,   // exit status 0
  EkDugme,    // exit status 1 with an extra button's label on standard output
  Vazgecildi  // exit status 1 otherwise: cancel button, Escape, window closed
};

struct Cikis {
  Bitis bitis;
  std::size_t ekDugme = 0;  // with EkDugme: which of the extra buttons
};

// How a dialog's process ended, as it was: its wait status and its outputs.
struct HamBitis {
  int HamDurum = 0;
  std::string Cikti;
  std::string Hata;
};

// Runs `program` with `argumanlar` to its end and hands back how it ended,
// with the same rules for the context, the start and the awaiting task as
// DiyalogCalistir; the exit status is left to the caller to read.
boost::asio::awaitable<temel::Belki<HamBitis>> DiyalogSureci(temel::BaglamPtr baglam, std::string program,
                                                             std::vector<std::string> argumanlar);

// Runs `program` with `argumanlar` and waits for it, draining its output.
// Under a context (`baglam` may be null: then only the user ends it) the
// dialog is killed as soon as the context ends, and when the context has
// ended by the time the process has, the error is the context's own, whatever
// the program did. Another error is a failure: the program did not start,
// ended with a status other than 0 or 1, or the awaiting task gave up
// (ErrIptal). The child is reaped on every way out.
boost::asio::awaitable<temel::Belki<Cikis>> DiyalogCalistir(temel::BaglamPtr baglam, std::string program,
                                                            std::vector<std::string> argumanlar,
                                                            std::vector<std::string> ekDugmeler = {});

}  // namespace ui::ic
