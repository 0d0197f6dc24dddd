// The reconnect delay: a doubling, jittered wait between failed connections,
// and its text in log lines.
#pragma once

#include <chrono>
#include <random>
#include <string>

namespace baglanti {

// The first wait after a failure, and the shortest wait ever.
inline constexpr std::chrono::seconds kIlkGecikme{1};
inline constexpr std::chrono::seconds kGecikmeTabani{1};
// The doubled delay is capped here before the jitter is applied.
inline constexpr std::chrono::seconds kGecikmeTavani{30};

// The wait after `d`: 2·d capped at 30 s, times a factor uniform in
// [0.8, 1.2) drawn from `uretec`, truncated to nanoseconds, at least 1 s.
std::chrono::nanoseconds sonrakiGeciken(std::chrono::nanoseconds d, std::mt19937_64& uretec);

// The delay in seconds as logged: "1s", "2.4s", "35.999999999s".
std::string beklemeMetni(std::chrono::nanoseconds d);

}  // namespace baglanti
