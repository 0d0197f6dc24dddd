// Installation for the user's own account (`--kur`): prepare the device key,
// store or clear the installation key, copy the running executable to
// ~/.local/bin/uzak-destek, write the application-menu entry and its icon,
// write or remove the autostart entry, and print a summary. Never contacts the relay and never takes the single-instance lock.
#pragma once

#include <string>
#include <string_view>

#include "temel/gunlukcu.h"
#include "temel/hata.h"

namespace ajan {

struct Secenekler;

enum class OtomatikBaslat { Kapali, Acik };

inline constexpr std::string_view kKurulumIstemi = "Kurulum anahtarı (yoksa boş bırakın): ";
// The end-of-input error of the prompt.
inline constexpr std::string_view kGirdiBitti = "EOF";

// The whole installation; prints the summary to standard output on success.
// Steps done before a failure stay done.
temel::Belki<void> kurulumuTamamla(const std::string& anahtarDizini, const std::string& anahtarDosya,
                                   OtomatikBaslat otomatik);

// Installation mode of the process: runs kurulumuTamamla with the options,
// logs a failure as "kurulum başarısız" and returns the exit status.
int kurulumModu(const temel::Gunlukcu& gunlukcu, const std::string& anahtarDizini, const Secenekler& secenekler);

// The summary printed after a successful installation, line by line.
std::string kurulumOzeti(std::string_view kurulanYol, bool kurumsal, std::string_view pubkey,
                         OtomatikBaslat otomatik);

// Asks for the installation key on standard output and reads one line from
// standard input, trimmed; a terminal does not show what is typed.
temel::Belki<std::string> stdinAnahtar();

// The file's content without white space at both ends.
temel::Belki<std::string> dosyadanAnahtar(const std::string& yol);

// The path of the file that holds the running program (also when it was
// started through the loader), without the mark the kernel adds once that
// file was replaced or removed.
temel::Belki<std::string> calisanDosyaYolu();

// `yol` joined to the working directory when it is relative.
std::string mutlakYol(const std::string& yol);

// Copies the running executable to ~/.local/bin/uzak-destek; returns that path.
temel::Belki<std::string> kurKopyala();

// Puts an exact copy of the running executable at `hedef` (0755) through a
// temporary and a rename, so a running copy keeps its file. Nothing is copied
// when the executable already runs from `hedef`. The running executable is the
// file mapped where our own code lies, which is not /proc/self/exe when the
// program was started through the dynamic loader (ld.so ./uzak-destek).
temel::Belki<void> kendiniKopyala(const std::string& hedef);

// The value of Exec= that starts the program at `yol`: the path quoted by the
// Desktop Entry rules. A relative path, a control character or invalid UTF-8
// is an error.
temel::Belki<std::string> execDegeri(std::string_view yol);

// The seven lines of the autostart entry that starts `calistirilacak`.
temel::Belki<std::string> otomatikBaslatKaydi(std::string_view calistirilacak);

// Writes ~/.config/autostart/tervan-uzak.desktop (0644) starting `calistirilacak`.
temel::Belki<void> otomatikBaslatYaz(const std::string& calistirilacak);

// Removes the autostart entry; a missing one is fine.
temel::Belki<void> otomatikBaslatSil();

// Every file the installation puts below the home directory.
struct KurulumYollari {
  std::string kopya;           // ~/.local/bin/uzak-destek
  std::string otomatikBaslat;  // ~/.config/autostart/tervan-uzak.desktop
  std::string menuKaydi;       // ~/.local/share/applications/tervan-uzak.desktop
  std::string simgeSvg;        // ~/.local/share/icons/hicolor/scalable/apps/tervan-uzak.svg
  std::string simgePng;        // ~/.local/share/icons/hicolor/48x48/apps/tervan-uzak.png
};
temel::Belki<KurulumYollari> kurulumYollari();

// The application-menu entry ("Uzak Destek") that starts `calistirilacak`.
temel::Belki<std::string> menuKaydi(std::string_view calistirilacak);

// The icon as the program carries it.
std::string_view simgeSvg();
std::string_view simgePng();

// Writes `icerik` to `yol` (0644) through a temporary and a rename, creating
// its directory (0755) first. Errors: "dizin: …", "dosya: …".
temel::Belki<void> masaustuDosyasiYaz(const std::string& yol, std::string_view icerik);

// Writes the menu entry starting `calistirilacak` and both icons. Errors:
// "menü kaydı: …", "simge: …".
temel::Belki<void> menuYaz(const std::string& calistirilacak);

}  // namespace ajan
