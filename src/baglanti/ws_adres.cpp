#include "baglanti/ws_adres.h"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "temel/tirnak.h"

namespace baglanti {

temel::Belki<WsHedef> WsHedefCoz(std::string_view adres) {
  auto ayrik = boost::urls::parse_uri(adres);
  if (!ayrik) return temel::Hataf("adres çözülemedi: {}", ayrik.error().message());
  const boost::urls::url_view& u = *ayrik;

  WsHedef h;
  switch (u.scheme_id()) {
    case boost::urls::scheme::wss: h.Tls = true; break;
    case boost::urls::scheme::ws: h.Tls = false; break;
    default: return temel::Hataf("desteklenmeyen şema: {}", temel::Tirnakla(u.scheme()));
  }

  switch (u.host_type()) {
    case boost::urls::host_type::name: h.Host = u.host_name(); break;
    case boost::urls::host_type::ipv4:
    case boost::urls::host_type::ipv6:
      h.Host = u.host_address();
      h.IpAdresi = true;
      break;
    default: break;
  }
  if (h.Host.empty()) return temel::Hatali(std::string("adreste host yok"));

  const std::string varsayilan = h.Tls ? "443" : "80";
  h.Port = u.has_port() && !u.port().empty() ? std::string(u.port()) : varsayilan;
  h.HostBasligi = std::string(u.encoded_host());
  if (h.Port != varsayilan) h.HostBasligi += ":" + h.Port;

  h.Hedef = std::string(u.encoded_path());
  if (h.Hedef.empty()) h.Hedef = "/";
  if (u.has_query()) h.Hedef += "?" + std::string(u.encoded_query());
  return h;
}

}  // namespace baglanti
