// Taking the installation back (`--kaldir`): the installed copy, the
// autostart and menu entries and the icon go, after a question like the
// installation's; the device key and the session history only when the user
// says so. A running agent is stopped first. Nothing that this program did
// not write is removed: every file is judged in its opened directory (type
// without following a symlink, owner, content) and removed by its name
// relative to that directory.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "anahtar/dosya.h"
#include "temel/gunlukcu.h"
#include "temel/hata.h"

namespace ajan {

// Text found in every copy of the program; a file without it at the
// installed path is not our copy.
inline constexpr std::string_view kKopyaImi = "tervan-uzak/uzak-destek: kurulan kopya";

// What a file at one of our paths holds, as far as judging it goes.
enum class DosyaTuru {
  Kopya,       // the installed program: an ELF file with kKopyaImi
  Kayit,       // a desktop entry that starts the installed copy
  SimgeSvg,    // our icon as SVG
  SimgePng,    // our icon as PNG
  Veri,        // key or history: a regular file of ours, any content
};

// A file judged ours, with its directory kept open for the removal.
struct KaldirilacakDosya {
  std::string yol;
  std::string ad;
  anahtar::Tanimlayici dizin{-1};
  dev_t aygit = 0;
  ino_t dugum = 0;
};

// The verdict on one path: missing, ours (`dosya` filled) or refused.
struct Yargi {
  enum { Yok, Bizim, Reddedildi } sonuc = Yok;
  KaldirilacakDosya dosya;
  std::string neden;  // why it is refused
};

// Judges `yol` as a file of the given kind; `exec` is the Exec= value a
// desktop entry of ours holds.
Yargi dosyaYargila(const std::string& yol, DosyaTuru tur, std::string_view exec);

// Removes a judged file, if its name still names the judged file.
temel::Belki<void> dosyaKaldir(const KaldirilacakDosya& dosya);

// Removes the directory `yol` when it is empty, ours and not a symlink.
void bosDiziniKaldir(const std::string& yol);

// Stops an agent of this user that holds the single-instance lock and takes
// the lock itself, so that none starts while files go. The returned
// descriptor holds the lock (negative when there is no lock file).
// `bildir` is called before the running agent is asked to end.
temel::Belki<anahtar::Tanimlayici> calisaniDurdur(const std::string& anahtarDizini,
                                                  const std::function<void(pid_t)>& bildir);

// Removal mode of the process: returns the exit status.
int kaldirmaModu(const temel::Gunlukcu& gunlukcu, const std::string& anahtarDizini);

}  // namespace ajan
