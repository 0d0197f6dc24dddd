#include "anahtar/dosya.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "anahtar/silme.h"

namespace anahtar {

namespace {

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

temel::Belki<std::string> DosyaOku(const std::string& yol, const DosyaDenetimi& denetim) {
  Tanimlayici fd(TekrarDene([&] { return ::open(yol.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }));
  if (fd.fd() < 0) return temel::Hatali(SistemHatasi("open", yol, errno));
  struct stat durum {};
  if (::fstat(fd.fd(), &durum) != 0) return temel::Hatali(SistemHatasi("stat", yol, errno));
  if (!S_ISREG(durum.st_mode)) return temel::Hataf("{}: düzenli bir dosya değil", yol);
  if (durum.st_size > static_cast<off_t>(kDosyaSiniri)) {
    return temel::Hataf("{}: {} bayttan büyük", yol, kDosyaSiniri);
  }
  if (denetim) DENE_V(denetim(fd.fd(), durum));

  // One allocation of the final size: a key text is never left behind in a
  // block given up by a growing buffer. One byte more shows a file that grew.
  std::string icerik(kDosyaSiniri + 1, '\0');
  std::size_t okunan = 0;
  auto vazgec = [&](temel::Hata h) {
    Sil(icerik);
    return temel::Hatali(std::move(h));
  };
  while (okunan < icerik.size()) {
    const ssize_t n = ::read(fd.fd(), icerik.data() + okunan, icerik.size() - okunan);
    if (n < 0) {
      if (errno == EINTR) continue;
      return vazgec(SistemHatasi("read", yol, errno));
    }
    if (n == 0) break;
    okunan += static_cast<std::size_t>(n);
  }
  if (okunan > kDosyaSiniri) return vazgec(temel::Hata(fmt::format("{}: {} bayttan büyük", yol, kDosyaSiniri)));
  icerik.resize(okunan);
  return icerik;
}

Tanimlayici::~Tanimlayici() {
  if (fd_ >= 0) ::close(fd_);
}

Tanimlayici& Tanimlayici::operator=(Tanimlayici&& diger) noexcept {
  if (this != &diger) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = diger.fd_;
    diger.fd_ = -1;
  }
  return *this;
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

temel::Belki<Tanimlayici> GeciciOlustur(const std::string& yol, std::string_view uzanti, mode_t mod,
                                        std::string& ad) {
  ad = yol + std::string(uzanti) + ".XXXXXX";
  const std::string sablon = ad;
  // mkostemp opens with O_CREAT|O_EXCL, which never follows a symlink;
  // O_NOFOLLOW says so once more.
  Tanimlayici fd(::mkostemp(ad.data(), O_CLOEXEC | O_NOFOLLOW));
  if (fd.fd() < 0) {
    const int hataNo = errno;
    ad.clear();
    return temel::Hatali(SistemHatasi("open", sablon, hataNo));
  }
  // Exactly these bits, whatever the file-creation mask.
  if (::fchmod(fd.fd(), mod) != 0) {
    const int hataNo = errno;
    fd.Kapat();
    ::unlink(ad.c_str());
    return temel::Hatali(SistemHatasi("chmod", ad, hataNo));
  }
  return fd;
}

std::expected<void, YazmaHatasi> GeciciUzerindenYaz(const std::string& yol, std::string_view veri, mode_t mod,
                                                   std::string_view uzanti) {
  auto yazmaHatasi = [](temel::Hata h) { return std::unexpected(YazmaHatasi{YazmaAdimi::Yazma, std::move(h)}); };
  std::string gecici;
  auto acilan = GeciciOlustur(yol, uzanti, mod, gecici);
  if (!acilan) return yazmaHatasi(std::move(acilan).error());
  Tanimlayici fd = std::move(*acilan);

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
