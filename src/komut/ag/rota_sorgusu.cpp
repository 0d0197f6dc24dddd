// One RTM_GETROUTE request and its answer, by hand: libnl (Debian's
// libnl-route-3) would bring a library and a cache for one message.
#include "komut/ag/rota_sorgusu.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

namespace komut {

namespace {

struct Soket {
  int fd;
  ~Soket() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool disariYonlenir(const boost::asio::ip::address& adres) {
  Soket s{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_ROUTE)};
  if (s.fd < 0) return false;
  // The kernel answers at once; a bound all the same.
  const timeval sinir{1, 0};
  if (::setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &sinir, sizeof sinir) != 0) return false;

  struct {
    nlmsghdr baslik;
    rtmsg rota;
    alignas(RTA_ALIGNTO) unsigned char ek[RTA_SPACE(16)];
  } istek{};
  const bool dort = adres.is_v4();
  const std::size_t boy = dort ? 4 : 16;
  istek.baslik.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg)) + RTA_SPACE(boy);
  istek.baslik.nlmsg_type = RTM_GETROUTE;
  istek.baslik.nlmsg_flags = NLM_F_REQUEST;
  istek.baslik.nlmsg_seq = 1;
  istek.rota.rtm_family = dort ? AF_INET : AF_INET6;
  istek.rota.rtm_dst_len = static_cast<unsigned char>(boy * 8);
  auto* hedef = reinterpret_cast<rtattr*>(istek.ek);
  hedef->rta_type = RTA_DST;
  hedef->rta_len = static_cast<unsigned short>(RTA_LENGTH(boy));
  if (dort) {
    const auto b = adres.to_v4().to_bytes();
    std::memcpy(RTA_DATA(hedef), b.data(), b.size());
  } else {
    const auto b = adres.to_v6().to_bytes();
    std::memcpy(RTA_DATA(hedef), b.data(), b.size());
  }
  sockaddr_nl cekirdek{};
  cekirdek.nl_family = AF_NETLINK;
  if (::sendto(s.fd, &istek, istek.baslik.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&cekirdek), sizeof cekirdek) < 0)
    return false;

  alignas(nlmsghdr) unsigned char yanit[8192];
  for (int tur = 0; tur < 8; ++tur) {
    sockaddr_nl kimden{};
    socklen_t kimdenBoy = sizeof kimden;
    const auto n = ::recvfrom(s.fd, yanit, sizeof yanit, 0, reinterpret_cast<sockaddr*>(&kimden), &kimdenBoy);
    if (n < 0) return false;
    if (kimden.nl_pid != 0) continue;  // only the kernel's word counts
    auto kalan = static_cast<unsigned int>(n);
    for (auto* m = reinterpret_cast<nlmsghdr*>(yanit); NLMSG_OK(m, kalan); m = NLMSG_NEXT(m, kalan)) {
      if (m->nlmsg_seq != istek.baslik.nlmsg_seq) continue;
      // An error (no route, unreachable, prohibit) or an acknowledgement without a route.
      if (m->nlmsg_type == NLMSG_ERROR || m->nlmsg_type == NLMSG_DONE) return false;
      if (m->nlmsg_type != RTM_NEWROUTE || m->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return false;
      const auto* rota = static_cast<const rtmsg*>(NLMSG_DATA(m));
      return rota->rtm_type == RTN_UNICAST;
    }
  }
  return false;
}

}  // namespace komut
