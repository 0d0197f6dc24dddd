// Where the device's key files live: the user's configuration directory.
#pragma once

#include <string>

#include "temel/hata.h"

namespace anahtar {

// The home directory from HOME, or "$HOME is not defined".
temel::Belki<std::string> EvDizini();

// The key directory: $XDG_CONFIG_HOME/tervan-uzak, else $HOME/.config/tervan-uzak.
// It is not created here.
temel::Belki<std::string> VarsayilanDizin();

// What VarsayilanDizin returns.
temel::Belki<std::string> varsayilanDizin();

}  // namespace anahtar
