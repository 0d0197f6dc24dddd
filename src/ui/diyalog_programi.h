// Which external program shows our dialogs: kdialog on a KDE desktop
// (XDG_CURRENT_DESKTOP names KDE) where it is installed, else the first of
// zenity and matedialog on the executable search path, else kdialog where
// only it is there. qarma is never used: it accepts
// without a click (on "--help", "-h" or "--timeout" anywhere in its words,
// and Enter on its default "Yes"), and it ignores our button labels.
#pragma once

#include <array>
#include <mutex>
#include <string>
#include <string_view>

namespace ui {

// The dialog programs we can drive, in order of preference.
inline constexpr std::array<std::string_view, 2> kDiyalogProgramlari{"zenity", "matedialog"};
// KDE's own dialog program, driven by its own words (kdialog_arayuz.h).
inline constexpr std::string_view kKdeDiyalogProgrami = "kdialog";
// The name used when none is found; starting it then fails.
inline constexpr std::string_view kYedekDiyalogProgrami = "zenity";

// True when XDG_CURRENT_DESKTOP, a list separated by colons, names KDE.
bool KdeMasaustu();

// The dialog program to use, looked up anew at every call; empty when none.
std::string DiyalogProgramiBul();

// The dialog program of one run, chosen at its first use and kept after.
class ProgramSecimi {
 public:
  ProgramSecimi() = default;
  ProgramSecimi(const ProgramSecimi&) = delete;
  ProgramSecimi& operator=(const ProgramSecimi&) = delete;

  // The chosen program's name ("zenity" when the search found none).
  const std::string& Program();

  // The choice shared by the whole process.
  static ProgramSecimi& Surec();

 private:
  std::once_flag birKez_;
  std::string program_;
};

}  // namespace ui
