// The three date forms HTTP/1.1 allows in a Date header.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace komut {

// The instant of an IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"), an RFC 850
// date ("Sunday, 06-Nov-94 08:49:37 GMT") or an asctime date
// ("Sun Nov  6 08:49:37 1994"), tried in that order; nothing when none fits
// or the year is before 1970 or 9999 and later (no server's clock says so).
std::optional<std::chrono::sys_seconds> httpTarihiCoz(std::string_view metin);

// (an − sunucu) in whole seconds, truncated toward zero, held within the
// range of int64 (computed in seconds: nanoseconds overflow within 292 years).
std::int64_t saatSapmasiSn(std::chrono::system_clock::time_point an, std::chrono::sys_seconds sunucu);

}  // namespace komut
