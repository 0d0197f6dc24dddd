// What a dialog program needs from the agent's environment: a display to
// show on and a UTF-8 locale. Without a UTF-8 codeset zenity refuses every
// argument that is not ASCII (exit status 255), so every Turkish text would
// fail. Internal to this layer.
#pragma once

#include <string>
#include <vector>

namespace ui::ic {

// The locale a child gets when the agent's own character type is not UTF-8.
inline constexpr const char* kYedekYerel = "C.UTF-8";

// True when the locale that the environment selects for character types
// (LC_ALL, LC_CTYPE, LANG) exists and is UTF-8.
bool YerelUtf8();

// The environment for a child: ours, with LC_ALL set to C.UTF-8 when our
// character type is not UTF-8.
std::vector<std::string> CocukOrtami();

// True when DISPLAY or WAYLAND_DISPLAY names a display.
bool EkranVar();

}  // namespace ui::ic
