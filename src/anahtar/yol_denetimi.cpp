#include "anahtar/yol_denetimi.h"

#include <unistd.h>

#include <cerrno>

#include "anahtar/dosya.h"

namespace anahtar {

temel::Belki<void> DizinDenetle(int fd, const std::string& yol, mode_t kaldirilacak) {
  struct stat durum {};
  if (::fstat(fd, &durum) != 0) return temel::Hatali(SistemHatasi("stat", yol, errno));
  if (durum.st_uid != ::geteuid()) return temel::Hataf("{}: başka bir kullanıcıya ait", yol);
  if ((durum.st_mode & kaldirilacak) != 0 && ::fchmod(fd, durum.st_mode & 07777 & ~kaldirilacak) != 0) {
    return temel::Hatali(SistemHatasi("chmod", yol, errno));
  }
  return {};
}

temel::Belki<void> DosyaDenetle(int fd, const struct stat& durum, const std::string& yol, mode_t mod) {
  if (durum.st_uid != ::geteuid()) return temel::Hataf("{}: başka bir kullanıcıya ait", yol);
  if ((durum.st_mode & 07777) != mod && ::fchmod(fd, mod) != 0) {
    return temel::Hatali(SistemHatasi("chmod", yol, errno));
  }
  return {};
}

}  // namespace anahtar
