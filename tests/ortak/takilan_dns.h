// A name server that hangs its clients the one way glibc cannot bound: every
// UDP query is answered with the truncated flag set and nothing else, and the
// TCP retry that follows is accepted and never answered. Listens on port 53
// of the given address (made in the servers' namespace by the caller).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace testler {

class TakilanDns {
 public:
  explicit TakilanDns(const std::string& adres) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    if (::inet_pton(AF_INET, adres.c_str(), &a.sin_addr) != 1) return;
    udp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    tcp_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int evet = 1;
    ::setsockopt(tcp_, SOL_SOCKET, SO_REUSEADDR, &evet, sizeof evet);
    const auto* sa = reinterpret_cast<const sockaddr*>(&a);
    if (::bind(udp_, sa, sizeof a) != 0 || ::bind(tcp_, sa, sizeof a) != 0 || ::listen(tcp_, 64) != 0) return;
    hazir_ = true;
    is_ = std::thread([this] { dongu(); });
  }
  ~TakilanDns() {
    dur_ = true;
    if (is_.joinable()) is_.join();
    for (int s : tutulan_) ::close(s);
    if (udp_ >= 0) ::close(udp_);
    if (tcp_ >= 0) ::close(tcp_);
  }
  TakilanDns(const TakilanDns&) = delete;
  TakilanDns& operator=(const TakilanDns&) = delete;

  bool Hazir() const { return hazir_; }
  // TCP retries taken so far.
  int TcpKabul() const { return kabul_; }

 private:
  void dongu() {
    while (!dur_) {
      pollfd p[2] = {{udp_, POLLIN, 0}, {tcp_, POLLIN, 0}};
      if (::poll(p, 2, 50) <= 0) continue;
      if (p[0].revents & POLLIN) {
        unsigned char soru[512];
        sockaddr_storage kimden{};
        socklen_t boy = sizeof kimden;
        const auto n = ::recvfrom(udp_, soru, sizeof soru, 0, reinterpret_cast<sockaddr*>(&kimden), &boy);
        if (n >= 12) {
          // The query sent back as its answer, with QR, TC and RA set and no
          // records (without RA or AA glibc takes it for a referral and moves on).
          soru[2] = static_cast<unsigned char>(soru[2] | 0x80 | 0x02);
          soru[3] = static_cast<unsigned char>(soru[3] | 0x80);
          ::sendto(udp_, soru, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&kimden), boy);
        }
      }
      if (p[1].revents & POLLIN) {
        const int s = ::accept4(tcp_, nullptr, nullptr, SOCK_CLOEXEC);
        if (s >= 0) {
          tutulan_.push_back(s);  // held open, never answered
          ++kabul_;
        }
      }
    }
  }

  int udp_ = -1, tcp_ = -1;
  bool hazir_ = false;
  std::atomic<bool> dur_{false};
  std::atomic<int> kabul_{0};
  std::vector<int> tutulan_;
  std::thread is_;
};

}  // namespace testler
