// What a process holds open, read from /proc: its descriptors with what they
// point to, whether one is close-on-exec, and the socket that listens on a
// local path.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace testler {

// Descriptor number → what its link in /proc/<pid>/fd names ("/a/file", "socket:[123]", …).
inline std::map<int, std::string> Tanimlayicilar(pid_t pid) {
  std::map<int, std::string> sonuc;
  std::error_code ec;
  const auto dizin = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
  for (auto it = std::filesystem::directory_iterator(dizin, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::error_code lec;
    auto hedef = std::filesystem::read_symlink(it->path(), lec);
    if (lec) continue;  // closed meanwhile (the listing's own descriptor, for one)
    sonuc[std::stoi(it->path().filename().string())] = hedef.string();
  }
  return sonuc;
}

// The descriptor of `pid` that points to `hedef`, if any.
inline std::optional<int> TanimlayiciBul(pid_t pid, const std::string& hedef) {
  for (const auto& [fd, ne] : Tanimlayicilar(pid)) {
    if (ne == hedef) return fd;
  }
  return std::nullopt;
}

// Whether descriptor `fd` of `pid` is closed on exec (the O_CLOEXEC bit of the flags in fdinfo).
inline bool CalistirmadaKapanir(pid_t pid, int fd) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
  for (std::string satir; std::getline(f, satir);) {
    if (satir.rfind("flags:", 0) == 0) return (std::stoul(satir.substr(6), nullptr, 8) & O_CLOEXEC) != 0;
  }
  return false;
}

// "socket:[inode]" of the socket bound to local path `yol`, as /proc/<pid>/fd names it.
inline std::optional<std::string> YerelSoket(const std::string& yol) {
  std::ifstream f("/proc/net/unix");
  std::string satir;
  std::getline(f, satir);  // the heading
  while (std::getline(f, satir)) {
    // Num RefCount Protocol Flags Type St Inode [Path]
    std::istringstream s(satir);
    std::string num, ref, protokol, bayrak, tur, durum, inode, ad;
    s >> num >> ref >> protokol >> bayrak >> tur >> durum >> inode >> ad;
    if (ad == yol) return "socket:[" + inode + "]";
  }
  return std::nullopt;
}

// A local stream socket listening at `yol`, as a stranger's would; counts
// the connections that reached it.
class YerelDinleyici {
 public:
  explicit YerelDinleyici(const std::string& yol) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    yol.copy(a.sun_path, sizeof a.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << yol;
    EXPECT_EQ(::listen(fd_, 16), 0);
  }
  YerelDinleyici(const YerelDinleyici&) = delete;
  YerelDinleyici& operator=(const YerelDinleyici&) = delete;
  ~YerelDinleyici() { ::close(fd_); }

  // Connections accepted so far (all that are waiting are taken now).
  std::size_t Kabuller() {
    for (int b; (b = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      ::close(b);
      ++kabul_;
    }
    return kabul_;
  }

 private:
  int fd_;
  std::size_t kabul_ = 0;
};

}  // namespace testler
