// Copying the running executable into the user's home. The copy goes to a
// temporary beside the target and is renamed over it, so the target is
// always either the old file or a complete new one, and an agent running from
// the target keeps its (now unlinked) file.
#include <fcntl.h>
#include <sys/stat.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ajan/kurulum.h"
#include "anahtar/dizin.h"
#include "anahtar/dosya.h"

namespace ajan {

namespace {

constexpr mode_t kCalistirilabilirModu = 0755;
constexpr mode_t kDizinModu = 0755;
constexpr std::string_view kGeciciUzanti = ".yeni";
constexpr std::string_view kCalisanDosya = "/proc/self/exe";
// Linux marks the link of a replaced or removed executable so.
constexpr std::string_view kSilindiEki = " (deleted)";
constexpr std::size_t kKopyaTamponu = 64 * 1024;

std::string mutlakYol(const std::string& yol) {
  if (yol.starts_with('/')) return anahtar::YolBirlestir(yol, "");
  std::vector<char> tampon(PATH_MAX);
  const char* cd = ::getcwd(tampon.data(), tampon.size());
  return anahtar::YolBirlestir(cd == nullptr ? "/" : cd, yol);
}

std::string ustDizin(const std::string& yol) {
  const auto kesme = yol.find_last_of('/');
  if (kesme == std::string::npos) return ".";
  if (kesme == 0) return "/";
  return yol.substr(0, kesme);
}

// Copies everything from one descriptor to another and forces it to disk.
temel::Belki<void> akit(int kaynak, const std::string& kaynakYolu, int hedef, const std::string& hedefYolu) {
  std::vector<char> tampon(kKopyaTamponu);
  for (;;) {
    const ssize_t n = ::read(kaynak, tampon.data(), tampon.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return temel::Hatali(anahtar::SistemHatasi("read", kaynakYolu, errno));
    }
    if (n == 0) break;
    if (int e = anahtar::HepsiniYaz(hedef, std::string_view(tampon.data(), static_cast<std::size_t>(n)))) {
      return temel::Hatali(anahtar::SistemHatasi("write", hedefYolu, e));
    }
  }
  // On disk before the rename, so a crash cannot leave a truncated program in place.
  if (::fsync(hedef) != 0) return temel::Hatali(anahtar::SistemHatasi("sync", hedefYolu, errno));
  return {};
}

}  // namespace

temel::Belki<std::string> calisanDosyaYolu() {
  std::vector<char> tampon(PATH_MAX);
  const ssize_t n = ::readlink(std::string(kCalisanDosya).c_str(), tampon.data(), tampon.size());
  if (n < 0) return temel::Hatali(anahtar::SistemHatasi("readlink", kCalisanDosya, errno));
  std::string yol(tampon.data(), static_cast<std::size_t>(n));
  if (yol.ends_with(kSilindiEki)) yol.resize(yol.size() - kSilindiEki.size());
  return yol;
}

temel::Belki<void> kendiniKopyala(const std::string& hedef) {
  auto calisan = calisanDosyaYolu();
  if (!calisan) return temel::Sarf(std::move(calisan).error(), "çalışan dosya bulunamadı");
  const std::string kaynakYolu = mutlakYol(*calisan);
  const std::string hedefYolu = mutlakYol(hedef);
  if (kaynakYolu == hedefYolu) return {};  // already running from the installed place

  if (auto r = anahtar::DizinOlustur(ustDizin(hedefYolu), kDizinModu); !r) {
    return temel::Sarf(std::move(r).error(), "hedef dizin oluşturulamadı");
  }

  // The bytes of the program that runs, even if its file was replaced meanwhile.
  anahtar::Tanimlayici kaynak(::open(std::string(kCalisanDosya).c_str(), O_RDONLY | O_CLOEXEC));
  if (kaynak.fd() < 0) return temel::Sarf(anahtar::SistemHatasi("open", kCalisanDosya, errno), "kaynak açılamadı");

  const std::string gecici = hedefYolu + std::string(kGeciciUzanti);
  anahtar::Tanimlayici yeni(
      ::open(gecici.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kCalistirilabilirModu));
  if (yeni.fd() < 0) return temel::Sarf(anahtar::SistemHatasi("open", gecici, errno), "hedef oluşturulamadı");
  // A temporary left over from before keeps its own bits when truncated; the
  // installed program must be executable.
  if (::fchmod(yeni.fd(), kCalistirilabilirModu) != 0) {
    const int e = errno;
    yeni.Kapat();
    ::unlink(gecici.c_str());
    return temel::Sarf(anahtar::SistemHatasi("chmod", gecici, e), "hedef oluşturulamadı");
  }

  if (auto r = akit(kaynak.fd(), std::string(kCalisanDosya), yeni.fd(), gecici); !r) {
    yeni.Kapat();
    ::unlink(gecici.c_str());
    return temel::Sarf(std::move(r).error(), "kopyalanamadı");
  }
  if (int e = yeni.Kapat()) {
    ::unlink(gecici.c_str());
    return temel::Sarf(anahtar::SistemHatasi("close", gecici, e), "kapatılamadı");
  }
  if (::rename(gecici.c_str(), hedefYolu.c_str()) != 0) {
    const int e = errno;
    ::unlink(gecici.c_str());
    return temel::Sarf(temel::Hata(fmt::format("rename {} {}: {}", gecici, hedefYolu, anahtar::SistemMetni(e))),
                       "taşınamadı");
  }
  return {};
}

temel::Belki<std::string> kurKopyala() {
  const std::string ev = DENE(anahtar::EvDizini());
  const std::string hedef = anahtar::YolBirlestir(ev, ".local/bin/uzak-destek");
  DENE_V(kendiniKopyala(hedef));
  return hedef;
}

}  // namespace ajan
