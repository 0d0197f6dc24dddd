// Runs a test in a private network and mount namespace (needs root).
//
// Namespaces must be entered before a process has threads, so the test's
// process forks; the child enters new network and mount namespaces, binds
// the given hosts (and resolver) file over /etc/hosts (/etc/resolv.conf),
// and executes this same test program again, for this one test only. In
// there, the helper brings up loopback and an `ifb` device holding
// documentation addresses with default routes through it; an ifb device
// drops silently whatever is routed to it, so an unassigned address on it
// is a host that never answers. The parent reports the child's verdict.
//
//   TEST(Grup, Ad) {
//     AD_ALANINDA(testyardim::AdAlaniAyari{.Hosts = "198.51.100.1 site.test\n"});
//     ... runs in the namespace ...
//   }
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace testyardim {

// The addresses on the ifb device. The private one has the longer prefix,
// so the resolver's address sorting puts it before the public one.
inline constexpr const char* kAdAlaniIPv4 = "198.51.100.1";   // in 198.51.100.0/24
inline constexpr const char* kAdAlaniOzelIPv4 = "10.20.30.1";  // in 10.20.30.0/28
inline constexpr const char* kAdAlaniIPv6 = "2001:db8::1";     // in 2001:db8::/32
// Routed to the device and assigned to nobody: silently dropped.
inline constexpr const char* kAdAlaniSessizIPv4 = "198.51.100.77";

struct AdAlaniAyari {
  std::string Hosts = "127.0.0.1 localhost\n::1 localhost\n";
  // Empty: no name server, so names the hosts file lacks fail at once.
  std::string ResolvConf;
};

enum class AdAlaniRolu { Icerde, Disarda, Yetkisiz };

namespace ad_alani_ic {

inline constexpr const char* kOrtam = "UZAK_TEST_AD_ALANI";

inline std::string geciciYaz(const std::string& icerik) {
  std::string yol = (std::filesystem::temp_directory_path() / "ad-alani-XXXXXX").string();
  const int fd = ::mkstemp(yol.data());
  if (fd < 0) return {};
  const bool tamam = ::write(fd, icerik.data(), icerik.size()) == static_cast<ssize_t>(icerik.size());
  ::fchmod(fd, 0644);
  ::close(fd);
  return tamam ? yol : std::string();
}

inline bool agiKur() {
  const std::string komut = std::string("set -e; exec >/dev/null; ") +
                            "ip link set lo up; ip link add ifb0 type ifb; ip link set ifb0 up; " +
                            "ip addr add " + kAdAlaniIPv4 + "/24 dev ifb0; " + "ip addr add " + kAdAlaniOzelIPv4 +
                            "/28 dev ifb0; " + "ip -6 addr add " + kAdAlaniIPv6 + "/32 dev ifb0 nodad; " +
                            "ip route add default dev ifb0; ip -6 route add default dev ifb0";
  return std::system(komut.c_str()) == 0;
}

}  // namespace ad_alani_ic

// In the child: sets up the network and says Icerde. In the parent: runs the
// child, reports its failure and says Disarda. Without root: Yetkisiz.
inline AdAlaniRolu AdAlani(const AdAlaniAyari& ayar) {
  using namespace ad_alani_ic;
  if (const char* isaret = std::getenv(kOrtam); isaret && std::strcmp(isaret, "1") == 0) {
    EXPECT_TRUE(agiKur()) << "ad alanında ağ kurulamadı";
    return AdAlaniRolu::Icerde;
  }
  if (::geteuid() != 0) return AdAlaniRolu::Yetkisiz;

  const auto* bilgi = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filtre = std::string("--gtest_filter=") + bilgi->test_suite_name() + "." + bilgi->name();
  const std::string hosts = geciciYaz(ayar.Hosts);
  const std::string resolv = geciciYaz(ayar.ResolvConf);
  EXPECT_FALSE(hosts.empty() || resolv.empty());
  // Everything the child needs is made before fork: it only makes system calls.
  std::vector<std::string> ortam;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "GTEST_OUTPUT=", 13) != 0 && std::strncmp(*e, kOrtam, std::strlen(kOrtam)) != 0) {
      ortam.emplace_back(*e);
    }
  }
  ortam.push_back(std::string(kOrtam) + "=1");
  std::vector<char*> ortamp;
  for (auto& e : ortam) ortamp.push_back(e.data());
  ortamp.push_back(nullptr);
  std::string program = "/proc/self/exe";
  std::vector<char*> argv = {program.data(), const_cast<char*>(filtre.c_str()), nullptr};

  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) ::_exit(120);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(121);
    if (::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) ::_exit(122);
    if (::mount(resolv.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) ::_exit(123);
    ::execve(program.c_str(), argv.data(), ortamp.data());
    ::_exit(124);
  }
  int durum = 0;
  const bool bekledi = pid > 0 && ::waitpid(pid, &durum, 0) == pid;
  ::unlink(hosts.c_str());
  ::unlink(resolv.c_str());
  EXPECT_TRUE(bekledi && WIFEXITED(durum) && WEXITSTATUS(durum) == 0)
      << "ad alanındaki test başarısız (durum " << durum << ", çıkış " << (WIFEXITED(durum) ? WEXITSTATUS(durum) : -1)
      << ")";
  return AdAlaniRolu::Disarda;
}

}  // namespace testyardim

// Continues the test inside the namespace; the outer run only reports. Never
// skipped under CI (which runs as root): without root there it fails.
#define AD_ALANINDA(ayar)                                                                 \
  do {                                                                                    \
    const auto ad_alani_rolu_ = ::testyardim::AdAlani(ayar);                              \
    if (ad_alani_rolu_ == ::testyardim::AdAlaniRolu::Disarda) return;                     \
    if (ad_alani_rolu_ == ::testyardim::AdAlaniRolu::Yetkisiz) {                          \
      if (std::getenv("CI")) FAIL() << "ağ ad alanı testleri CI'da root ister";           \
      GTEST_SKIP() << "ağ ad alanı için root gerekir";                                    \
    }                                                                                     \
  } while (0)
