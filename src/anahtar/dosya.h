// Small file operations with errors that name the operation and the path
// ("open /x/anahtar: No such file or directory"), shared by the key store and
// the installation.
#pragma once

#include <sys/types.h>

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

// The whole content of a file.
temel::Belki<std::string> DosyaOku(const std::string& yol);

// Writes `veri` to "<yol>.tmp" (0600), forces it to disk and renames it over
// `yol`, so readers see the old or the new content, never a part of it. The
// temporary is removed on every failure.
temel::Belki<void> yaz(const std::string& yol, std::string_view veri);

}  // namespace anahtar
