// Judging and removing one installed file without a race: the directory is
// opened once, the file is looked at in it without following a symlink
// (fstatat with AT_SYMLINK_NOFOLLOW), opened the same way and checked to be
// the file looked at, its content judged, and finally its name removed
// relative to the opened directory (unlinkat) after one more look that it
// still names the judged file. A directory that another user owns or may
// write to is not trusted at all: its names could change under us.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fmt/format.h>

#include "ajan/kurulum.h"
#include "ajan/kurulum_kaldir.h"

namespace ajan {

namespace {

// The most of a desktop entry or icon that is read to judge it.
constexpr off_t kKucukDosyaSiniri = 1 << 20;
constexpr std::size_t kOkumaParcasi = 1 << 20;
constexpr std::string_view kElfImi = "\x7f" "ELF";
constexpr std::string_view kSvgImi = "id=\"tervan-uzak-simgesi\"";

std::string ustDizini(const std::string& yol) {
  const auto kesme = yol.find_last_of('/');
  if (kesme == std::string::npos) return ".";
  return kesme == 0 ? "/" : yol.substr(0, kesme);
}

std::string adi(const std::string& yol) {
  const auto kesme = yol.find_last_of('/');
  return kesme == std::string::npos ? yol : yol.substr(kesme + 1);
}

Yargi red(std::string neden) {
  Yargi y;
  y.sonuc = Yargi::Reddedildi;
  y.neden = std::move(neden);
  return y;
}

// Reads up to `sinir` bytes from the start; false on a read error.
bool oku(int fd, std::string& icerik, std::size_t sinir) {
  icerik.clear();
  std::vector<char> tampon(std::min(sinir, kOkumaParcasi));
  while (icerik.size() < sinir) {
    const ssize_t n = ::read(fd, tampon.data(), std::min(tampon.size(), sinir - icerik.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    icerik.append(tampon.data(), static_cast<std::size_t>(n));
  }
  return true;
}

// Whether the file holds `im` anywhere, read a piece at a time.
bool imiVar(int fd, std::string_view im) {
  std::string pencere;
  std::vector<char> tampon(kOkumaParcasi);
  for (;;) {
    const ssize_t n = ::read(fd, tampon.data(), tampon.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pencere.append(tampon.data(), static_cast<std::size_t>(n));
    if (pencere.find(im) != std::string::npos) return true;
    // Keep the tail, where the mark may begin.
    pencere.erase(0, pencere.size() - std::min(pencere.size(), im.size() - 1));
  }
}

bool icerikBizim(int fd, const struct stat& durum, DosyaTuru tur, std::string_view exec) {
  std::string icerik;
  switch (tur) {
    case DosyaTuru::Veri:
      return true;
    case DosyaTuru::Kopya:
      return oku(fd, icerik, kElfImi.size()) && icerik == kElfImi && imiVar(fd, kKopyaImi);
    case DosyaTuru::Kayit:
      if (durum.st_size > kKucukDosyaSiniri || !oku(fd, icerik, kKucukDosyaSiniri)) return false;
      return icerik.starts_with("[Desktop Entry]\n") &&
             icerik.find(fmt::format("\nExec={}\n", exec)) != std::string::npos;
    case DosyaTuru::SimgeSvg:
      if (durum.st_size > kKucukDosyaSiniri || !oku(fd, icerik, kKucukDosyaSiniri)) return false;
      return icerik.starts_with("<?xml") && icerik.find(kSvgImi) != std::string::npos;
    case DosyaTuru::SimgePng:
      if (durum.st_size > kKucukDosyaSiniri || !oku(fd, icerik, kKucukDosyaSiniri)) return false;
      return icerik == simgePng();
  }
  return false;
}

}  // namespace

Yargi dosyaYargila(const std::string& yol, DosyaTuru tur, std::string_view exec) {
  const std::string dizinYolu = ustDizini(yol);
  anahtar::Tanimlayici dizin(::open(dizinYolu.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dizin.fd() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return red(fmt::format("dizin açılamadı: {}", anahtar::SistemMetni(errno)));
  }
  struct stat d {};
  if (::fstat(dizin.fd(), &d) != 0) return red(fmt::format("dizin: {}", anahtar::SistemMetni(errno)));
  if (d.st_uid != ::geteuid()) return red("dizini başka bir kullanıcının");
  // The user's own group may write (a umask of 002 with a group per user).
  if ((d.st_mode & S_IWOTH) != 0 || ((d.st_mode & S_IWGRP) != 0 && d.st_gid != ::getegid())) {
    return red("dizinine başkaları da yazabilir");
  }

  const std::string ad = adi(yol);
  struct stat f {};
  if (::fstatat(dizin.fd(), ad.c_str(), &f, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return red(anahtar::SistemMetni(errno));
  }
  if (S_ISLNK(f.st_mode)) return red("sembolik bağ");
  if (!S_ISREG(f.st_mode)) return red("düzenli bir dosya değil");
  if (f.st_uid != ::geteuid()) return red("başka bir kullanıcının dosyası");

  anahtar::Tanimlayici dosya(::openat(dizin.fd(), ad.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat a {};
  if (dosya.fd() < 0 || ::fstat(dosya.fd(), &a) != 0 || a.st_dev != f.st_dev || a.st_ino != f.st_ino) {
    return red("bakılırken değişti");
  }
  if (!icerikBizim(dosya.fd(), a, tur, exec)) return red("bu programın yazdığı dosya değil");

  Yargi y;
  y.sonuc = Yargi::Bizim;
  y.dosya.yol = yol;
  y.dosya.ad = ad;
  y.dosya.dizin = std::move(dizin);
  y.dosya.aygit = a.st_dev;
  y.dosya.dugum = a.st_ino;
  return y;
}

temel::Belki<void> dosyaKaldir(const KaldirilacakDosya& dosya) {
  struct stat f {};
  if (::fstatat(dosya.dizin.fd(), dosya.ad.c_str(), &f, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};  // gone meanwhile: nothing left to do
    return temel::Hatali(anahtar::SistemHatasi("stat", dosya.yol, errno));
  }
  if (f.st_dev != dosya.aygit || f.st_ino != dosya.dugum) return temel::Hataf("{}: bakıldıktan sonra değişti", dosya.yol);
  if (::unlinkat(dosya.dizin.fd(), dosya.ad.c_str(), 0) != 0 && errno != ENOENT) {
    return temel::Hatali(anahtar::SistemHatasi("remove", dosya.yol, errno));
  }
  return {};
}

void bosDiziniKaldir(const std::string& yol) {
  anahtar::Tanimlayici ust(::open(ustDizini(yol).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (ust.fd() < 0) return;
  const std::string ad = adi(yol);
  struct stat d {};
  if (::fstatat(ust.fd(), ad.c_str(), &d, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISDIR(d.st_mode) || d.st_uid != ::geteuid()) return;
  (void)::unlinkat(ust.fd(), ad.c_str(), AT_REMOVEDIR);  // fails while anything is left in it
}

}  // namespace ajan
