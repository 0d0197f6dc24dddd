// How the kernel would route an address: asked over rtnetlink
// (RTM_GETROUTE, which needs no privilege), so that an address the machine
// itself answers, whatever its interfaces' addresses say (a whole range on
// lo, an AnyIP `local` route), is never a target.
#pragma once

#include <boost/asio/ip/address.hpp>

namespace komut {

// True when the kernel routes `adres` to an ordinary unicast next hop or
// link. A local, broadcast, anycast, multicast, blackhole, unreachable or
// prohibit route, no route at all, and a question the kernel did not answer
// in time are all false.
bool disariYonlenir(const boost::asio::ip::address& adres);

}  // namespace komut
