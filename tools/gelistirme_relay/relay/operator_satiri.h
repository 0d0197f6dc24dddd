// The operator's desk for a person at the development relay's terminal: one
// command a line, one line for each event. Commands:
//   ajanlar
//   istek AJAN SURE KOMUT[,KOMUT…] METIN…
//   komut AJAN OTURUM KOMUT [PARAMETRELER-JSON]
//   kapat AJAN OTURUM [NEDEN]
// AJAN is "#N" (a connection), six digits (a code) or a nickname.
#pragma once

#include <string>
#include <string_view>

#include "gelistirme_relay/relay/operator_masasi.h"
#include "temel/hata.h"

namespace gelistirme {

inline constexpr std::string_view kOperatorKullanimi =
    "komutlar: ajanlar | istek AJAN SURE KOMUT[,KOMUT] METIN | komut AJAN OTURUM KOMUT [JSON] | "
    "kapat AJAN OTURUM [NEDEN]  (AJAN: #N, kod ya da takma ad)";

// Carries out one line; what to print, or the error.
temel::Belki<std::string> OperatorSatiri(OperatorMasasi& masa, std::string_view satir);

// One event as one line, whatever the agent sent: never a result's payload,
// its size instead.
std::string OlayMetni(const OperatorOlayi& olay);
// `s` with control characters replaced by "?".
std::string GuvenliSatir(std::string_view s);

}  // namespace gelistirme
