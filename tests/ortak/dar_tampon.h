// A narrow link between the client and a relay that both live in the test
// process (the scripted relay's `darTampon`): the agent's send buffer and the
// relay's receive buffer are fixed small, so a large result cannot be handed
// to the kernel whole and its write lasts until the relay reads. Also how
// much the agent's end still has to send.
#pragma once

#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace testyardim {

// The send buffer of the agent's socket and the receive buffer of the relay's
// (the kernel doubles both).
inline constexpr int kDarTampon = 64 * 1024;

struct Tamponlar {
  int soket = 0;            // connected sockets of that port found (both ends)
  std::int64_t toplam = 0;  // the two buffers as the kernel took them
};

// Calls f(fd, relayUcu) for every connected TCP socket of this process to or from `port`.
template <class F>
void RelayBaglantilari(std::uint16_t port, F f) {
  std::error_code ec;
  for (const auto& g : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(g.path().filename().c_str());
    sockaddr_in yerel{}, uzak{};
    socklen_t boy = sizeof yerel;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&yerel), &boy) != 0 || yerel.sin_family != AF_INET) continue;
    boy = sizeof uzak;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&uzak), &boy) != 0) continue;  // the listener
    if (ntohs(yerel.sin_port) == port) f(fd, true);
    if (ntohs(uzak.sin_port) == port) f(fd, false);
  }
}

// Fixes both buffers at kDarTampon, which also ends the kernel's growing them.
inline Tamponlar TamponlariDaralt(std::uint16_t port) {
  Tamponlar t;
  RelayBaglantilari(port, [&](int fd, bool relayUcu) {
    const int secenek = relayUcu ? SO_RCVBUF : SO_SNDBUF;
    if (::setsockopt(fd, SOL_SOCKET, secenek, &kDarTampon, sizeof kDarTampon) != 0) return;
    int deger = 0;
    socklen_t boy = sizeof deger;
    if (::getsockopt(fd, SOL_SOCKET, secenek, &deger, &boy) != 0) return;
    ++t.soket;
    t.toplam += deger;
  });
  return t;
}

// Bytes the agent's end of the connection has queued and the relay has not taken.
inline std::int64_t AjaninGonderilmemisi(std::uint16_t port) {
  std::int64_t n = 0;
  RelayBaglantilari(port, [&](int fd, bool relayUcu) {
    int kuyruk = 0;
    if (!relayUcu && ::ioctl(fd, SIOCOUTQ, &kuyruk) == 0) n += kuyruk;
  });
  return n;
}

}  // namespace testyardim
