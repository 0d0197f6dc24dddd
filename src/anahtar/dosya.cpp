#include "anahtar/dosya.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

namespace anahtar {

namespace {

constexpr mode_t kGizliDosyaModu = 0600;
constexpr std::string_view kGeciciUzanti = ".tmp";

int TekrarDene(auto cagri) {
  int r;
  do r = cagri();
  while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

std::string SistemMetni(int hataNo) {
  char tampon[256];
  return ::strerror_r(hataNo, tampon, sizeof tampon);  // the GNU form returns the text
}

temel::Hata SistemHatasi(std::string_view islem, std::string_view yol, int hataNo) {
  std::string metin = fmt::format("{} {}: {}", islem, yol, SistemMetni(hataNo));
  if (hataNo == ENOENT) return temel::Hata::Sarili(std::move(metin), temel::Hata(ErrDosyaYok));
  return temel::Hata(std::move(metin));
}

std::string YolBirlestir(std::string_view bas, std::string_view son) {
  std::string birlesik(bas);
  if (!birlesik.empty() && !son.empty()) birlesik.push_back('/');
  birlesik.append(son);
  if (birlesik.empty()) return {};
  std::string temiz = std::filesystem::path(birlesik).lexically_normal().string();
  while (temiz.size() > 1 && temiz.back() == '/') temiz.pop_back();
  return temiz;
}

temel::Belki<void> DizinOlustur(const std::string& yol, mode_t mod) {
  struct stat st {};
  if (::stat(yol.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return temel::Hatali(SistemHatasi("mkdir", yol, ENOTDIR));
  }
  // Parents first; a trailing slash or a lone root has nothing above it to make.
  std::string ust = yol;
  while (ust.size() > 1 && ust.back() == '/') ust.pop_back();
  const auto kesme = ust.find_last_of('/');
  if (kesme != std::string::npos && kesme > 0) {
    DENE_V(DizinOlustur(ust.substr(0, kesme), mod));
  }
  if (::mkdir(yol.c_str(), mod) != 0) {
    const int hataNo = errno;
    // Someone else may have made it meanwhile.
    if (::lstat(yol.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return temel::Hatali(SistemHatasi("mkdir", yol, hataNo));
  }
  return {};
}

temel::Belki<std::string> DosyaOku(const std::string& yol) {
  Tanimlayici fd(TekrarDene([&] { return ::open(yol.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (fd.fd() < 0) return temel::Hatali(SistemHatasi("open", yol, errno));
  std::string icerik;
  char tampon[4096];
  for (;;) {
    const ssize_t n = ::read(fd.fd(), tampon, sizeof tampon);
    if (n < 0) {
      if (errno == EINTR) continue;
      return temel::Hatali(SistemHatasi("read", yol, errno));
    }
    if (n == 0) break;
    icerik.append(tampon, static_cast<std::size_t>(n));
  }
  return icerik;
}

Tanimlayici::~Tanimlayici() {
  if (fd_ >= 0) ::close(fd_);
}

int Tanimlayici::Kapat() {
  const int r = ::close(fd_);
  fd_ = -1;
  return r < 0 ? errno : 0;
}

int HepsiniYaz(int fd, std::string_view veri) {
  while (!veri.empty()) {
    const ssize_t n = ::write(fd, veri.data(), veri.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    veri.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::expected<void, YazmaHatasi> GeciciUzerindenYaz(const std::string& yol, std::string_view veri, mode_t mod,
                                                   std::string_view uzanti) {
  const std::string gecici = yol + std::string(uzanti);
  auto yazmaHatasi = [](temel::Hata h) { return std::unexpected(YazmaHatasi{YazmaAdimi::Yazma, std::move(h)}); };

  Tanimlayici fd(TekrarDene([&] { return ::open(gecici.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mod); }));
  if (fd.fd() < 0) return yazmaHatasi(SistemHatasi("open", gecici, errno));
  // A temporary left over from before keeps its own bits when truncated; the
  // new file must get ours (a key must never become readable by others).
  if (::fchmod(fd.fd(), mod) != 0) {
    const int e = errno;
    fd.Kapat();
    ::unlink(gecici.c_str());
    return yazmaHatasi(SistemHatasi("chmod", gecici, e));
  }

  auto vazgec = [&](std::string_view islem, int hataNo) {
    fd.Kapat();
    ::unlink(gecici.c_str());
    return yazmaHatasi(SistemHatasi(islem, gecici, hataNo));
  };
  if (int e = HepsiniYaz(fd.fd(), veri)) return vazgec("write", e);
  // On disk before the rename, so a crash cannot put an empty file in place.
  if (::fsync(fd.fd()) != 0) return vazgec("sync", errno);
  if (int e = fd.Kapat()) {
    ::unlink(gecici.c_str());
    return yazmaHatasi(SistemHatasi("close", gecici, e));
  }

  if (::rename(gecici.c_str(), yol.c_str()) != 0) {
    const int hataNo = errno;
    ::unlink(gecici.c_str());
    return std::unexpected(YazmaHatasi{
        YazmaAdimi::Tasima, temel::Hata(fmt::format("rename {} {}: {}", gecici, yol, SistemMetni(hataNo)))});
  }
  return {};
}

temel::Belki<void> yaz(const std::string& yol, std::string_view veri) {
  auto sonuc = GeciciUzerindenYaz(yol, veri, kGizliDosyaModu, kGeciciUzanti);
  if (sonuc) return {};
  const bool tasima = sonuc.error().adim == YazmaAdimi::Tasima;
  return temel::Sarf(std::move(sonuc.error().hata), tasima ? "anahtar: taşınamadı" : "anahtar: yazılamadı");
}

}  // namespace anahtar
