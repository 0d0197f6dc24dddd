#include "gecmis/kaydedici.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "anahtar/dosya.h"
#include "anahtar/yol_denetimi.h"
#include "gecmis/gecmis_yolu.h"
#include "gecmis/olay_satiri.h"

namespace gecmis {

namespace {

constexpr mode_t kDizinModu = 0700;
constexpr mode_t kDosyaModu = 0600;
constexpr mode_t kBaskalarininBitleri = 0077;

// The error of an open that failed; a symbolic link, which O_NOFOLLOW
// refuses (ELOOP, or ENOTDIR for a directory), is named as such.
temel::Hata acmaHatasi(const std::string& yol, int hataNo) {
  struct stat durum {};
  if ((hataNo == ELOOP || hataNo == ENOTDIR) && ::lstat(yol.c_str(), &durum) == 0 && S_ISLNK(durum.st_mode)) {
    return temel::Hata(yol + ": sembolik bağ, izlenmez");
  }
  return anahtar::SistemHatasi("open", yol, hataNo);
}

struct AcikDosya {
  anahtar::Tanimlayici fd;
  off_t boyut = 0;
};

// The history file in the opened directory, for appending: not through a
// symbolic link, a regular file (a FIFO planted there must not block us),
// ours, and 0600.
temel::Belki<AcikDosya> dosyaAc(int dizinFd, const std::string& dizin) {
  const std::string yol = anahtar::YolBirlestir(dizin, kDosyaAdi);
  anahtar::Tanimlayici fd(::openat(dizinFd, std::string(kDosyaAdi).c_str(),
                                   O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                                   kDosyaModu));
  if (fd.fd() < 0) return temel::Hatali(acmaHatasi(yol, errno));
  struct stat durum {};
  if (::fstat(fd.fd(), &durum) != 0) return temel::Hatali(anahtar::SistemHatasi("stat", yol, errno));
  if (!S_ISREG(durum.st_mode)) return temel::Hataf("{}: düzenli bir dosya değil", yol);
  DENE_V(anahtar::DosyaDenetle(fd.fd(), durum, yol, kDosyaModu));
  return AcikDosya{std::move(fd), durum.st_size};
}

temel::Belki<void> satirEkle(const std::string& dizin, std::string_view satir) {
  if (dizin.empty()) return temel::Hatali("dizin boş");
  DENE_V(anahtar::DizinOlustur(dizin, kDizinModu));
  anahtar::Tanimlayici dizinFd(::open(dizin.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dizinFd.fd() < 0) return temel::Hatali(acmaHatasi(dizin, errno));
  DENE_V(anahtar::DizinDenetle(dizinFd.fd(), dizin, kBaskalarininBitleri));

  AcikDosya dosya = DENE(dosyaAc(dizinFd.fd(), dizin));
  if (dosya.boyut > 0 && static_cast<std::size_t>(dosya.boyut) + satir.size() > kDosyaSiniri) {
    // The full file becomes the older one (replacing the one before), a new one starts.
    if (::renameat(dizinFd.fd(), std::string(kDosyaAdi).c_str(), dizinFd.fd(),
                   std::string(kEskiDosyaAdi).c_str()) != 0) {
      return temel::Hatali(anahtar::SistemHatasi("rename", anahtar::YolBirlestir(dizin, kDosyaAdi), errno));
    }
    dosya = DENE(dosyaAc(dizinFd.fd(), dizin));
  }
  if (const int hataNo = anahtar::HepsiniYaz(dosya.fd.fd(), satir)) {
    // A part of a line (a full disk) is taken back, so the file stays whole lines.
    (void)::ftruncate(dosya.fd.fd(), dosya.boyut);
    return temel::Hatali(anahtar::SistemHatasi("write", anahtar::YolBirlestir(dizin, kDosyaAdi), hataNo));
  }
  if (const int hataNo = dosya.fd.Kapat()) {
    return temel::Hatali(anahtar::SistemHatasi("close", anahtar::YolBirlestir(dizin, kDosyaAdi), hataNo));
  }
  return {};
}

}  // namespace

Kaydedici::Kaydedici(std::string dizin, std::shared_ptr<temel::Gunlukcu> log, Saat saat)
    : dizin_(std::move(dizin)), log_(std::move(log)), saat_(std::move(saat)) {}

temel::Belki<void> Kaydedici::Ekle(protokol::json::Nesne olay) {
  const std::string satir = Satir(temel::Rfc3339Milisaniye(saat_()), std::move(olay), kSatirSiniri);
  std::lock_guard k(kilit_);
  auto r = satirEkle(dizin_, satir);
  if (!r) return temel::Sarf(std::move(r).error(), "gecmis");
  return {};
}

void Kaydedici::kaydet(protokol::json::Nesne olay) {
  auto r = Ekle(std::move(olay));
  if (r) return;
  {
    std::lock_guard k(kilit_);
    if (std::exchange(uyarildi_, true)) return;
  }
  if (log_) log_->Uyari("oturum geçmişi yazılamadı", {{"hata", r.error()}});
}

void Kaydedici::IstekGeldi(const protokol::Istek& istek) { kaydet(IstekOlayi(istek)); }
void Kaydedici::KararVerildi(const protokol::Karar& karar) { kaydet(KararOlayi(karar)); }
void Kaydedici::KomutGeldi(const protokol::Komut& komut) { kaydet(KomutOlayi(komut)); }

void Kaydedici::Gonderildi(const protokol::Mesaj& mesaj, std::size_t bayt) {
  if (auto olay = GonderimOlayi(mesaj, bayt)) kaydet(std::move(*olay));
}

void Kaydedici::OturumBitti(const std::string& oturumID, baglanti::OturumSonu neden, std::string_view relayNedeni) {
  kaydet(SonOlayi(oturumID, neden, relayNedeni));
}

}  // namespace gecmis
