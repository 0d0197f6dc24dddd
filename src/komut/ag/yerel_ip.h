// The machine's outgoing local address.
#pragma once

#include <string>

namespace komut {

// The source address the kernel picks for 1.1.1.1:80, found by connecting a
// UDP socket (which sends nothing); empty text on any failure.
std::string yerelIP();

}  // namespace komut
