// Small file operations with errors that name the operation and the path
// ("open /x/anahtar: No such file or directory"), shared by the key store and
// the installation.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "temel/hata.h"

namespace anahtar {

// Carried by every error of a file or directory that does not exist.
inline const temel::HataKimligi ErrDosyaYok{"dosya yok"};

// The system's text for an errno value.
std::string SistemMetni(int hataNo);

// "<islem> <yol>: <system text>"; recognisable as ErrDosyaYok for ENOENT.
temel::Hata SistemHatasi(std::string_view islem, std::string_view yol, int hataNo);

// The pieces joined with single slashes, "." and ".." resolved, no trailing slash.
std::string YolBirlestir(std::string_view bas, std::string_view son);

// Creates the directory and every missing parent with `mod` (the process's
// file-creation mask still applies); existing directories keep theirs.
temel::Belki<void> DizinOlustur(const std::string& yol, mode_t mod);

// The most a key, installation-key or key-name file may hold.
inline constexpr std::size_t kDosyaSiniri = 4096;
// The mode of every file that holds key material.
inline constexpr mode_t kGizliDosyaModu = 0600;

// A check of an opened file before it is read (owner, permission bits).
using DosyaDenetimi = std::function<temel::Belki<void>(int fd, const struct stat& durum)>;

// The whole content of a regular file of at most kDosyaSiniri bytes. The file
// is opened without blocking (a FIFO never waits for a writer) and checked
// with fstat: anything but a regular file, or a longer one, is refused before
// it is read. `denetim`, when given, runs on the opened file first. The read
// goes straight into the returned buffer, which is wiped on every failure.
temel::Belki<std::string> DosyaOku(const std::string& yol, const DosyaDenetimi& denetim = {});

// Owns a file descriptor and closes it once, unless it was closed already.
class Tanimlayici {
 public:
  explicit Tanimlayici(int fd) : fd_(fd) {}
  ~Tanimlayici();
  Tanimlayici(Tanimlayici&& diger) noexcept : fd_(diger.fd_) { diger.fd_ = -1; }
  Tanimlayici(const Tanimlayici&) = delete;
  Tanimlayici& operator=(const Tanimlayici&) = delete;
  Tanimlayici& operator=(Tanimlayici&& diger) noexcept;

  // The descriptor, negative when opening failed.
  int fd() const { return fd_; }
  // Closes now; 0 on success, else the close's errno.
  int Kapat();

 private:
  int fd_;
};

// Writes all of `veri`, retrying short writes; 0 on success, else errno.
int HepsiniYaz(int fd, std::string_view veri);

// The step of GeciciUzerindenYaz that failed.
enum class YazmaAdimi { Yazma, Tasima };
struct YazmaHatasi {
  YazmaAdimi adim;
  temel::Hata hata;
};

// A new temporary beside `yol`, named `yol` + `uzanti` + "." and six random
// characters, created with O_CREAT|O_EXCL|O_NOFOLLOW (a planted file or
// symlink is never opened) and given exactly `mod`. Its name goes to `ad`.
temel::Belki<Tanimlayici> GeciciOlustur(const std::string& yol, std::string_view uzanti, mode_t mod,
                                        std::string& ad);

// Writes `veri` to a new temporary beside `yol` (GeciciOlustur), forces it to
// disk and renames it over `yol`: readers see the old or the new content,
// never a part. The temporary is removed on every failure.
std::expected<void, YazmaHatasi> GeciciUzerindenYaz(const std::string& yol, std::string_view veri, mode_t mod,
                                                   std::string_view uzanti);

// Writes `veri` to a new "<yol>.tmp.XXXXXX" (0600), forces it to disk and
// renames it over `yol`, so readers see the old or the new content, never a
// part of it. The temporary is removed on every failure.
temel::Belki<void> yaz(const std::string& yol, std::string_view veri);

}  // namespace anahtar
