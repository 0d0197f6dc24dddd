// The agent's command-line options and their parser.
//
// The parser is our own: the options follow the single/double-dash rules of
// Go's flag package (a flag takes a value only after "=", a text option also
// takes the next argument, parsing stops at the first non-dash argument, "-"
// or "--", the last value wins, -h/-help print the usage). Boost.Program_options
// differs on all of these (it treats "-kod" as short options, takes positional
// arguments, accepts "--kur evet"), so it cannot be used here.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ajan/derleme_sabitleri.h"
#include "temel/hata.h"

namespace ajan {

struct Secenekler {
  std::string relay{kRelayAdresi};
  bool kur = false;
  bool kod = false;
  std::string anahtarDosya;
  bool icAgIzin = false;
  bool yeniKod = false;
  bool surum = false;
  bool otomatikBaslat = false;
  std::string takmaAd;
  bool takmaAdSil = false;
  int gecmis = 0;  // sessions of the history to print; 0: not asked
  bool kaldir = false;

  bool operator==(const Secenekler&) const = default;
};

// Returned by the parser when -h, -help, --h or --help was given.
inline const temel::HataKimligi ErrYardim{"yardım istendi"};

// Parses the arguments after the program name: the options, ErrYardim, or an
// error whose text is the parser's one-line complaint.
temel::Belki<Secenekler> secenekleriAyristir(std::span<const std::string_view> argumanlar);

// The usage summary: every option with its kind of value, help text and
// non-empty default, in alphabetical order; ends with a newline.
std::string kullanimMetni();

}  // namespace ajan
