// Which characters a dialog's layout may count as one column: those known
// to be narrow in every font a desktop may pick. Anything else (East Asian
// wide and fullwidth, ambiguous past the scripts of Europe, private use, unassigned, enclosing marks,
// separators, and every script whose glyphs some font draws wider than a
// Latin capital: a hex box for a missing glyph is already wider) counts as
// wide. A column is as wide as "W", so even a glyph one em wide fits
// it. Shared by the generator of src/ui/dar_karakterler.inc and the test
// that checks that table against ICU.
#pragma once

#include <unicode/uchar.h>

namespace karakter_genisligi {

// The scripts of Europe (Latin, Greek, Cyrillic, Armenian) end before U+0590.
inline constexpr UChar32 kAvrupaAlfabeleriSonu = 0x0590;

inline bool DarMi(UChar32 c) {
  switch (u_charType(c)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_NON_SPACING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL:
    case U_SPACE_SEPARATOR:
      break;
    default:
      return false;
  }
  switch (u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_NARROW:
    case U_EA_HALFWIDTH:
      // Halfwidth forms of East Asian scripts are narrow by definition.
      return true;
    case U_EA_NEUTRAL:
    case U_EA_AMBIGUOUS:
      // Ambiguous only for East Asian legacy fonts, which draw them one em
      // wide: still no wider than a Latin capital.
      return c < kAvrupaAlfabeleriSonu;
    default:
      return false;
  }
}

}  // namespace karakter_genisligi
