// The layout of every text a dialog shows. The dialog programs size their
// window by the text: a long word or many lines push the buttons off the
// screen. So lines are broken at a fixed width (at the last space, or inside
// a word that is longer than a line) and the line count is capped, the last
// kept line being an ellipsis. Invalid UTF-8 bytes show as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ui {

// Widest line, in columns (a wide East Asian character takes two).
inline constexpr std::size_t kSatirGenisligi = 60;
// Most lines of a dialog's text, the ellipsis line included.
inline constexpr std::size_t kAzamiSatir = 30;
// The line that stands for the lines left out.
inline constexpr std::string_view kUcNokta = "…";
// The dialog program's window width in pixels; wide enough for kSatirGenisligi columns.
inline constexpr int kPencereGenisligi = 520;

// `metin` broken into lines of at most kSatirGenisligi columns and cut to
// `azamiSatir` lines (the last one then kUcNokta). A text that already fits
// comes back unchanged.
std::string DiyalogMetni(std::string_view metin, std::size_t azamiSatir = kAzamiSatir);

}  // namespace ui
