// The development relay (tools/gelistirme_relay) started in the test's own
// process, on 127.0.0.1 and a free port: the real relay the session tests
// drive from its operator's desk and the agent-process tests register with.
// Its address is RelaySunucu::Adres; wss with the certificate and key given,
// plain ws without.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "gelistirme_relay/relay/relay_sunucu.h"
#include "gelistirme_relay/relay/sertifika.h"
#include "temel/gunlukcu.h"
#include "temel/hata.h"

namespace testyardim {

struct GelistirmeRelayAyari {
  // Certificate chain and key for wss; null: plain ws.
  const gelistirme::PemDosyalari* Sertifika = nullptr;
  // The host agents dial and sign.
  std::string Host = "localhost";
  // Where the relay's log lines go; null: nowhere.
  std::shared_ptr<temel::Gunlukcu> Gunlukcu{};
  // How many of the latest frames agents sent it keeps for Alinanlar and
  // AlinanBekle; 0: none.
  std::size_t AlinanSiniri = 0;
};

// Starts it listening, with its own thread.
inline temel::Belki<std::unique_ptr<gelistirme::RelaySunucu>> GelistirmeRelayBaslat(
    GelistirmeRelayAyari ayar) {
  gelistirme::RelayAyari relay;
  if (ayar.Sertifika) {
    relay.Sunucu.Sertifika = ayar.Sertifika->Sertifika;
    relay.Sunucu.Anahtar = ayar.Sertifika->Anahtar;
  }
  relay.Host = std::move(ayar.Host);
  relay.Gunlukcu =
      ayar.Gunlukcu ? std::move(ayar.Gunlukcu) : std::make_shared<temel::Gunlukcu>([](std::string_view) {});
  relay.AlinanSiniri = ayar.AlinanSiniri;
  return gelistirme::RelaySunucu::Baslat(std::move(relay));
}

}  // namespace testyardim
