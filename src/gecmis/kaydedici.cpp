#include "gecmis/kaydedici.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "anahtar/dosya.h"
#include "anahtar/yol_denetimi.h"
#include "gecmis/gecmis_dosyasi.h"
#include "gecmis/gecmis_yolu.h"
#include "gecmis/olay_satiri.h"
#include "gecmis/tutulan_oturumlar.h"
#include "protokol/mesaj.h"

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

// Before the older file is replaced: the sessions in it that the user
// answered join the kept file (written anew through a temporary file).
temel::Belki<void> yanitlananlariTut(int dizinFd, const std::string& dizin) {
  auto eski = DENE(DosyaOku(dizinFd, dizin, kEskiDosyaAdi));
  if (!eski || eski->empty()) return {};
  auto tutulan = DENE(DosyaOku(dizinFd, dizin, kTutulanDosyaAdi));
  const std::string yeni = TutulacakSatirlar(tutulan.value_or(std::string()), *eski, kDosyaSiniri);
  if (yeni.empty() && !tutulan) return {};
  const std::string geciciAd = std::string(kTutulanDosyaAdi) + ".yeni";
  const std::string geciciYol = anahtar::YolBirlestir(dizin, geciciAd);
  (void)::unlinkat(dizinFd, geciciAd.c_str(), 0);  // one left by a run that stopped here
  anahtar::Tanimlayici fd(::openat(dizinFd, geciciAd.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, kDosyaModu));
  if (fd.fd() < 0) return temel::Hatali(acmaHatasi(geciciYol, errno));
  if (const int hataNo = anahtar::HepsiniYaz(fd.fd(), yeni)) {
    (void)::unlinkat(dizinFd, geciciAd.c_str(), 0);
    return temel::Hatali(anahtar::SistemHatasi("write", geciciYol, hataNo));
  }
  if (const int hataNo = fd.Kapat()) {
    (void)::unlinkat(dizinFd, geciciAd.c_str(), 0);
    return temel::Hatali(anahtar::SistemHatasi("close", geciciYol, hataNo));
  }
  if (::renameat(dizinFd, geciciAd.c_str(), dizinFd, std::string(kTutulanDosyaAdi).c_str()) != 0) {
    const int hataNo = errno;
    (void)::unlinkat(dizinFd, geciciAd.c_str(), 0);
    return temel::Hatali(anahtar::SistemHatasi("rename", geciciYol, hataNo));
  }
  return {};
}

temel::Belki<void> satirEkle(const std::string& dizin, std::string_view satir) {
  if (dizin.empty()) return temel::Hatali("dizin boş");
  DENE_V(anahtar::DizinOlustur(dizin, kDizinModu));
  anahtar::Tanimlayici dizinFd(::open(dizin.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dizinFd.fd() < 0) return temel::Hatali(acmaHatasi(dizin, errno));
  DENE_V(anahtar::DizinDenetle(dizinFd.fd(), dizin, kBaskalarininBitleri));

  AcikDosya dosya = DENE(dosyaAc(dizinFd.fd(), dizin));
  if (dosya.boyut > 0 && static_cast<std::size_t>(dosya.boyut) + satir.size() > kDosyaSiniri) {
    // The full file becomes the older one (replacing the one before, whose
    // answered sessions are kept), a new one starts.
    DENE_V(yanitlananlariTut(dizinFd.fd(), dizin));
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

Kaydedici::~Kaydedici() {
  std::lock_guard k(kilit_);
  sayimiYaz();
  for (auto& b : bekleyenler_) yaz(b.zaman, std::move(b.olay));
  bekleyenler_.clear();
}

temel::Belki<void> Kaydedici::Ekle(protokol::json::Nesne olay) {
  const std::string satir = Satir(temel::Rfc3339Milisaniye(saat_()), std::move(olay), kSatirSiniri);
  std::lock_guard k(kilit_);
  auto r = satirEkle(dizin_, satir);
  if (!r) return temel::Sarf(std::move(r).error(), "gecmis");
  return {};
}

void Kaydedici::yaz(const std::string& zaman, protokol::json::Nesne olay) {
  auto r = satirEkle(dizin_, Satir(zaman, std::move(olay), kSatirSiniri));
  if (r || std::exchange(uyarildi_, true)) return;
  uyari_ = temel::Sarf(std::move(r).error(), "gecmis").error();
}

void Kaydedici::sayimiYaz() {
  if (!sayim_) return;
  json::Nesne n;
  n["olay"] = sayim_->tur;
  n["oturum"] = sayim_->oturum;
  n["sayi"] = sayim_->sayi;
  n["ilk"] = temel::Rfc3339Milisaniye(sayim_->ilk);
  const std::string zaman = temel::Rfc3339Milisaniye(sayim_->son);
  sayim_.reset();
  yaz(zaman, std::move(n));
}

void Kaydedici::say(std::string_view tur, const std::string& oturum) {
  constexpr std::chrono::minutes kSayimSuresi{1};
  const auto simdi = saat_();
  if (sayim_ && (sayim_->tur != tur || sayim_->oturum != oturum || simdi - sayim_->ilk >= kSayimSuresi)) sayimiYaz();
  if (!sayim_) sayim_ = Sayim{std::string(tur), oturum, 0, simdi, simdi};
  ++sayim_->sayi;
  sayim_->son = simdi;
}

// Every event goes through here: the lock for the file and the state, and
// the first failure logged once the lock is let go.
template <class F>
void Kaydedici::kilitliYap(F&& f) {
  std::optional<temel::Hata> uyari;
  {
    std::lock_guard k(kilit_);
    f();
    uyari = std::exchange(uyari_, std::nullopt);
  }
  if (uyari && log_) log_->Uyari("oturum geçmişi yazılamadı", {{"hata", *uyari}});
}

void Kaydedici::IstekGeldi(const protokol::Istek& istek) {
  // At most a few requests wait for their decision (one question at a time,
  // and a busy one is answered at once); beyond that the oldest is written as it is.
  constexpr std::size_t kEnCokBekleyen = 8;
  kilitliYap([&] {
    if (bekleyenler_.size() == kEnCokBekleyen) {
      sayimiYaz();
      yaz(bekleyenler_.front().zaman, std::move(bekleyenler_.front().olay));
      bekleyenler_.pop_front();
    }
    const auto& komutlar = istek.Komutlar.value_or(std::vector<std::string>{});
    bekleyenler_.push_back({istek.OturumID, temel::Rfc3339Milisaniye(saat_()), IstekOlayi(istek),
                            std::set<std::string>(komutlar.begin(), komutlar.end())});
  });
}

void Kaydedici::KararVerildi(const protokol::Karar& karar) {
  constexpr std::size_t kEnCokOturum = 4;
  kilitliYap([&] {
    auto b = std::find_if(bekleyenler_.begin(), bekleyenler_.end(),
                          [&](const BekleyenIstek& i) { return i.oturum == karar.OturumID; });
    std::optional<BekleyenIstek> istek;
    if (b != bekleyenler_.end()) {
      istek = std::move(*b);
      bekleyenler_.erase(b);
    }
    if (istek && !karar.Onay && karar.Neden == "gosterilemedi") {
      say("gosterilmeyen_istekler", "");
    } else {
      if (istek) yaz(istek->zaman, std::move(istek->olay));
      sayimiYaz();
      yaz(temel::Rfc3339Milisaniye(saat_()), KararOlayi(karar));
      if (karar.Onay && istek) {
        if (onaylilar_.size() == kEnCokOturum) onaylilar_.pop_front();
        onaylilar_.emplace_back(karar.OturumID, std::move(istek->komutlar));
      }
    }
  });
}

void Kaydedici::KomutGeldi(const protokol::Komut& komut) {
  kilitliYap([&] {
    const auto o = std::find_if(onaylilar_.begin(), onaylilar_.end(),
                                [&](const auto& p) { return p.first == komut.OturumID; });
    if (o != onaylilar_.end() && !o->second.contains(komut.Komut)) {
      say("onaysiz_komutlar", komut.OturumID);
    } else {
      sayimiYaz();
      yaz(temel::Rfc3339Milisaniye(saat_()), KomutOlayi(komut));
    }
  });
}

void Kaydedici::Gonderildi(const protokol::Mesaj& mesaj, std::size_t bayt) {
  // The refusal of a command that was not approved is counted with it.
  if (const auto* sonuc = dynamic_cast<const protokol::Sonuc*>(&mesaj); sonuc && sonuc->Hata == "komut_onaylanmadi") {
    return;
  }
  auto olay = GonderimOlayi(mesaj, bayt);
  if (!olay) return;
  kilitliYap([&] {
    sayimiYaz();
    yaz(temel::Rfc3339Milisaniye(saat_()), std::move(*olay));
  });
}

void Kaydedici::OturumBitti(const std::string& oturumID, baglanti::OturumSonu neden, std::string_view relayNedeni) {
  kilitliYap([&] {
    sayimiYaz();
    yaz(temel::Rfc3339Milisaniye(saat_()), SonOlayi(oturumID, neden, relayNedeni));
    std::erase_if(onaylilar_, [&](const auto& p) { return p.first == oturumID; });
  });
}

}  // namespace gecmis
