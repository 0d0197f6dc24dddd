// Whether the display the dialogs use still answers. GTK ends a dialog
// whose X server went away with exit status 1 and no word on its error
// output, exactly as when the user cancels it; only asking the display
// itself tells the two apart. Internal to this layer.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>

namespace ui::ic {

// How long a display may take to answer: generous, since a live server that
// answers late turns the user's "Reddet" into a lost display.
inline constexpr std::chrono::milliseconds kEkranYanitSuresi{1500};

// False when the local display named by DISPLAY (or, without one, the
// Wayland socket of WAYLAND_DISPLAY) does not answer within
// kEkranYanitSuresi; true when it does, and for a display on another host,
// which is not asked. Waits on the caller's executor, never blocking it.
boost::asio::awaitable<bool> EkranYanitVeriyor();

}  // namespace ui::ic
