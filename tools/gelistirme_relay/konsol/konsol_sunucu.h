// The operator console of the development relay: a page served over the
// relay's own HTTPS port under /konsol/, and its live channel, a WebSocket
// at /konsol/canli that carries the agents, the catalog and every message of
// a support call between the page and the relay. Only the holder of the
// key printed at start gets in (konsol_erisim.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gelistirme_relay/konsol/konsol_erisim.h"
#include "gelistirme_relay/relay/operator_masasi.h"
#include "gelistirme_relay/relay/ws_sunucu.h"
#include "temel/gunlukcu.h"

namespace gelistirme {

class KonsolSunucu {
 public:
  KonsolSunucu(KonsolErisim erisim, std::shared_ptr<temel::Gunlukcu> log);
  ~KonsolSunucu();
  KonsolSunucu(const KonsolSunucu&) = delete;
  KonsolSunucu& operator=(const KonsolSunucu&) = delete;

  const KonsolErisim& Erisim() const;
  // The relay's operator desk the console speaks through, from now on. The
  // desk must outlive the console or be replaced first.
  void MasaBagla(OperatorMasasi* masa);

  // The Host values (name and port, as browsers send them) the console is
  // served under; a request naming any other gets 403. None until set.
  void HostlarKoy(std::vector<std::string> hostlar);
  // The names a browser may use for a relay listening on `adres`:`port`
  // whose agents dial `host`: with the port, and also without it on 443;
  // listening on every address (0.0.0.0, ::), the machine's own `arayuzler` too.
  static std::vector<std::string> Hostlar(const std::string& adres, const std::string& host, std::uint16_t port,
                                          const std::vector<std::string>& arayuzler = {});
  // This machine's interface addresses, as text.
  static std::vector<std::string> ArayuzAdresleri();
  static constexpr std::uint16_t kVarsayilanHttpsPortu = 443;

  // For SunucuAyari::Yonlendirici: answers or takes every request under /konsol.
  Yonlendirme Yonlendir(const HttpIstegi& istek);

  struct Ic;

 private:
  std::shared_ptr<Ic> ic_;
  OperatorMasasi::Abonelik abonelik_;
};

}  // namespace gelistirme
