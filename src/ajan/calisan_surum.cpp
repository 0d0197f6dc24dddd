#include "ajan/calisan_surum.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "ajan/derleme_sabitleri.h"
#include "ajan/kurulum.h"
#include "ajan/tek_ornek.h"
#include "anahtar/bosluk.h"
#include "anahtar/dosya.h"

namespace ajan {

namespace {

constexpr mode_t kDosyaModu = 0600;
constexpr std::string_view kGeciciUzanti = ".tmp";
// Named in the last line of the mismatch text when the system cannot tell our path.
constexpr std::string_view kVarsayilanDosya = "uzak-destek";

std::string dosyaYolu(const std::string& anahtarDizini) {
  return anahtar::YolBirlestir(kilitDizini(anahtarDizini), kCalisanSurumDosyasi);
}

std::string buDosya() {
  auto yol = calisanDosyaYolu();
  return yol ? std::move(*yol) : std::string();
}

// A file of the lock directory as read: its content and its fstat.
struct OkunanDosya {
  std::string icerik;
  struct stat durum {};
};

// The whole of a small regular file of this user, never through a symlink,
// with the fstat of the very file read.
std::optional<OkunanDosya> kendiDosyamiz(const std::string& yol) {
  anahtar::Tanimlayici fd(::open(yol.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.fd() < 0) return std::nullopt;
  OkunanDosya d;
  if (::fstat(fd.fd(), &d.durum) != 0 || !S_ISREG(d.durum.st_mode) || d.durum.st_uid != ::geteuid() ||
      d.durum.st_size > static_cast<off_t>(anahtar::kDosyaSiniri)) {
    return std::nullopt;
  }
  char tampon[anahtar::kDosyaSiniri + 1];
  for (;;) {
    const ssize_t n = ::read(fd.fd(), tampon, sizeof tampon);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    d.icerik.append(tampon, static_cast<std::size_t>(n));
    if (d.icerik.size() > anahtar::kDosyaSiniri) return std::nullopt;
  }
  return d;
}

bool zamanOnce(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool kabukIcinSade(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("/._-+,:@%=").find(c) != std::string_view::npos;
}

}  // namespace

std::optional<pid_t> kilitSahibi(dev_t dev, ino_t ino) {
  anahtar::Tanimlayici fd(::open("/proc/locks", O_RDONLY | O_CLOEXEC));
  if (fd.fd() < 0) return std::nullopt;
  std::string metin;
  char tampon[16384];
  // Bounded: a machine with a million locks is not ours to read through.
  while (metin.size() < (std::size_t{4} << 20)) {
    const ssize_t n = ::read(fd.fd(), tampon, sizeof tampon);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    metin.append(tampon, static_cast<std::size_t>(n));
  }
  const std::string aranan = fmt::format(" {:02x}:{:02x}:{} ", major(dev), minor(dev), ino);
  std::size_t bas = 0;
  while (bas < metin.size()) {
    auto son = metin.find('\n', bas);
    if (son == std::string::npos) son = metin.size();
    const std::string_view satir(metin.data() + bas, son - bas);
    bas = son + 1;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; waiters carry "->".
    if (satir.find(" FLOCK ") == std::string_view::npos || satir.find("->") != std::string_view::npos) continue;
    const auto yer = satir.find(aranan);
    if (yer == std::string_view::npos) continue;
    const auto pidBas = satir.rfind(' ', yer - 1);
    if (pidBas == std::string_view::npos) continue;
    pid_t pid = 0;
    const auto pidMetni = satir.substr(pidBas + 1, yer - pidBas - 1);
    auto [p, ec] = std::from_chars(pidMetni.data(), pidMetni.data() + pidMetni.size(), pid);
    if (ec == std::errc() && p == pidMetni.data() + pidMetni.size() && pid > 0) return pid;
  }
  return std::nullopt;
}


std::string calisanSurumIcerigi(std::string_view surum, std::string_view yol) {
  std::string icerik(surum);
  icerik += '\n';
  icerik += yol;
  icerik += '\n';
  return icerik;
}

void calisanSurumYaz(const std::string& anahtarDizini) {
  (void)anahtar::GeciciUzerindenYaz(dosyaYolu(anahtarDizini), calisanSurumIcerigi(kSurum, buDosya()), kDosyaModu,
                                    kGeciciUzanti);
}

CalisanSurum calisanSurumCoz(std::string_view icerik) {
  while (!icerik.empty() && icerik.back() == '\n') icerik.remove_suffix(1);
  const auto satirSonu = icerik.find('\n');
  CalisanSurum c;
  c.surum = anahtar::BoslukKirp(icerik.substr(0, satirSonu));
  if (satirSonu != std::string_view::npos) c.yol = anahtar::BoslukKirp(icerik.substr(satirSonu + 1));
  return c;
}

CalisanSurum calisanSurumOku(const std::string& anahtarDizini) {
  auto dosya = kendiDosyamiz(dosyaYolu(anahtarDizini));
  if (!dosya) return {};
  return calisanSurumCoz(dosya->icerik);
}

std::optional<CalisanSurum> kilitSahibininSurumu(const std::string& anahtarDizini) {
  const std::string dizin = kilitDizini(anahtarDizini);
  auto kilit = kendiDosyamiz(anahtar::YolBirlestir(dizin, kKilitDosyasi));
  auto surum = kendiDosyamiz(anahtar::YolBirlestir(dizin, kCalisanSurumDosyasi));
  if (!kilit || !surum) return std::nullopt;
  const auto sahip = kilitSahibi(kilit->durum.st_dev, kilit->durum.st_ino);
  // The holder writes its id into the lock file right after taking the lock,
  // and its version after that: until both are there, nothing is known.
  if (!sahip || kilit->icerik != std::to_string(*sahip) + "\n") return std::nullopt;
  if (zamanOnce(surum->durum.st_mtim, kilit->durum.st_mtim)) return std::nullopt;
  return calisanSurumCoz(surum->icerik);
}

std::string kabukKelimesi(std::string_view yol) {
  if (!yol.empty() && std::all_of(yol.begin(), yol.end(), kabukIcinSade)) return std::string(yol);
  std::string alintili = "'";
  for (char c : yol) {
    if (c == '\'') {
      alintili += "'\\''";
    } else {
      alintili += c;
    }
  }
  return alintili + "'";
}

std::string uyusmazlikMetni(const CalisanSurum& calisan, std::string_view buSurum, std::string_view buDosya) {
  if (calisan.surum.empty() || calisan.surum == buSurum) return {};
  std::string metin = "Tervan uzak destek zaten çalışıyor — ama BAŞKA BİR SÜRÜM.\n\nÇalışan sürüm: ";
  metin += calisan.surum;
  metin += "\nŞimdi açtığınız sürüm: ";
  metin += buSurum;
  metin += "\n";
  if (!calisan.yol.empty()) {
    metin += "Çalışan dosya: ";
    metin += calisan.yol;
    metin += "\n";
  }
  metin +=
      "\nBilgisayarınıza kurulmuş eski kopya oturum açılışında kendiliğinden başlıyor ve yeni sürüm onun yerine "
      "geçemiyor.\n\nGüncellemek için yeni dosyayı bir kez şu şekilde çalıştırın:\n";
  // The command the user types, so the path is quoted as a shell needs it.
  metin += buDosya.empty() ? std::string(kVarsayilanDosya) : kabukKelimesi(buDosya);
  metin += " --kur";
  return metin;
}

std::string surumUyusmazligiMetni(const std::string& anahtarDizini) {
  auto calisan = kilitSahibininSurumu(anahtarDizini);
  if (!calisan) return {};
  return uyusmazlikMetni(*calisan, kSurum, buDosya());
}

}  // namespace ajan
