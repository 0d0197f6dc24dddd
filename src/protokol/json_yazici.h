// Writing the wire's JSON text.
//
// Our own writer instead of Boost.JSON: the relay expects Go-compatible bytes
// exactly (`<` `>` `&` U+2028 U+2029 as \u escapes, each invalid UTF-8 byte as
// \ufffd, Go's float forms such as 1e+21 and 1e-7, map keys in byte order),
// and no library on the machine writes that form. Runs of bytes that need no
// escape are found many bytes a step (json_tarama.h) and copied in one piece.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protokol/json.h"
#include "temel/hata.h"

namespace protokol::json {

// Appends `metin` as a quoted JSON string.
void MetinYaz(std::string& cikti, std::string_view metin);

// Appends an integer in decimal.
void TamSayiYaz(std::string& cikti, std::int64_t n);

// Appends a double in its shortest round-trip form: plain decimal when
// 1e-6 <= |x| < 1e21 or x is 0, else exponent form (1e+21, 1e-7). NaN and
// the infinities cannot be written and give an error.
temel::Belki<> SayiYaz(std::string& cikti, double x);

// Appends any value; object keys come in ascending byte order at every depth.
temel::Belki<> DegerYaz(std::string& cikti, const Deger& deger);

// The JSON text of a value.
temel::Belki<std::string> Yaz(const Deger& deger);

}  // namespace protokol::json
