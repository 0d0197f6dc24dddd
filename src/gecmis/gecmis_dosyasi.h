// Reading one file of the history: the same checks as the writer's (no
// symbolic link, a regular file, ours), nothing changed, at most its end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "temel/hata.h"

namespace gecmis {

// The most read of one file: its end, when a file grew beyond what the
// writer ever leaves (someone else wrote it).
inline constexpr std::size_t kOkumaSiniri = 4 * 1024 * 1024;

// The file `ad` in the opened directory `dizinFd` (named `dizin` in errors):
// none when it does not exist; a cut first line is left out.
temel::Belki<std::optional<std::string>> DosyaOku(int dizinFd, const std::string& dizin, std::string_view ad);

}  // namespace gecmis
