#include "ajan/kurulum_terminal.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace ajan {

namespace {

constexpr std::array kSinyaller = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Read by the signal handler, so plain static storage; one prompt at a time.
int gFd = -1;
struct termios gEski {};
std::array<struct sigaction, kSinyaller.size()> gEskiEylemler{};
std::array<bool, kSinyaller.size()> gKuruldu{};

void TerminaliGeriVer() { ::tcsetattr(gFd, TCSANOW, &gEski); }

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
    gEskiEylemler[i] = onceki;
    gKuruldu[i] = ::sigaction(kSinyaller[i], &yeni, nullptr) == 0;
  }

  struct termios gizli = eski;
  gizli.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  gizli.c_lflag |= ECHONL;
  etkin_ = ::tcsetattr(fd, TCSANOW, &gizli) == 0;
}

GizliGiris::~GizliGiris() {
  if (!sahip_) return;
  TerminaliGeriVer();
  for (std::size_t i = 0; i < kSinyaller.size(); ++i) {
    if (gKuruldu[i]) ::sigaction(kSinyaller[i], &gEskiEylemler[i], nullptr);
    gKuruldu[i] = false;
  }
  gFd = -1;
}

}  // namespace ajan
