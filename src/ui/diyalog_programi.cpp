#include "ui/diyalog_programi.h"

#include "ui/surec.h"

namespace ui {

std::string DiyalogProgramiBul() {
  for (auto ad : kDiyalogProgramlari) {
    if (!ic::CalistirilabilirBul(std::string(ad)).empty()) return std::string(ad);
  }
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
