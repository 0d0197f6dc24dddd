// Stopping the running agent before its files go. The agent holds an
// exclusive flock on its lock file; /proc/locks names the holder's process
// by the file's device and inode, which no other user can forge (the id
// written into the file is only a courtesy). The holder is opened as a
// pidfd, so the signal cannot reach another process that took its number,
// and its end is waited for on the pidfd, within a bound.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
// glibc 2.36 declares these without C linkage for C++ (fixed in 2.37).
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <fmt/format.h>

#include "ajan/calisan_surum.h"
#include "ajan/kurulum_kaldir.h"
#include "ajan/tek_ornek.h"
#include "anahtar/dosya.h"

namespace ajan {

namespace {

// The agent ends within a second of SIGTERM; a second signal follows once
// in case the first was lost (a signal sent while it starts up is absorbed).
constexpr int kBitisBeklemesiMs = 5000;
constexpr int kSinyalSayisi = 2;

bool bizimSurec(pid_t pid) {
  struct stat d {};
  return ::stat(fmt::format("/proc/{}", pid).c_str(), &d) == 0 && d.st_uid == ::geteuid();
}

bool kilitle(int fd) {
  int r;
  do r = ::flock(fd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  return r == 0;
}

}  // namespace

temel::Belki<anahtar::Tanimlayici> calisaniDurdur(const std::string& anahtarDizini,
                                                  const std::function<void(pid_t)>& bildir) {
  const std::string yol = anahtar::YolBirlestir(kilitDizini(anahtarDizini), kKilitDosyasi);
  anahtar::Tanimlayici kilit(::open(yol.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (kilit.fd() < 0) {
    // No lock file (or none we could use): no agent of ours runs from it.
    return anahtar::Tanimlayici(-1);
  }
  struct stat durum {};
  if (::fstat(kilit.fd(), &durum) != 0 || !S_ISREG(durum.st_mode) || durum.st_uid != ::geteuid()) {
    return anahtar::Tanimlayici(-1);
  }
  if (kilitle(kilit.fd())) return kilit;
  if (errno != EWOULDBLOCK) return temel::Hatali(anahtar::SistemHatasi("flock", yol, errno));

  const auto pid = kilitSahibi(durum.st_dev, durum.st_ino);
  if (!pid || !bizimSurec(*pid)) return temel::Hataf("{}: kilidi tutan süreç bulunamadı", yol);
  anahtar::Tanimlayici surec(::pidfd_open(*pid, 0));
  if (surec.fd() < 0) return temel::Hatali(anahtar::SistemHatasi("pidfd_open", fmt::format("{}", *pid), errno));
  // Looked at again with the process pinned: still the holder, not a newcomer with its number.
  if (kilitSahibi(durum.st_dev, durum.st_ino) != pid) return temel::Hataf("{}: kilidi tutan süreç değişti", yol);

  bildir(*pid);
  for (int i = 0; i < kSinyalSayisi; ++i) {
    if (::pidfd_send_signal(surec.fd(), SIGTERM, nullptr, 0) != 0 && errno != ESRCH) {
      return temel::Hatali(anahtar::SistemHatasi("kill", fmt::format("{}", *pid), errno));
    }
    struct pollfd p {surec.fd(), POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, kBitisBeklemesiMs);
    while (r < 0 && errno == EINTR);
    if (r > 0) break;
  }
  if (kilitle(kilit.fd())) return kilit;
  return temel::Hataf("çalışan istemci (süreç {}) durmadı", *pid);
}

}  // namespace ajan
