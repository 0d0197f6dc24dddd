// The layout of every text a dialog shows. The dialog programs size their
// window by the text: a long word or many lines push the buttons off the
// screen. So lines are broken at a fixed width (at the last space, or inside
// a word that is longer than a line) and the line count is capped, the last
// kept line being an ellipsis. Invalid UTF-8 bytes show as U+FFFD.
// Every character at which the dialog program's text layout starts a new
// line counts as a line break here too (CR, CR LF, VT, FF, U+0085, U+2028,
// U+2029), so the cap cannot be passed by a separator that it does not see.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ui {

// Widest line, in columns. A column is as wide as a Latin capital "W" at
// the desktop's font; a character not known to be narrow takes
// kGenisSutun of them, one known to be several ems wide kCokGenisSutun.
// 54 columns of "W" at an 11 pt font keep a window well inside 1024 pixels.
inline constexpr std::size_t kSatirGenisligi = 54;
inline constexpr std::size_t kGenisSutun = 2;
inline constexpr std::size_t kCokGenisSutun = 4;
// Most lines of a dialog's text, the ellipsis line included.
inline constexpr std::size_t kAzamiSatir = 30;
// The line that stands for the lines left out.
inline constexpr std::string_view kUcNokta = "…";
// The dialog program's window width in pixels; wide enough for kSatirGenisligi columns.
inline constexpr int kPencereGenisligi = 520;

// Columns `c` takes: 1 for a character known to be narrow in every font
// (src/ui/dar_karakterler.inc, generated from ICU's East Asian Width and
// general category), more for anything else.
std::size_t KarakterGenisligi(char32_t c);

// Where the next line break of `metin` is (any of the above) and how many
// bytes it takes; konum is npos when there is none.
struct SatirSonu {
  std::size_t konum;
  std::size_t uzunluk;
};
SatirSonu SonrakiSatirSonu(std::string_view metin);

// `metin` with every line break turned into a line feed, broken into lines of at most kSatirGenisligi columns and cut to
// `azamiSatir` lines (the last one then kUcNokta). A text that already fits
// and holds no line break but line feeds comes back unchanged.
std::string DiyalogMetni(std::string_view metin, std::size_t azamiSatir = kAzamiSatir,
                         std::size_t genislik = kSatirGenisligi);

}  // namespace ui
