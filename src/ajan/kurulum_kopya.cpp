// Copying the running executable into the user's home. The copy goes to a
// temporary beside the target and is renamed over it, so the target is
// always either the old file or a complete new one, and an agent running from
// the target keeps its (now unlinked) file.
//
// The running executable is found through /proc/self/maps, as the file
// mapped where this very code lies. /proc/self/exe names the program the
// kernel started, which is the dynamic loader itself when the agent is run
// as "ld.so ./uzak-destek" (the usual way round a noexec Downloads or /tmp).
// When /proc/self/exe is that same file it is read instead, since it gives
// the running bytes even after the file was replaced or removed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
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
constexpr std::string_view kCalisanProgram = "/proc/self/exe";
constexpr std::string_view kEslemeler = "/proc/self/maps";
// The kernel marks the path of a replaced or removed file so.
constexpr std::string_view kSilindiEki = " (deleted)";
// and writes a line feed in a path as this escape.
constexpr std::string_view kSatirSonuKacisi = "\\012";
constexpr std::size_t kKopyaTamponu = 64 * 1024;

// The file behind one mapping of our address space.
struct EslenenDosya {
  std::string yol;  // as the kernel wrote it, line feeds restored
  bool silinmis = false;
  dev_t aygit = 0;
  ino_t dugum = 0;
};

// A number of the maps line in the given base; the text after it goes to `kalan`.
template <class T>
bool sayiOku(std::string_view& kalan, T& deger, int taban) {
  const auto [son, hata] = std::from_chars(kalan.data(), kalan.data() + kalan.size(), deger, taban);
  if (hata != std::errc{}) return false;
  kalan.remove_prefix(static_cast<std::size_t>(son - kalan.data()));
  return true;
}

bool ayracAtla(std::string_view& kalan, char ayrac) {
  if (kalan.empty() || kalan.front() != ayrac) return false;
  kalan.remove_prefix(1);
  return true;
}

bool kelimeAtla(std::string_view& kalan) {
  const auto bosluk = kalan.find(' ');
  if (bosluk == std::string_view::npos) return false;
  kalan.remove_prefix(bosluk + 1);
  return true;
}

// "start-end perms offset major:minor inode   path" when the range holds `adres`.
std::optional<EslenenDosya> eslemeSatiri(std::string_view satir, std::uintptr_t adres) {
  std::uintptr_t bas = 0;
  std::uintptr_t son = 0;
  unsigned buyuk = 0;
  unsigned kucuk = 0;
  std::uint64_t dugum = 0;
  std::string_view k = satir;
  if (!sayiOku(k, bas, 16) || !ayracAtla(k, '-') || !sayiOku(k, son, 16) || !ayracAtla(k, ' ')) return std::nullopt;
  if (adres < bas || adres >= son) return std::nullopt;
  if (!kelimeAtla(k) || !kelimeAtla(k)) return std::nullopt;  // permissions, offset
  if (!sayiOku(k, buyuk, 16) || !ayracAtla(k, ':') || !sayiOku(k, kucuk, 16) || !ayracAtla(k, ' ') ||
      !sayiOku(k, dugum, 10)) {
    return std::nullopt;
  }
  while (!k.empty() && k.front() == ' ') k.remove_prefix(1);
  if (!k.starts_with('/') || dugum == 0) return std::nullopt;  // anonymous memory, not a file

  EslenenDosya d;
  d.aygit = makedev(buyuk, kucuk);
  d.dugum = static_cast<ino_t>(dugum);
  if (k.ends_with(kSilindiEki)) {
    d.silinmis = true;
    k.remove_suffix(kSilindiEki.size());
  }
  for (auto kacis = k.find(kSatirSonuKacisi); kacis != std::string_view::npos; kacis = k.find(kSatirSonuKacisi)) {
    d.yol.append(k.substr(0, kacis)).push_back('\n');
    k.remove_prefix(kacis + kSatirSonuKacisi.size());
  }
  d.yol.append(k);
  return d;
}

// The file mapped at the address of this function: our own program.
temel::Belki<EslenenDosya> kodunDosyasi() {
  const auto adres = reinterpret_cast<std::uintptr_t>(&kodunDosyasi);
  const std::string yol(kEslemeler);
  anahtar::Tanimlayici fd(::open(yol.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.fd() < 0) return temel::Hatali(anahtar::SistemHatasi("open", yol, errno));
  // Read whole before parsing: the kernel fills each read from a fresh look
  // at the mappings, and a line is never split between two reads.
  std::string eslemeler;
  std::vector<char> tampon(kKopyaTamponu);
  for (;;) {
    const ssize_t n = ::read(fd.fd(), tampon.data(), tampon.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return temel::Hatali(anahtar::SistemHatasi("read", yol, errno));
    }
    if (n == 0) break;
    eslemeler.append(tampon.data(), static_cast<std::size_t>(n));
  }
  std::string_view kalan = eslemeler;
  while (!kalan.empty()) {
    const auto satirSonu = kalan.find('\n');
    const std::string_view satir = kalan.substr(0, satirSonu);
    kalan.remove_prefix(satirSonu == std::string_view::npos ? kalan.size() : satirSonu + 1);
    if (auto d = eslemeSatiri(satir, adres)) return std::move(*d);
  }
  return temel::Hataf("{}: kodu tutan dosya eşlemesi yok", yol);
}

bool ayniDosya(int fd, const EslenenDosya& d, bool aygitDahil) {
  struct stat durum {};
  if (::fstat(fd, &durum) != 0) return false;
  return durum.st_ino == d.dugum && (!aygitDahil || durum.st_dev == d.aygit);
}

// The running program: its path, and /proc/self/exe open on its bytes when
// that is the same file.
struct CalisanDosya {
  EslenenDosya kod;
  anahtar::Tanimlayici exe{-1};
};

temel::Belki<CalisanDosya> calisanDosya() {
  CalisanDosya c;
  c.kod = DENE(kodunDosyasi());
  const std::string program(kCalisanProgram);
  anahtar::Tanimlayici exe(::open(program.c_str(), O_RDONLY | O_CLOEXEC));
  if (exe.fd() >= 0 && ayniDosya(exe.fd(), c.kod, true)) c.exe = std::move(exe);
  return c;
}

// Started through the loader: the path of the mapping is all there is to open.
temel::Belki<anahtar::Tanimlayici> kaynakAc(const EslenenDosya& kod) {
  if (kod.silinmis) return temel::Hataf("{}: dosya değiştirilmiş ya da silinmiş", kod.yol);
  anahtar::Tanimlayici fd(::open(kod.yol.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.fd() < 0) return temel::Hatali(anahtar::SistemHatasi("open", kod.yol, errno));
  // Only the inode is compared here: on overlayfs the mapping names the
  // layer's device, while fstat gives the overlay's.
  if (!ayniDosya(fd.fd(), kod, false)) return temel::Hataf("{}: çalışan dosya değil", kod.yol);
  return fd;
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

std::string mutlakYol(const std::string& yol) {
  if (yol.starts_with('/')) return anahtar::YolBirlestir(yol, "");
  std::vector<char> tampon(PATH_MAX);
  const char* cd = ::getcwd(tampon.data(), tampon.size());
  return anahtar::YolBirlestir(cd == nullptr ? "/" : cd, yol);
}

temel::Belki<std::string> calisanDosyaYolu() {
  auto kod = DENE(kodunDosyasi());
  return std::move(kod.yol);
}

temel::Belki<void> kendiniKopyala(const std::string& hedef) {
  auto calisan = calisanDosya();
  if (!calisan) return temel::Sarf(std::move(calisan).error(), "çalışan dosya bulunamadı");
  const std::string kaynakYolu = mutlakYol(calisan->kod.yol);
  const std::string hedefYolu = mutlakYol(hedef);
  if (kaynakYolu == hedefYolu) return {};  // already running from the installed place

  if (auto r = anahtar::DizinOlustur(ustDizin(hedefYolu), kDizinModu); !r) {
    return temel::Sarf(std::move(r).error(), "hedef dizin oluşturulamadı");
  }

  if (calisan->exe.fd() < 0) {
    auto acilan = kaynakAc(calisan->kod);
    if (!acilan) return temel::Sarf(std::move(acilan).error(), "kaynak açılamadı");
    calisan->exe = std::move(*acilan);
  }
  const int kaynak = calisan->exe.fd();

  std::string gecici;
  auto acilan = anahtar::GeciciOlustur(hedefYolu, kGeciciUzanti, kCalistirilabilirModu, gecici);
  if (!acilan) return temel::Sarf(std::move(acilan).error(), "hedef oluşturulamadı");
  anahtar::Tanimlayici yeni = std::move(*acilan);

  if (auto r = akit(kaynak, calisan->kod.yol, yeni.fd(), gecici); !r) {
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
