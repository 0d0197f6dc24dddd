// Which resolved addresses the network commands may probe: never the
// machine itself (loopback, every address of its own interfaces and every
// address the kernel would deliver locally),
// link-local, multicast or unspecified addresses, and private ones only when
// the user allowed the internal network. An IPv6 address that carries an
// IPv4 address for a translator or tunnel (NAT64, SIIT, IPv4-compatible,
// 6to4, a Teredo server and client, ISATAP) is judged by that IPv4 address
// as well.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "temel/hata.h"

namespace komut {

// Every address assigned to one of the machine's interfaces now (getifaddrs),
// link-local zones dropped.
temel::Belki<std::vector<boost::asio::ip::address>> kendiAdresleri();

// The canonical text of the first address in `adresler` that passes (dotted
// decimal for IPv4, also written as ::ffff:a.b.c.d; RFC 5952 for IPv6), or
// empty text. Texts that are not IP addresses, zone suffixes included, are
// skipped. `kendi` are the machine's own addresses, refused like loopback.
std::string izinliIP(const std::vector<std::string>& adresler, bool icAgIzin,
                     std::span<const boost::asio::ip::address> kendi);
// The same with the machine's addresses read now, and only for an address
// the kernel routes out of the machine (rota_sorgusu.h), the IPv4 addresses
// it carries too: a range on lo or an AnyIP route makes addresses the
// machine's own that no interface lists. When they cannot be read nothing
// passes.
std::string izinliIP(const std::vector<std::string>& adresler, bool icAgIzin);

// `metin` as an address, IPv4 in IPv6 form turned into IPv4; nothing for
// anything else (zones included).
std::optional<boost::asio::ip::address> ipCoz(std::string_view metin);

// The canonical text of an address (IPv4 in IPv6 form as IPv4).
std::string kanonikMetin(const boost::asio::ip::address& adres);

}  // namespace komut
