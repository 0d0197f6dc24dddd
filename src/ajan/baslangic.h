// The agent's run once the command line has passed and installation mode is
// not asked for: prepare the device key, decide what the agent offers, wire
// the access-code display to the relay client, run the client until a
// signal, "Kapat" or the relay ends the run, and turn that end into a log
// line and an exit status.
#pragma once

#include "ajan/secenekler.h"
#include "temel/gunlukcu.h"
#include "temel/hata.h"

namespace ajan {

// Exit status of a failure during start-up or of an unexpected end of the relay client.
inline constexpr int kCikisHata = 1;

// The whole run; returns the exit status. Logs to standard error.
int ajaniCalistir(const Secenekler& secenekler);

// How a run ended, decided by what the relay client's run returned.
enum class Bitis {
  Normal,      // no error, or the run's context was cancelled
  Guncelleme,  // the relay demands a newer agent
  Beklenmeyen, // anything else
};

// Only the bare distinguished errors count: a wrapped cancellation is unexpected.
Bitis bitisTuru(const temel::Belki<>& sonuc);

// Writes the end's log line and returns the exit status.
int bitisiBildir(const temel::Gunlukcu& log, const temel::Belki<>& sonuc);

}  // namespace ajan
