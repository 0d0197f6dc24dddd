// The text of the consent question: the operator's own words, then a list
// the agent writes of what is really being asked for, so that the operator's
// free text alone cannot mislead the person at the desk.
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
// Most lines the operator's text may take, so the list below it always shows.
inline constexpr std::size_t kOperatorSatirSiniri = 16;

// The operator's text (unchanged when it fits in kOperatorSatirSiniri lines
// of the dialog's width, cut with an ellipsis otherwise), a blank line,
// "İstenen işlemler:" and one line per command with its catalog description.
std::string OnayMetni(std::string_view operatorMetni, const std::vector<std::string>& komutlar);

}  // namespace ui
