// The development relay in the test's own process, on plain ws, with its log
// thrown away: what the tests of the real agent executable talk to.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "gelistirme_relay/relay/relay_sunucu.h"
#include "temel/gunlukcu.h"

namespace ajantest {

inline temel::Belki<std::unique_ptr<gelistirme::RelaySunucu>> SessizRelay(std::string host = "127.0.0.1") {
  gelistirme::RelayAyari ayar;
  ayar.Host = std::move(host);
  ayar.Gunlukcu = std::make_shared<temel::Gunlukcu>([](std::string_view) {});
  ayar.AlinanSiniri = 64;  // the frames the tests look at
  return gelistirme::RelaySunucu::Baslat(std::move(ayar));
}

}  // namespace ajantest
