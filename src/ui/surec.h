// Child processes of the dialogs, shared by the one-shot dialogs and the
// session window: starting, waiting, reaping, and the text of an unexpected
// end. Internal to this layer.
//
// Children are started by our own fork and exec, not Boost.Process: Boost
// 1.81 leaves the agent's descriptors (the relay's socket among them) open
// in the child, and its launcher calls notify_fork on the io_context, which
// stops Asio's resolver thread and strands the name lookups queued on it.
// A child gets no descriptor but its three standard streams, default signal
// dispositions and an empty mask, a process group of its own (so a Ctrl-C
// at the agent's terminal reaches only the agent) and SIGKILL when the
// thread that started it ends (so a killed agent leaves no window behind).
#pragma once

#include <sys/types.h>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/readable_pipe.hpp>
#include <boost/asio/writable_pipe.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "temel/hata.h"

namespace ui::ic {

namespace asio = boost::asio;

// At most this much of a dialog's output is kept; the rest is read and dropped.
inline constexpr std::size_t kAzamiCikti = 64 * 1024;
// How long the outputs are still read once the process has been reaped:
// what it wrote before it ended is in the pipe already, and a helper it left
// behind holding the pipes must not hold up the outcome.
inline constexpr std::chrono::milliseconds kCiktiSabri{200};

// A descriptor that closes itself.
class Tanimlayici {
 public:
  Tanimlayici() = default;
  explicit Tanimlayici(int fd) : fd_(fd) {}
  Tanimlayici(Tanimlayici&& o) noexcept : fd_(o.Birak()) {}
  Tanimlayici& operator=(Tanimlayici&& o) noexcept;
  Tanimlayici(const Tanimlayici&) = delete;
  Tanimlayici& operator=(const Tanimlayici&) = delete;
  ~Tanimlayici();
  int Fd() const { return fd_; }
  int Birak() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// A pipe whose one end is ours (an Asio pipe) and whose other end goes to
// the child; both close-on-exec, the child's end is placed by the start.
temel::Belki<Tanimlayici> OkumaBorusu(asio::readable_pipe& bizim);
temel::Belki<Tanimlayici> YazmaBorusu(asio::writable_pipe& bizim);

// The child's standard streams: descriptors to place on 0, 1 and 2; -1 for /dev/null.
struct Akislar {
  int girdi = -1;
  int cikti = -1;
  int hata = -1;
};

// A started child, watched through its pidfd. Touched on its executor only.
// Dropping one that has not been reaped kills (SIGKILL) and reaps it.
class Cocuk {
 public:
  Cocuk(asio::any_io_executor ex, pid_t pid, int pidfd);
  Cocuk(Cocuk&& o) noexcept;
  Cocuk& operator=(Cocuk&&) = delete;
  Cocuk(const Cocuk&) = delete;
  Cocuk& operator=(const Cocuk&) = delete;
  ~Cocuk();

  pid_t Pid() const { return pid_; }
  // True once the process has ended and been reaped.
  bool Bitti() const { return bitti_; }
  // The wait status once reaped.
  int HamDurum() const { return durum_; }
  // Sends a signal while the process has not been reaped.
  void Sinyal(int sinyal);
  // Waits until the process has ended and reaps it; an error only when the wait was cancelled or failed.
  asio::awaitable<boost::system::error_code> Bekle();

 private:
  bool bicVeBitir();

  pid_t pid_;
  asio::posix::stream_descriptor pidfd_;
  bool bitti_ = false;
  int durum_ = 0;
};

// Opens a pidfd for a child; a variable so a test can make it fail.
using PidfdAcici = int (*)(pid_t);
int GercekPidfdAc(pid_t pid);
extern PidfdAcici pidfdAc;

// The full path of `ad` on the executable search path; empty when it is not
// there. Empty and relative entries of PATH are skipped: they would search
// whatever directory the agent was started in.
std::string CalistirilabilirBul(const std::string& ad);

// Starts `program` (looked up on the search path) with `argumanlar`, one
// word each, the given standard streams and the environment of
// CocukOrtami(), watched on the calling coroutine's executor. Fails without
// starting anything when no display is named. The calling thread is held
// for the fork only: whether the exec succeeded is awaited, so a child slow
// to reach its program holds up this start and nothing else. A child that
// cannot be watched, whose exec failed or whose start was cancelled is
// killed and reaped before the error returns.
asio::awaitable<temel::Belki<Cocuk>> Baslat(std::string program, std::vector<std::string> argumanlar,
                                            Akislar akislar);

// Reads `boru` to its end or first error, keeping at most kAzamiCikti bytes in `hedef`.
asio::awaitable<void> SonunaKadarOku(asio::readable_pipe& boru, std::string& hedef);

// Reads what is left in the pipes for at most kCiktiSabri, then closes them.
asio::awaitable<void> KalaniOku(asio::readable_pipe& a, std::string& aMetni, asio::readable_pipe* b,
                                std::string* bMetni);

// Kills (SIGKILL) and reaps a process that has not been reaped yet. Runs even
// when the calling coroutine has been cancelled.
asio::awaitable<void> OldurVeBekle(Cocuk& surec);

// The exit code when the process exited normally, or -1 when a signal ended it.
int CikisKodu(int hamDurum);

// The failure for an end other than exit status 0 or 1: the status, ": " and the error output.
temel::Hata Basarisizlik(int hamDurum, const std::string& hataCiktisi);

// True when an exit status 1 means the dialog program could not reach the
// display (never opened it, or lost it), which GTK reports with the same
// status as a cancelled dialog: its error output says so, or the display
// does not answer now.
asio::awaitable<bool> EkranKaybi(int hamDurum, std::string hataCiktisi);

// The failure for a dialog that could not be shown on the display.
temel::Hata EkranHatasi(const std::string& hataCiktisi);

}  // namespace ui::ic
