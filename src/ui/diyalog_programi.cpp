#include "ui/diyalog_programi.h"

#include <algorithm>
#include <cstdlib>

#include "ui/surec.h"

namespace ui {

bool KdeMasaustu() {
  const char* masaustu = std::getenv("XDG_CURRENT_DESKTOP");
  if (masaustu == nullptr) return false;
  std::string_view liste = masaustu;
  while (!liste.empty()) {
    const std::size_t son = std::min(liste.find(':'), liste.size());
    if (liste.substr(0, son) == "KDE") return true;
    liste.remove_prefix(std::min(son + 1, liste.size()));
  }
  return false;
}

std::string DiyalogProgramiBul() {
  const std::string kdialog(kKdeDiyalogProgrami);
  const bool kdialogVar = !ic::CalistirilabilirBul(kdialog).empty();
  if (kdialogVar && KdeMasaustu()) return kdialog;
  for (auto ad : kDiyalogProgramlari) {
    if (!ic::CalistirilabilirBul(std::string(ad)).empty()) return std::string(ad);
  }
  if (kdialogVar) return kdialog;
  return {};
}

const std::string& ProgramSecimi::Program() {
  std::call_once(birKez_, [this] {
    program_ = DiyalogProgramiBul();
    if (program_.empty()) program_ = kYedekDiyalogProgrami;
  });
  return program_;
}

ProgramSecimi& ProgramSecimi::Surec() {
  static ProgramSecimi secim;
  return secim;
}

}  // namespace ui
