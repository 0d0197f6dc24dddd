// Reading the small text files the commands look at, with plain system
// calls (no iostreams in the agent).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace komut {

// The whole content, or nothing when the file cannot be opened or read.
std::optional<std::string> dosyaOku(const std::string& yol);

// Calls `satir` for each line (without its line feed) until it returns false,
// the file ends, a read fails or a line grows beyond `enUzun` bytes. False
// when the file cannot be opened.
bool satirSatirOku(const std::string& yol, std::size_t enUzun, const std::function<bool(std::string_view)>& satir);

}  // namespace komut
