#include "komut/dosya_okuma.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace komut {

namespace {

class Fd {
 public:
  explicit Fd(const std::string& yol) {
    do fd_ = ::open(yol.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd_ < 0 && errno == EINTR);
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

std::optional<std::string> dosyaOku(const std::string& yol) {
  Fd fd(yol);
  if (fd.fd() < 0) return std::nullopt;
  std::string icerik;
  char tampon[4096];
  while (true) {
    const ssize_t n = fd.oku(tampon, sizeof tampon);
    if (n < 0) return std::nullopt;
    if (n == 0) return icerik;
    icerik.append(tampon, static_cast<std::size_t>(n));
  }
}

bool satirSatirOku(const std::string& yol, std::size_t enUzun, const std::function<bool(std::string_view)>& satir) {
  Fd fd(yol);
  if (fd.fd() < 0) return false;
  std::string birikim;
  char tampon[4096];
  while (true) {
    const ssize_t n = fd.oku(tampon, sizeof tampon);
    if (n < 0) return true;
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
