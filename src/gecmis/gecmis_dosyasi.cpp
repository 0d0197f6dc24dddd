#include "gecmis/gecmis_dosyasi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "anahtar/dosya.h"
#include "anahtar/yol_denetimi.h"

namespace gecmis {

temel::Belki<std::optional<std::string>> DosyaOku(int dizinFd, const std::string& dizin, std::string_view ad) {
  const std::string yol = anahtar::YolBirlestir(dizin, ad);
  anahtar::Tanimlayici fd(
      ::openat(dizinFd, std::string(ad).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.fd() < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return temel::Hatali(anahtar::SistemHatasi("open", yol, errno));
  }
  struct stat durum {};
  if (::fstat(fd.fd(), &durum) != 0) return temel::Hatali(anahtar::SistemHatasi("stat", yol, errno));
  if (!S_ISREG(durum.st_mode)) return temel::Hataf("{}: düzenli bir dosya değil", yol);
  // Ours only; reading changes nothing, so its bits stay as they are.
  DENE_V(anahtar::DosyaDenetle(fd.fd(), durum, yol, durum.st_mode & 07777));
  const off_t boyut = durum.st_size;
  const off_t bas = boyut > static_cast<off_t>(kOkumaSiniri) ? boyut - static_cast<off_t>(kOkumaSiniri) : 0;
  std::string icerik(static_cast<std::size_t>(boyut - bas), '\0');
  std::size_t okunan = 0;
  while (okunan < icerik.size()) {
    const ssize_t n = ::pread(fd.fd(), icerik.data() + okunan, icerik.size() - okunan, bas + static_cast<off_t>(okunan));
    if (n < 0) {
      if (errno == EINTR) continue;
      return temel::Hatali(anahtar::SistemHatasi("read", yol, errno));
    }
    if (n == 0) break;
    okunan += static_cast<std::size_t>(n);
  }
  icerik.resize(okunan);
  // A cut first line is no event of ours.
  if (bas > 0) icerik.erase(0, std::min(icerik.size(), icerik.find('\n') + 1));
  return std::optional<std::string>(std::move(icerik));
}

}  // namespace gecmis
