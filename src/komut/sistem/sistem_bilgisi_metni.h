// Texts about the machine that reach the operator or the relay (the
// operating system's name, the host name, the user, the device name) come
// from files and settings any local program may have written: a terminal
// escape, a NUL or a byte that is not UTF-8 must not travel on, and no value
// may grow without bound.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace komut {

// Character limits of the system information values (the device name's is
// the wire's 64 characters of `ad`).
inline constexpr std::size_t kSurumEnCok = 128;      // PRETTY_NAME
inline constexpr std::size_t kHostAdiEnCok = 64;     // the kernel allows 64 bytes
inline constexpr std::size_t kKullaniciEnCok = 64;   // login names
inline constexpr std::size_t kCihazAdiEnCok = 64;    // `ad` of kayit

// `metin` with every byte that is not valid UTF-8 and every C0 or C1 control
// character (U+0000 to U+001F, U+007F to U+009F: ESC, NUL, CR, tab and line
// feed among them) replaced by U+FFFD, cut after `enCok` characters.
std::string TemizMetin(std::string_view metin, std::size_t enCok);

}  // namespace komut
