// Unicode simple case folding of one code point, as ICU's u_foldCase and
// Go's unicode.SimpleFold orbits define it: 'A' → 'a', 'Σ' and 'ς' → 'σ',
// KELVIN SIGN → 'k'. Our own table rather than ICU: the agent needs only
// this, and ICU brought some 400 kB of mapped code (and libm) into a process
// that should stay small while it idles.
#pragma once

namespace temel {

char32_t BasitKatla(char32_t nokta);

}  // namespace temel
