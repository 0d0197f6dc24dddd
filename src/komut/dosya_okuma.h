// Reading the small text files the commands look at, with plain system
// calls (no iostreams in the agent). Every file is opened without waiting
// (O_NONBLOCK: a FIFO or a device would otherwise block the open or the
// read for ever), must be a regular file, and is read up to a cap.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace komut {

// The whole content, or nothing when the file cannot be opened or read, is
// not a regular file or holds more than `enCok` bytes.
std::optional<std::string> dosyaOku(const std::string& yol, std::size_t enCok);

// Calls `satir` for each line (without its line feed) until it returns false,
// the file ends, a read fails, a line grows beyond `enUzun` bytes or
// `toplamEnCok` bytes have been read (a line cut there is not passed on).
// False when the file cannot be opened or is not a regular file.
bool satirSatirOku(const std::string& yol, std::size_t enUzun, std::size_t toplamEnCok,
                   const std::function<bool(std::string_view)>& satir);

}  // namespace komut
