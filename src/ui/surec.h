// Child processes of the dialogs, shared by the one-shot dialogs and the
// session window: starting with a clean signal state, draining output,
// reaping, and the text of an unexpected end. Internal to this layer.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/readable_pipe.hpp>
#include <cstddef>
#include <string>
#include <vector>

#include "temel/hata.h"
#include "ui/process_v2.h"

namespace ui::ic {

namespace asio = boost::asio;
namespace bp = boost::process::v2;

// At most this much of a dialog's output is kept; the rest is read and dropped.
inline constexpr std::size_t kAzamiCikti = 64 * 1024;

// The full path of `ad` on the executable search path; empty when it is not there.
std::string CalistirilabilirBul(const std::string& ad);

// Starts `program` (looked up on the search path) with `argumanlar`, one word
// each, and the given standard streams. The child starts with default
// SIGINT and SIGPIPE handling and no blocked signals, whatever the agent set
// for itself, so that an interrupt always reaches the dialog.
temel::Belki<bp::process> Baslat(asio::any_io_executor ex, const std::string& program,
                                 const std::vector<std::string>& argumanlar, bp::process_stdio& stdio);

// Reads `boru` to its end or first error, keeping at most kAzamiCikti bytes in `hedef`.
asio::awaitable<void> SonunaKadarOku(asio::readable_pipe& boru, std::string& hedef);

// Waits until the process has ended and is reaped; returns the wait's error.
asio::awaitable<bp::error_code> SonuBekle(bp::process& surec);

// Kills (SIGKILL) and reaps a process that has not been reaped yet. Runs even
// when the calling coroutine has been cancelled.
asio::awaitable<void> OldurVeBekle(bp::process& surec);

// The exit code when the process exited normally, or -1 when a signal ended it.
int CikisKodu(int hamDurum);

// The failure for an end other than exit status 0 or 1: the status, ": " and the error output.
temel::Hata Basarisizlik(int hamDurum, const std::string& hataCiktisi);

}  // namespace ui::ic
