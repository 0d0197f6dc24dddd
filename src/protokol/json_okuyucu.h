// Reading the wire's JSON text.
//
// Our own reader instead of Boost.JSON: the wire is lenient where Boost.JSON
// is strict and the other way round. Lone surrogate escapes (\ud800) and
// invalid UTF-8 bytes inside strings must become U+FFFD (Boost.JSON refuses
// the first and keeps the second raw), keys select fields without regard to
// case (with Go's folds of the Kelvin sign and long s), the last duplicate key
// wins, and typed fields take only their own JSON kind (an integer field
// refuses 1.0). The parser is iterative with a depth bound, so a 16 MiB frame
// of '[' is an error value and not a stack overflow, and it finds the plain
// runs of strings many bytes a step (json_tarama.h).
//
// Errors read like Go's encoding/json: syntax errors ("invalid character 'x'
// looking for beginning of value", "unexpected end of JSON input") come before
// kind errors ("json: cannot unmarshal number 1.0 into field istek.zaman_asimi_sn
// of type int64"), and of each the first one in the text is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protokol/json.h"
#include "temel/hata.h"

namespace protokol::json {

// An array of strings; absent (null) is not the same as empty.
using MetinListesi = std::optional<std::vector<std::string>>;

// Where the value of one field of a record goes.
using AlanYeri = std::variant<std::string*, bool*, std::int64_t*, MetinListesi*, Nesne*>;

// One field of a record: its wire key (lower-case ASCII) and its place.
struct Alan {
  std::string_view anahtar;
  AlanYeri yer;
};

// The deepest nesting of arrays and objects accepted. Go's decoder allows
// 10000, but the values built here are freed, copied, compared and written
// recursively by the standard containers, and a debug build with sanitizers
// needs about 2 KiB of stack per level for that; no real message comes near
// this bound, and beyond it the message is refused either way.
inline constexpr std::size_t kEnFazlaDerinlik = 1000;

// The most values (of any kind, nested ones included) built into free-form
// fields from one text. A legal `parametreler` holds a handful and `alanlar`
// at most some hundreds; beyond this the text is refused.
inline constexpr std::size_t kEnFazlaDugum = 100'000;

// Reads `metin` as exactly one JSON object (whitespace around it allowed)
// into `alanlar`; `kayit` names the record in kind errors. Keys that select no
// field are checked for syntax and skipped; null leaves a field empty; a
// top-level null leaves every field as it is. Fields are not cleared first.
temel::Belki<> NesneOku(std::string_view metin, std::span<const Alan> alanlar, std::string_view kayit);

// Reads `metin` as exactly one JSON value of any kind; numbers become doubles.
temel::Belki<Deger> DegerOku(std::string_view metin);

// True when a received key selects the field key `alan`: equal but for case,
// folded as Go does (ASCII letters, K for the Kelvin sign, S for long s).
bool AnahtarEslesir(std::string_view anahtar, std::string_view alan);

}  // namespace protokol::json
