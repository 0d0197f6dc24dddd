// Quoting for people and logs: `Tirnakla` is the %q form (double quotes with
// backslash escapes), `GunlukDegeri` quotes a log value only when it must.
#pragma once

#include <string>
#include <string_view>

namespace temel {

// The text in double quotes: `"` and `\` escaped, \a \b \f \n \r \t \v,
// other control bytes and invalid bytes as \xNN, other non-printable
// characters as \uNNNN or \UNNNNNNNN; printable characters unchanged.
std::string Tirnakla(std::string_view metin);

// True when a log value must be quoted: empty, or holding a space, "=", a
// double quote, a non-printable character or an invalid byte.
bool TirnakGerekir(std::string_view metin);

// The value as written in a log line.
std::string GunlukDegeri(std::string_view metin);

}  // namespace temel
