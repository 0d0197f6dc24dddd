// The device name reported to the relay.
#pragma once

#include <string>
#include <string_view>

namespace ajan {

// The machine's host name, cleaned as the system information's texts are
// (no invalid UTF-8, no control character, at most 64 characters), so any
// host name passes the relay's rule for `ad`; "cihaz" when it cannot be
// read or is empty.
std::string cihazAdi();
// The device name for a host name as the kernel gave it.
std::string cihazAdiMetni(std::string_view hostAdi);

}  // namespace ajan
