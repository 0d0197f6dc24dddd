// `uzak-destek --gecmis [N]`: the last N sessions of the history as Turkish
// text for people. Everything read from the file is shown as text, never
// interpreted: control characters (C0, C1, ESC), line and paragraph
// separators, bidirectional controls and invalid bytes are written as
// visible escapes, so nothing in the file can move the cursor, recolour or
// reorder the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gecmis {

inline constexpr int kVarsayilanOturumSayisi = 10;

// The text for the last `n` sessions of the history in `dizin` (the older
// file first, then the current one). A missing history, an empty one and
// damaged lines each get a plain sentence; it never fails.
std::string GecmisMetni(const std::string& dizin, int n);

// The same for the history directory of this user (GecmisDizini).
std::string GecmisiGoster(int n);

// One line of text made safe for a terminal: printable characters as they
// are, everything else as \xNN, \uNNNN or \UNNNNNNNN.
std::string GuvenliSatir(std::string_view metin);

}  // namespace gecmis
