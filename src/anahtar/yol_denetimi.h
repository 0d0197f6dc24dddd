// The checks the key store makes on its directory and files, shared with
// the other private files of the agent (the session history): whoever else
// owns or can write there could plant or read what is ours.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "temel/hata.h"

namespace anahtar {

// An opened directory must be ours; the bits in `kaldirilacak` (say group and
// world write) are taken away from it when set.
temel::Belki<void> DizinDenetle(int fd, const std::string& yol, mode_t kaldirilacak);

// An opened file must be ours; any other permission bits than `mod` are put back to `mod`.
temel::Belki<void> DosyaDenetle(int fd, const struct stat& durum, const std::string& yol, mode_t mod);

}  // namespace anahtar
