#include "ajan/kurulum_terminal.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace ajan {

namespace {

constexpr std::array kSinyaller = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Read by the signal handlers, so plain static storage; one prompt at a time.
int gFd = -1;
struct termios gEski {};
struct termios gGizli {};
std::array<struct sigaction, kSinyaller.size()> gEskiEylemler{};
std::array<bool, kSinyaller.size()> gKuruldu{};
struct sigaction gEskiDevam {};
bool gDevamKuruldu = false;

void TerminaliGeriVer() { ::tcsetattr(gFd, TCSANOW, &gEski); }

// After Ctrl-Z and fg the shell hands the terminal back with its own
// settings, echo on: switch it off again before anything more is typed.
void DevamEdildi(int) {
  const int eskiErrno = errno;
  ::tcsetattr(gFd, TCSANOW, &gGizli);
  errno = eskiErrno;
}

// Restores the terminal, puts back what the signal did before and raises it
// again, so the process ends (or goes on) exactly as it would have.
void SinyalGeldi(int sinyal) {
  const int eskiErrno = errno;
  TerminaliGeriVer();
  for (std::size_t i = 0; i < kSinyaller.size(); ++i) {
    if (kSinyaller[i] == sinyal && gKuruldu[i]) {
      ::sigaction(sinyal, &gEskiEylemler[i], nullptr);
      gKuruldu[i] = false;
    }
  }
  ::raise(sinyal);
  errno = eskiErrno;
}

}  // namespace

GizliGiris::GizliGiris(int fd) {
  struct termios eski {};
  if (::isatty(fd) == 0 || ::tcgetattr(fd, &eski) != 0) return;
  gFd = fd;
  gEski = eski;
  sahip_ = true;

  for (std::size_t i = 0; i < kSinyaller.size(); ++i) {
    struct sigaction onceki {};
    if (::sigaction(kSinyaller[i], nullptr, &onceki) != 0) continue;
    if (onceki.sa_handler == SIG_IGN) continue;  // an ignored signal cannot end us
    struct sigaction yeni {};
    yeni.sa_handler = SinyalGeldi;
    sigemptyset(&yeni.sa_mask);
    for (int s : kSinyaller) sigaddset(&yeni.sa_mask, s);
    sigaddset(&yeni.sa_mask, SIGCONT);
    gEskiEylemler[i] = onceki;
    gKuruldu[i] = ::sigaction(kSinyaller[i], &yeni, nullptr) == 0;
  }

  struct termios gizli = eski;
  gizli.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  gizli.c_lflag |= ECHONL;
  gGizli = gizli;

  // No SA_RESTART: the waiting read ends with EINTR and is started again,
  // so the handler has run before it, even where signals are delivered only
  // when a call returns (as under ThreadSanitizer).
  struct sigaction devam {};
  devam.sa_handler = DevamEdildi;
  devam.sa_flags = 0;
  sigemptyset(&devam.sa_mask);
  for (int s : kSinyaller) sigaddset(&devam.sa_mask, s);
  gDevamKuruldu = ::sigaction(SIGCONT, &devam, &gEskiDevam) == 0;

  etkin_ = ::tcsetattr(fd, TCSANOW, &gizli) == 0;
}

GizliGiris::~GizliGiris() {
  if (!sahip_) return;
  // SIGCONT first, so that no late one hides the echo again.
  if (gDevamKuruldu) ::sigaction(SIGCONT, &gEskiDevam, nullptr);
  gDevamKuruldu = false;
  TerminaliGeriVer();
  for (std::size_t i = 0; i < kSinyaller.size(); ++i) {
    if (gKuruldu[i]) ::sigaction(kSinyaller[i], &gEskiEylemler[i], nullptr);
    gKuruldu[i] = false;
  }
  gFd = -1;
}

}  // namespace ajan
