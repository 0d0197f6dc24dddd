// The three date forms HTTP/1.1 allows in a Date header.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace komut {

// The instant of an IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"), an RFC 850
// date ("Sunday, 06-Nov-94 08:49:37 GMT") or an asctime date
// ("Sun Nov  6 08:49:37 1994"), tried in that order; nothing when none fits.
std::optional<std::chrono::sys_seconds> httpTarihiCoz(std::string_view metin);

}  // namespace komut
