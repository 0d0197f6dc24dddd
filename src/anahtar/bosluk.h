// Trimming white space at both ends of a text, as people paste and type keys:
// ASCII white space and the Unicode spaces (no-break space, line separators…).
#pragma once

#include <string_view>

namespace anahtar {

// True for a code point with the Unicode White_Space property.
bool BoslukMu(char32_t nokta);

// The text without white space at its start and end; invalid bytes are kept.
std::string_view BoslukKirp(std::string_view metin);

}  // namespace anahtar
