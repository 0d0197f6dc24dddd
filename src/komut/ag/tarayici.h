// The user's default web browser, from the desktop's MIME association files.
#pragma once

#include <string>
#include <string_view>

namespace komut {

// The browser named by ~/.config/mimeapps.list, else by
// ~/.local/share/applications/mimeapps.list; empty text when neither names
// one we recognise or HOME is not set.
std::string varsayilanTarayici();
// The handler of the https scheme in one association file: the first line
// "x-scheme-handler/https=…" in any group, cut at ";"; empty when none.
std::string httpsIsleyici(const std::string& yol);
// The browser a desktop-entry name stands for, or empty text.
std::string tarayiciAdiDesktop(std::string_view isleyici);

}  // namespace komut
