#include "komut/sistem/sistem_bilgisi.h"

#include <pwd.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "komut/ayri_is.h"
#include "komut/dosya_okuma.h"
#include "komut/sistem/sistem_bilgisi_metni.h"
#include "komut/sonuc.h"

namespace komut {

namespace {

std::string_view bosaKadar(const char* alan, std::size_t en) { return {alan, strnlen(alan, en)}; }

// os-release is a few hundred bytes; /proc/uptime two numbers.
constexpr std::size_t kOsReleaseEnCok = 64 * 1024;
constexpr std::size_t kUptimeEnCok = 4096;

}  // namespace

std::optional<std::string> prettyName(std::string_view metin) {
  constexpr std::string_view kAnahtar = "PRETTY_NAME=";
  while (true) {
    const auto son = metin.find('\n');
    const std::string_view satir = metin.substr(0, son);
    if (satir.starts_with(kAnahtar)) {
      std::string_view deger = satir.substr(kAnahtar.size());
      while (!deger.empty() && deger.front() == '"') deger.remove_prefix(1);
      while (!deger.empty() && deger.back() == '"') deger.remove_suffix(1);
      return std::string(deger);
    }
    if (son == std::string_view::npos) return std::nullopt;
    metin.remove_prefix(son + 1);
  }
}

std::string surumBilgisi(const std::filesystem::path& osRelease) {
  if (auto metin = dosyaOku(osRelease.string(), kOsReleaseEnCok)) {
    if (auto ad = prettyName(*metin)) return *ad;
  }
  struct utsname u {};
  if (::uname(&u) != 0) return "Linux";
  return "Linux " + std::string(bosaKadar(u.release, sizeof u.release));
}

std::int64_t uptimeMetni(std::string_view metin) {
  constexpr std::string_view kBosluk = " \t\n\v\f\r";
  const auto bas = metin.find_first_not_of(kBosluk);
  if (bas == std::string_view::npos) return 0;
  metin.remove_prefix(bas);
  std::string_view alan = metin.substr(0, metin.find_first_of(kBosluk));
  if (alan.starts_with('+')) alan.remove_prefix(1);
  double deger = 0;
  auto [son, hata] = std::from_chars(alan.data(), alan.data() + alan.size(), deger);
  if (hata != std::errc{} || son != alan.data() + alan.size()) return 0;
  // Only values an int64 can hold convert without undefined behaviour.
  if (!std::isfinite(deger) || deger >= 0x1p63 || deger < -0x1p63) return 0;
  return static_cast<std::int64_t>(deger);
}

std::int64_t uptimeSn(const std::filesystem::path& uptime) {
  auto metin = dosyaOku(uptime.string(), kUptimeEnCok, SonBag::Izlenmez);
  return metin ? uptimeMetni(*metin) : 0;
}

DiskDoluluk doluYuzde(std::uint64_t toplam, std::uint64_t bos) {
  if (toplam == 0) return {};
  const double oran = static_cast<double>(toplam - std::min(bos, toplam)) / static_cast<double>(toplam);
  return {static_cast<int>(oran * 100), true};
}

DiskDoluluk diskYuzde(const std::filesystem::path& kok) {
  struct statfs s {};
  if (::statfs(kok.c_str(), &s) != 0) return {};
  return doluYuzde(static_cast<std::uint64_t>(s.f_blocks), static_cast<std::uint64_t>(s.f_bfree));
}

std::string kullaniciAdi() {
  long boyut = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> tampon(boyut > 0 ? static_cast<std::size_t>(boyut) : 16384);
  struct passwd kayit {};
  struct passwd* bulunan = nullptr;
  while (true) {
    const int h = ::getpwuid_r(::getuid(), &kayit, tampon.data(), tampon.size(), &bulunan);
    if (h == ERANGE && tampon.size() < (1u << 20)) {
      tampon.resize(tampon.size() * 2);
      continue;
    }
    break;
  }
  if (bulunan && bulunan->pw_name) return bulunan->pw_name;
  const char* user = std::getenv("USER");
  const char* home = std::getenv("HOME");
  if (user && *user && home && *home) return user;
  return {};
}

std::string hostAdi() {
  // HOST_NAME_MAX bytes and the terminating zero, which gethostname may leave out.
  char ad[HOST_NAME_MAX + 2] = {};
  if (::gethostname(ad, sizeof ad - 1) != 0) return {};
  return std::string(bosaKadar(ad, sizeof ad - 1));
}

SistemBilgileri sistemBilgileriTopla(const SistemKaynaklari& kaynaklar, const temel::BaglamPtr& baglam) {
  SistemBilgileri b;
  // Each source may block (a hung mount, a user database that never
  // answers): none is started once the command has ended.
  auto sur = [&] {
    if (kaynaklar.OkumadanOnce) kaynaklar.OkumadanOnce(baglam);
    return !baglam || !baglam->Bitti();
  };
  if (!sur()) return b;
  b.Surum = surumBilgisi(kaynaklar.OsRelease);
  if (!sur()) return b;
  b.Host = hostAdi();
  if (!sur()) return b;
  b.Kullanici = kullaniciAdi();
  if (!sur()) return b;
  b.UptimeSn = uptimeSn(kaynaklar.Uptime);
  if (!sur()) return b;
  b.Disk = diskYuzde(kaynaklar.Kok);
  return b;
}

protokol::Sonuc sistemSonucu(const protokol::Komut& komut, const SistemBilgileri& b) {
  auto sonuc = temel(komut);
  sonuc.Ok = true;
  sonuc.Alanlar = {
      {"os", "linux"},
      {"surum", TemizMetin(b.Surum, kSurumEnCok)},
      {"hostname", TemizMetin(b.Host, kHostAdiEnCok)},
      {"kullanici", TemizMetin(b.Kullanici, kKullaniciEnCok)},
      {"uptime_sn", b.UptimeSn},
  };
  sonuc.Ozet = fmt::format("İşletim sistemi {}, açık kalma {} saat", "linux", b.UptimeSn / 3600);
  if (b.Disk.Biliniyor) {
    sonuc.Alanlar.emplace("disk_yuzde", b.Disk.Yuzde);
    sonuc.Ozet += fmt::format(", disk %{} dolu", b.Disk.Yuzde);
  }
  return sonuc;
}

boost::asio::awaitable<protokol::Sonuc> sistemBilgisiCalistir(temel::BaglamPtr baglam, const protokol::Komut& komut,
                                                              SistemKaynaklari kaynaklar) {
  // Files and statfs may hang (a stuck network mount); the io thread never
  // waits for them, and the command ends with its context.
  // A named job, not a temporary in the co_await: GCC 12 destroys such a
  // temporary's captures twice.
  auto is = [kaynaklar = std::move(kaynaklar), baglam] { return sistemBilgileriTopla(kaynaklar, baglam); };
  auto bilgiler = co_await ayriCalistir(baglam, std::move(is));
  if (!bilgiler) {
    // The thread could not start or the task was cancelled: what is known without any file.
    bilgiler.emplace();
    bilgiler->Surum = "Linux";
  }
  co_return sistemSonucu(komut, *bilgiler);
}

}  // namespace komut
