// A TCP port on 127.0.0.1 that stays taken for the test and never accepts:
// listening (whether the agent connected shows as a connection waiting in
// its queue) or only bound (so the agent is refused).
#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace testler {

class YerelPort {
 public:
  explicit YerelPort(bool dinle = true) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t boy = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (dinle && ::listen(fd_, 8) != 0) || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &boy) != 0) {
      ADD_FAILURE() << "local port";
    }
    port_ = ntohs(a.sin_port);
  }
  ~YerelPort() { ::close(fd_); }
  YerelPort(const YerelPort&) = delete;
  YerelPort& operator=(const YerelPort&) = delete;

  std::uint16_t Port() const { return port_; }
  // The agent's plain-ws relay address on this port.
  std::string RelayAdresi() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/uzak/ws"; }
  // Whether a connection is waiting to be accepted (taken and closed if so).
  bool BaglantiVar() {
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return false;
    ::close(c);
    return true;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace testler
