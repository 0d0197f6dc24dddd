// What a WebSocket address (ws:// or wss://) says about where and how to dial.
#pragma once

#include <string>
#include <string_view>

#include "temel/hata.h"

namespace baglanti {

struct WsHedef {
  bool Tls = true;          // wss
  std::string Host;         // for the resolver and the certificate check; IPv6 without brackets
  bool IpAdresi = false;    // Host is an IP literal: checked as an address, no SNI
  std::string Port;         // the explicit port, or 443 / 80
  std::string HostBasligi;  // the Host header: the host, and the port when it is not the default
  std::string Hedef;        // path and query, "/" when the path is empty
};

// Parses `adres`; only the schemes ws and wss are accepted.
temel::Belki<WsHedef> WsHedefCoz(std::string_view adres);

}  // namespace baglanti
