#include "komut/ag/yerel_ip.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace komut {

std::string yerelIP() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  sockaddr_in hedef{};
  hedef.sin_family = AF_INET;
  hedef.sin_port = htons(80);
  ::inet_pton(AF_INET, "1.1.1.1", &hedef.sin_addr);
  std::string sonuc;
  sockaddr_in yerel{};
  socklen_t uzunluk = sizeof yerel;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&hedef), sizeof hedef) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&yerel), &uzunluk) == 0 && yerel.sin_family == AF_INET) {
    char metin[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &yerel.sin_addr, metin, sizeof metin)) sonuc = metin;
  }
  ::close(fd);
  return sonuc;
}

}  // namespace komut
