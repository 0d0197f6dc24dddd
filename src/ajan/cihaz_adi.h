// The device name reported to the relay.
#pragma once

#include <string>

namespace ajan {

// The machine's host name; "cihaz" when it cannot be read or is empty.
std::string cihazAdi();

}  // namespace ajan
