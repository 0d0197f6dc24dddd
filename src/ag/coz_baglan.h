// Name resolution and TCP connect that a context can always end.
//
// The system resolver (getaddrinfo: hosts file, name servers) cannot be
// interrupted, so a lookup runs on a thread of its own and the caller only
// waits for it: when the context ends the wait ends at once, the late answer
// is dropped and nothing ever joins the lookup (not even process exit).
// Connecting tries the addresses in the order given, Happy Eyeballs style:
// the next attempt starts 250 ms after the previous one, or at once when it
// fails; the first connection wins and the others are closed.
//
// Used by the relay dial and by the network diagnoses. Awaitables run on the
// caller's executor; every socket is closed on every way out.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "temel/baglam.h"
#include "temel/hata.h"

namespace ag {

// How long the next connection attempt waits for the one before it.
inline constexpr std::chrono::milliseconds kSonrakiDenemeGecikmesi{250};

// How long a lookup is waited for, and how many may run in the whole agent
// (a lookup glibc has not given up still counts after its caller left).
inline constexpr std::chrono::seconds kCozumSuresi{10};
inline constexpr int kEnCokCozum = 4;

// Whose lookup it is: the last place is kept for the relay's own address, so
// names a command looked up can never keep the agent from its relay.
enum class CozumSirasi { Komut, Relay };

// The addresses of `host` for TCP, in the resolver's order (an IP literal
// gives itself). An unknown name, a resolver failure, a lookup not done in
// `kCozumSuresi` and one over `kEnCokCozum` are errors; the end of `baglam`
// gives its cause (temel::ErrIptal, temel::ErrSureDoldu) at once.
boost::asio::awaitable<temel::Belki<std::vector<boost::asio::ip::address>>> Coz(
    temel::BaglamPtr baglam, std::string host, CozumSirasi sira = CozumSirasi::Komut);

// A connected socket to one of `adresler` on `port`, tried as above; the error
// of the last attempt when none connects, or the context's cause when it ends
// first. An empty list is an error.
boost::asio::awaitable<temel::Belki<boost::asio::ip::tcp::socket>> Baglan(
    temel::BaglamPtr baglam, const std::vector<boost::asio::ip::address>& adresler, std::uint16_t port);

// Both steps, for a caller that has no use for the addresses themselves.
boost::asio::awaitable<temel::Belki<boost::asio::ip::tcp::socket>> CozVeBaglan(temel::BaglamPtr baglam,
                                                                               std::string host,
                                                                               std::uint16_t port);

}  // namespace ag
