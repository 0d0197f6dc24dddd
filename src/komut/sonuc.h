// The result every command answers with: the command's identifiers, and the
// same result as a failure. Shared by the dispatch and every command's pipeline.
#pragma once

#include <string>

#include "protokol/mesaj.h"

namespace komut {

// A result that carries the command's identifiers.
protokol::Sonuc temel(const protokol::Komut& komut);
// That result as a failure with `kod`.
protokol::Sonuc hata(protokol::Sonuc sonuc, std::string kod);

}  // namespace komut
