// Which resolved addresses the network commands may probe: never the
// machine itself, link-local, multicast or unspecified addresses, and
// private ones only when the user allowed the internal network.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace komut {

// The canonical text of the first address in `adresler` that passes (dotted
// decimal for IPv4, also written as ::ffff:a.b.c.d; RFC 5952 for IPv6), or
// empty text. Texts that are not IP addresses, zone suffixes included, are skipped.
std::string izinliIP(const std::vector<std::string>& adresler, bool icAgIzin);

// `metin` as an address, IPv4 in IPv6 form turned into IPv4; nothing for
// anything else (zones included).
std::optional<boost::asio::ip::address> ipCoz(std::string_view metin);

// The canonical text of an address (IPv4 in IPv6 form as IPv4).
std::string kanonikMetin(const boost::asio::ip::address& adres);

}  // namespace komut
