// The session tests' name for the stand-in dialog program told apart by
// dialog kind (tests/ortak/sahte_diyalog.h).
#pragma once

#include "ortak/sahte_diyalog.h"

namespace testyardim {

using SahteDiyalog = testler::TureGoreSahteDiyalog;

}  // namespace testyardim
