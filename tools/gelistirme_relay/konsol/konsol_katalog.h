// The command catalog as the console's page shows it: every command with its
// description and the form of its parameters.
#pragma once

#include "protokol/json.h"

namespace gelistirme {

// [{"ad", "aciklama", "parametreler": [{"ad", "etiket", "tur", "zorunlu", "secenekler"?}]}]
// in catalog order; `tur` is one of host, port, yol, secim, metin, bool.
protokol::json::Deger KonsolKatalogu();

}  // namespace gelistirme
