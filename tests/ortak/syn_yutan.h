// A TCP address that swallows SYNs, on loopback and without privileges: a
// listener with a backlog of zero whose accept queue is filled and never
// drained. The kernel then drops every further SYN, so a connect to it hangs
// (retransmitting) exactly as to a host that drops packets.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testler {

class SynYutan {
 public:
  // Listens on `adres`:`port` (0: any free port) and fills the queue;
  // Hazir() tells whether a connect there now hangs.
  SynYutan(const std::string& adres, std::uint16_t port) {
    sockaddr_in uc{};
    uc.sin_family = AF_INET;
    uc.sin_port = htons(port);
    if (::inet_pton(AF_INET, adres.c_str(), &uc.sin_addr) != 1) return;
    dinleyen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (dinleyen_ < 0) return;
    int evet = 1;
    ::setsockopt(dinleyen_, SOL_SOCKET, SO_REUSEADDR, &evet, sizeof evet);
    if (::bind(dinleyen_, reinterpret_cast<sockaddr*>(&uc), sizeof uc) != 0 || ::listen(dinleyen_, 0) != 0) return;
    socklen_t boy = sizeof uc;
    ::getsockname(dinleyen_, reinterpret_cast<sockaddr*>(&uc), &boy);
    port_ = ntohs(uc.sin_port);
    // Connect until one does not complete: that one's SYN was dropped.
    for (int i = 0; i < 16; ++i) {
      int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (s < 0) return;
      dolduranlar_.push_back(s);
      ::connect(s, reinterpret_cast<sockaddr*>(&uc), sizeof uc);
      pollfd p{s, POLLOUT, 0};
      if (::poll(&p, 1, 300) == 0) {
        hazir_ = true;
        return;
      }
    }
  }
  ~SynYutan() {
    for (int s : dolduranlar_) ::close(s);
    if (dinleyen_ >= 0) ::close(dinleyen_);
  }
  SynYutan(const SynYutan&) = delete;
  SynYutan& operator=(const SynYutan&) = delete;

  bool Hazir() const { return hazir_; }
  std::uint16_t Port() const { return port_; }

 private:
  int dinleyen_ = -1;
  std::vector<int> dolduranlar_;
  std::uint16_t port_ = 0;
  bool hazir_ = false;
};

}  // namespace testler
