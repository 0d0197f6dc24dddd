// The sessions the user answered survive rotation: when the older file is
// about to be replaced, the sessions in it that the user accepted or refused
// join a third file, which keeps the last kTutulanOturumSayisi of them.
//
// Why a file apart rather than a smarter rotation: what a relay can make
// happen without the user (requests never shown, questions left to time
// out, commands refused) can fill the two rotating files as fast as it likes,
// but it cannot add to this one; the user's own decisions are the only way
// in. Each of the three files stays under kDosyaSiniri, so the history never
// holds more than three megabytes and a line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gecmis {

inline constexpr std::size_t kTutulanOturumSayisi = 20;

// The kept file's new content: the answered sessions of `tutulan` (the kept
// file now) and `eski` (the older file, in that order), the last
// kTutulanOturumSayisi of them, whole lines, at most `sinir` bytes (the
// newest sessions first; a session that does not fit keeps its first lines).
std::string TutulacakSatirlar(std::string_view tutulan, std::string_view eski, std::size_t sinir);

}  // namespace gecmis
