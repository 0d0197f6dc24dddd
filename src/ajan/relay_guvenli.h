// The relay address guard: only an encrypted (wss) address on the built-in
// relay host may be used, so a fake or plain-text relay cannot be slipped in
// through the command line or a doctored autostart entry.
#pragma once

#include <string_view>

#include "temel/hata.h"

namespace ajan {

// Nothing when the address may be used, else an error saying why it is
// refused. UZAK_GELISTIRME=1 (read on every call) lifts the guard.
temel::Belki<void> relayGuvenli(std::string_view relay);

// True when the two texts are equal under Unicode simple case folding
// (Go's strings.EqualFold); invalid UTF-8 bytes match only themselves.
bool esitHarfDuyarsiz(std::string_view a, std::string_view b);

}  // namespace ajan
