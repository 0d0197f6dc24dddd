// Where the session history lives and how large it may grow.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "temel/hata.h"

namespace gecmis {

inline constexpr std::string_view kDosyaAdi = "gecmis.jsonl";
inline constexpr std::string_view kEskiDosyaAdi = "gecmis.1.jsonl";
// The sessions the user answered, kept through rotation (tutulan_oturumlar.h).
inline constexpr std::string_view kTutulanDosyaAdi = "gecmis.yanitlanan.jsonl";
// A line that would take the file past this starts a new file; the old one
// becomes kEskiDosyaAdi (the answered sessions of the one it replaces go to
// kTutulanDosyaAdi), so the history never holds more than three files.
inline constexpr std::size_t kDosyaSiniri = 1024 * 1024;
// The longest line written, its line feed included; longer events are cut.
inline constexpr std::size_t kSatirSiniri = 64 * 1024;

// $XDG_STATE_HOME/tervan-uzak, else $HOME/.local/state/tervan-uzak; not created here.
temel::Belki<std::string> GecmisDizini();

}  // namespace gecmis
