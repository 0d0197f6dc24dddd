// The lock directory and the single-instance lock: an exclusive flock on the
// whole lock file. The lock belongs to the open file, so it goes with the
// process however that ends; the file itself stays.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <fmt/format.h>

#include "ajan/tek_ornek.h"
#include "anahtar/dosya.h"

namespace ajan {

namespace {

constexpr mode_t kKilitDizinModu = 0700;
constexpr mode_t kKilitDosyaModu = 0600;

int kesintisiz(auto cagri) {
  int r;
  do r = cagri();
  while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

temel::Belki<TekOrnekKilidi> tekOrnekKilitle(const std::string& anahtarDizini) {
  const std::string dizin = kilitDizini(anahtarDizini);
  if (auto r = anahtar::DizinOlustur(dizin, kKilitDizinModu); !r) {
    return temel::Sarf(std::move(r).error(), "kilit dizini hazırlanamadı");
  }
  const std::string yol = anahtar::YolBirlestir(dizin, kKilitDosyasi);
  // Not truncated here: the holder's id must survive a second start's open.
  // Never through a symlink, and only a regular file of ours.
  auto dosya = std::make_shared<anahtar::Tanimlayici>(kesintisiz([&] {
    return ::open(yol.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, kKilitDosyaModu);
  }));
  if (dosya->fd() < 0) return temel::Sarf(anahtar::SistemHatasi("open", yol, errno), "kilit dosyası açılamadı");
  struct stat durum {};
  if (::fstat(dosya->fd(), &durum) != 0) {
    return temel::Sarf(anahtar::SistemHatasi("fstat", yol, errno), "kilit dosyası açılamadı");
  }
  if (!S_ISREG(durum.st_mode) || durum.st_uid != ::geteuid()) {
    return temel::Sarf(temel::Hata(yol + ": bu kullanıcının düz dosyası değil"), "kilit dosyası açılamadı");
  }

  if (kesintisiz([&] { return ::flock(dosya->fd(), LOCK_EX | LOCK_NB); }) != 0) {
    const int hataNo = errno;
    if (hataNo == EWOULDBLOCK) return TekOrnekKilidi{.mesgul = true, .birak = {}};
    return temel::Sarf(anahtar::SistemHatasi("flock", yol, hataNo), "kilit alınamadı");
  }

  // The id is a courtesy for people looking at the file; nothing reads it.
  if (::ftruncate(dosya->fd(), 0) == 0) (void)anahtar::HepsiniYaz(dosya->fd(), fmt::format("{}\n", ::getpid()));

  return TekOrnekKilidi{.mesgul = false, .birak = [dosya] {
                          if (dosya->fd() < 0) return;
                          ::flock(dosya->fd(), LOCK_UN);
                          dosya->Kapat();
                        }};
}

}  // namespace ajan
