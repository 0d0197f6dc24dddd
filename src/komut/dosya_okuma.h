// Reading the small text files the commands look at, with plain system
// calls (no iostreams in the agent). Every file is judged before it is
// opened (taken with O_PATH, which opens nothing: opening a device can act,
// and a FIFO would block), must be a regular file, is then opened through
// that descriptor without waiting, and is read up to a cap.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace komut {

// Whether a symbolic link as the last component is followed: a path of the
// system's or the user's may be one (/etc/os-release is), a path the agent
// chose itself is taken as it is.
enum class SonBag { Izlenir, Izlenmez };

// The whole content, or nothing when the file cannot be opened or read, is
// not a regular file or holds more than `enCok` bytes.
std::optional<std::string> dosyaOku(const std::string& yol, std::size_t enCok, SonBag bag = SonBag::Izlenir);

// Calls `satir` for each line (without its line feed) until it returns false,
// the file ends, a read fails, a line grows beyond `enUzun` bytes or
// `toplamEnCok` bytes have been read (a line cut there is not passed on).
// False when the file cannot be opened or is not a regular file.
bool satirSatirOku(const std::string& yol, std::size_t enUzun, std::size_t toplamEnCok,
                   const std::function<bool(std::string_view)>& satir);

}  // namespace komut
