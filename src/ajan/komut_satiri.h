// The command line from arguments to a decision: parse, check the relay
// address and the nickname options, answer the version query. Everything
// here runs before the logger exists, so refusals are plain lines.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "ajan/secenekler.h"

namespace ajan {

inline constexpr int kCikisTamam = 0;
inline constexpr int kCikisKomutSatiri = 2;

// The process is to end now with this status.
struct Cikis {
  int kod;
};

// Parses and validates the arguments after the program name, adding any
// refusal, usage or version line to the texts for standard output and
// standard error. Returns the options when start-up should go on, otherwise
// the exit status.
std::variant<Secenekler, Cikis> komutSatiriniIsle(std::span<const std::string_view> argumanlar,
                                                  std::string& cikti, std::string& hataCikti);

}  // namespace ajan
