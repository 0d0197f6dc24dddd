// The operator console of the development relay: a page served over the
// relay's own HTTPS port under /konsol/, and its live channel, a WebSocket
// at /konsol/canli that carries the agents, the catalog and every message of
// a support call between the page and the relay. Only the holder of the
// key printed at start gets in (konsol_erisim.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gelistirme_relay/konsol_erisim.h"
#include "gelistirme_relay/ws_sunucu.h"
#include "protokol/mesaj.h"
#include "temel/gunlukcu.h"
#include "temel/hata.h"

namespace gelistirme {

// A registered agent as the console lists it.
struct AjanBilgisi {
  std::uint64_t Baglanti = 0;
  std::string Kod;
  std::string TakmaAd;
  std::string Ad;
  std::string Surum;
  std::string Platform;
  std::string ParmakIzi;
  std::vector<std::string> Yetenekler;
  bool UI = false;
};

// What the console needs of the relay.
class KonsolRelayi {
 public:
  virtual ~KonsolRelayi() = default;
  virtual std::vector<AjanBilgisi> Ajanlar() const = 0;
  // Sends one message to the agent of connection `baglanti`.
  virtual temel::Belki<> Gonder(std::uint64_t baglanti, const protokol::Mesaj& mesaj) = 0;
};

class KonsolSunucu {
 public:
  KonsolSunucu(KonsolErisim erisim, std::shared_ptr<temel::Gunlukcu> log);
  ~KonsolSunucu();
  KonsolSunucu(const KonsolSunucu&) = delete;
  KonsolSunucu& operator=(const KonsolSunucu&) = delete;

  const KonsolErisim& Erisim() const;
  // The relay the console speaks through; null until it runs. It must stay
  // until it is replaced or the console is gone.
  void RelayBagla(KonsolRelayi* relay);

  // For SunucuAyari::Yonlendirici: answers or takes every request under /konsol.
  Yonlendirme Yonlendir(const HttpIstegi& istek);

  // What happens at the relay, from any thread.
  void AjanGeldi(const AjanBilgisi& ajan);
  void AjanGitti(std::uint64_t baglanti);
  // A karar, sonuc or kapat (or any other message) that an agent sent.
  void AjandanGeldi(std::uint64_t baglanti, const protokol::Mesaj& mesaj);

  struct Ic;

 private:
  std::shared_ptr<Ic> ic_;
};

}  // namespace gelistirme
