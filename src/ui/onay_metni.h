// The text of the consent question. The agent's own list of what is really
// being asked for comes first; the operator's words follow under a label
// that says who wrote them. Whatever the operator writes (a list of its own,
// line separators, a thousand lines) it cannot come before the agent's list
// nor push the buttons off the screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The heading of the list of requested actions.
inline constexpr std::string_view kIstenenIslemler = "İstenen işlemler:";
// Each action's line begins with this.
inline constexpr std::string_view kIslemImi = "• ";
// Shown for a name the command catalog does not know (never the name itself).
inline constexpr std::string_view kTanimsizIslem = "Tanımsız işlem";
// Added to the line of a command this computer cannot carry out.
inline constexpr std::string_view kYapilamazImi = " (bu bilgisayarda yapılamaz)";
// The label above the operator's words.
inline constexpr std::string_view kOperatorEtiketi = "Destek görevlisinin yazdığı mesaj:";
// The consent question's layout: wider lines than other dialogs, so that
// the whole catalog fits, and a cap on all of its lines that keeps the
// window (and both buttons) on a 1024x768 screen.
inline constexpr std::size_t kOnaySatirGenisligi = 72;
inline constexpr std::size_t kOnayAzamiSatir = 36;
inline constexpr int kOnayPencereGenisligi = 640;
// Most lines the operator's text may take; at least kOperatorEnAzSatir stay
// for it whatever the list takes.
inline constexpr std::size_t kOperatorSatirSiniri = 12;
inline constexpr std::size_t kOperatorEnAzSatir = 3;

// "İstenen işlemler:" and one line per command with its catalog description
// (marked when `calisir` says this platform cannot run it), a blank line,
// kOperatorEtiketi and the operator's text, every line break in it made a
// line feed and the whole laid out at kOnaySatirGenisligi columns.
std::string OnayMetni(std::string_view operatorMetni, const std::vector<std::string>& komutlar,
                      bool (*calisir)(std::string_view komut));

}  // namespace ui
