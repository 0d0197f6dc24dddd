#include "komut/dosya_okuma.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace komut {

namespace {

class Fd {
 public:
  // Judges the file before it is opened: the path is first taken without
  // opening what it names (O_PATH: a device's open, which may act, never
  // runs), and only a regular file is then opened, through that very
  // descriptor, so the file read is the one judged.
  Fd(const std::string& yol, SonBag bag) {
    int yolFd;
    do yolFd = ::open(yol.c_str(), O_PATH | O_CLOEXEC | (bag == SonBag::Izlenmez ? O_NOFOLLOW : 0));
    while (yolFd < 0 && errno == EINTR);
    if (yolFd < 0) return;
    struct stat yargi {};
    if (::fstat(yolFd, &yargi) == 0 && S_ISREG(yargi.st_mode)) {
      const std::string kendi = "/proc/self/fd/" + std::to_string(yolFd);
      do fd_ = ::open(kendi.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      while (fd_ < 0 && errno == EINTR);
    }
    ::close(yolFd);
    struct stat st {};
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != yargi.st_dev ||
                     st.st_ino != yargi.st_ino)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int fd() const { return fd_; }

  // Bytes read into `tampon`, 0 at the end, negative on an error.
  ssize_t oku(char* tampon, std::size_t boyut) const {
    ssize_t n;
    do n = ::read(fd_, tampon, boyut);
    while (n < 0 && errno == EINTR);
    return n;
  }

 private:
  int fd_ = -1;
};

}  // namespace

std::optional<std::string> dosyaOku(const std::string& yol, std::size_t enCok, SonBag bag) {
  Fd fd(yol, bag);
  if (fd.fd() < 0) return std::nullopt;
  std::string icerik;
  char tampon[4096];
  while (true) {
    const ssize_t n = fd.oku(tampon, sizeof tampon);
    if (n < 0) return std::nullopt;
    if (n == 0) return icerik;
    if (static_cast<std::size_t>(n) > enCok - icerik.size()) return std::nullopt;
    icerik.append(tampon, static_cast<std::size_t>(n));
  }
}

bool satirSatirOku(const std::string& yol, std::size_t enUzun, std::size_t toplamEnCok,
                   const std::function<bool(std::string_view)>& satir) {
  Fd fd(yol, SonBag::Izlenir);
  if (fd.fd() < 0) return false;
  std::string birikim;
  char tampon[4096];
  std::size_t kalan = toplamEnCok;
  while (true) {
    // At the cap: the line being gathered may go on beyond it, so it is dropped.
    if (kalan == 0) return true;
    const ssize_t n = fd.oku(tampon, std::min(sizeof tampon, kalan));
    if (n < 0) return true;
    kalan -= static_cast<std::size_t>(n);
    if (n == 0) {
      if (!birikim.empty()) satir(birikim);
      return true;
    }
    std::string_view parca(tampon, static_cast<std::size_t>(n));
    while (!parca.empty()) {
      const auto lf = parca.find('\n');
      if (lf == std::string_view::npos) {
        birikim.append(parca);
        if (birikim.size() > enUzun) return true;
        break;
      }
      birikim.append(parca.substr(0, lf));
      parca.remove_prefix(lf + 1);
      if (birikim.size() > enUzun) return true;
      if (!satir(birikim)) return true;
      birikim.clear();
    }
  }
}

}  // namespace komut
