// Private namespaces for the tests (root only), in two kinds:
// - AD_ALANINDA: a whole test in a private network and mount namespace, with
//   hosts and resolver files of its own and a network laid out below;
// - YalnizPkiKokleri: the calling thread alone in a private mount namespace
//   where the system's root certificates lie only where Fedora keeps them.
// Both begin alike: a mount namespace of its own whose mounts stay private.
//
// A network namespace must be entered before a process has threads, so for
// AD_ALANINDA the test's process forks; the child enters new network and
// mount namespaces, binds the given hosts (and resolver) file over
// /etc/hosts (/etc/resolv.conf), and executes this same test program again,
// for this one test only. The parent reports the child's verdict.
//
// In there, two network namespaces meet through a veth pair:
// - the test's own (the agent's machine): loopback and an `ifb` device
//   holding the machine's addresses (kAdAlaniKendi*) with default routes
//   through it; an ifb device drops silently whatever is routed to it, so an
//   unassigned address there is a host that never answers;
// - a second one, the rest of the network, holding the servers' addresses
//   (kAdAlaniIPv4, kAdAlaniOzelIPv4, kAdAlaniIPv6), reached through host
//   routes over the veth pair. `KarsiAlanda` runs code (a listener's
//   socket, made there and used from anywhere) in that namespace.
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

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/x509.h>

extern char** environ;

namespace testyardim {

// The servers' addresses, in the other namespace.
inline constexpr const char* kAdAlaniIPv4 = "198.51.100.1";
inline constexpr const char* kAdAlaniOzelIPv4 = "10.20.30.1";
inline constexpr const char* kAdAlaniIPv6 = "2001:db8::1";
// The machine's own addresses, on the ifb device; the first is the source
// of the default route.
inline constexpr const char* kAdAlaniKendiIPv4 = "198.51.100.2";     // in 198.51.100.0/24
inline constexpr const char* kAdAlaniKendiOzelIPv4 = "10.20.30.2";  // in 10.20.30.0/28
inline constexpr const char* kAdAlaniKendiIPv6 = "2001:db8::2";     // in 2001:db8::/32
// Routed to the ifb device and assigned to nobody: silently dropped.
inline constexpr const char* kAdAlaniSessizIPv4 = "198.51.100.77";

struct AdAlaniAyari {
  std::string Hosts = "127.0.0.1 localhost\n::1 localhost\n";
  // Empty: no name server, so names the hosts file lacks fail at once.
  std::string ResolvConf;
};

enum class AdAlaniRolu { Icerde, Disarda, Yetkisiz };

namespace ad_alani_ic {

inline constexpr const char* kOrtam = "UZAK_TEST_AD_ALANI";

// Unshares `bayraklar` with a new mount namespace and keeps its mounts from
// the rest of the system. System calls alone: safe in a forked child.
enum class AyirmaHatasi { Yok, Unshare, Mount };
inline AyirmaHatasi baglamaAlaniAyir(int bayraklar) {
  if (::unshare(bayraklar | CLONE_NEWNS) != 0) return AyirmaHatasi::Unshare;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return AyirmaHatasi::Mount;
  return AyirmaHatasi::Yok;
}

inline std::string geciciYaz(const std::string& icerik) {
  std::string yol = (std::filesystem::temp_directory_path() / "ad-alani-XXXXXX").string();
  const int fd = ::mkstemp(yol.data());
  if (fd < 0) return {};
  const bool tamam = ::write(fd, icerik.data(), icerik.size()) == static_cast<ssize_t>(icerik.size());
  ::fchmod(fd, 0644);
  ::close(fd);
  return tamam ? yol : std::string();
}

// The other namespace, open for the test's whole run; -1 outside one.
inline int& karsiAlan() {
  static int fd = -1;
  return fd;
}

inline bool kabukta(const std::string& metin) {
  return std::system(("set -e; exec >/dev/null; " + metin).c_str()) == 0;
}

inline int alanAc() { return ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC); }

inline bool agiKur() {
  const std::string s(kAdAlaniIPv4), o(kAdAlaniOzelIPv4), a(kAdAlaniIPv6);
  const std::string ks(kAdAlaniKendiIPv4), ko(kAdAlaniKendiOzelIPv4), ka(kAdAlaniKendiIPv6);
  if (!kabukta("ip link set lo up; ip link add ifb0 type ifb; ip link set ifb0 up; ip addr add " + ks +
             "/24 dev ifb0; ip addr add " + ko + "/28 dev ifb0; ip -6 addr add " + ka +
             "/32 dev ifb0 nodad; ip route add default dev ifb0; ip -6 route add default dev ifb0; "
             "ip link add veth0 type veth peer name veth1")) {
    return false;
  }
  // The other namespace: made by this thread, which then comes back.
  const int kendi = alanAc();
  if (kendi < 0 || ::unshare(CLONE_NEWNET) != 0) return false;
  const int karsi = alanAc();
  if (karsi < 0 || ::setns(kendi, CLONE_NEWNET) != 0) return false;
  karsiAlan() = karsi;
  if (!kabukta("ip link set veth1 netns /proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(karsi))) {
    return false;
  }
  if (::setns(karsi, CLONE_NEWNET) != 0) return false;
  // Servers answer the machine through the veth pair; IPv6 by a fixed
  // link-local next hop (neighbour discovery answers only for addresses of
  // the interface asked on, and the machine's are on ifb0).
  const bool karsiTamam = kabukta("ip link set lo up; ip link set veth1 up; ip addr add " + s +
                                "/32 dev veth1; ip addr add " + o + "/32 dev veth1; ip -6 addr add fe80::b/64 dev "
                                "veth1 nodad; ip -6 addr add " + a + "/128 dev veth1 nodad; ip route add default dev "
                                "veth1; ip -6 route add default via fe80::a dev veth1");
  if (::setns(kendi, CLONE_NEWNET) != 0) return false;
  ::close(kendi);
  return karsiTamam && kabukta("ip link set veth0 up; ip -6 addr add fe80::a/64 dev veth0 nodad; ip route add " + s +
                             "/32 dev veth0 src " + ks + "; ip route add " + o + "/32 dev veth0 src " + ko +
                             "; ip -6 route add " + a + "/128 via fe80::b dev veth0 src " + ka);
}

}  // namespace ad_alani_ic

// Runs `is` with the calling thread in the servers' namespace (sockets made
// there stay there); outside a namespace test it just runs it.
template <class F>
auto KarsiAlanda(F is) -> decltype(is()) {
  const int karsi = ad_alani_ic::karsiAlan();
  if (karsi < 0) return is();
  struct Don {
    int kendi = ad_alani_ic::alanAc();
    ~Don() {
      if (kendi >= 0) {
        EXPECT_EQ(::setns(kendi, CLONE_NEWNET), 0);
        ::close(kendi);
      }
    }
  } don;
  EXPECT_EQ(::setns(karsi, CLONE_NEWNET), 0);
  return is();
}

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
    switch (baglamaAlaniAyir(CLONE_NEWNET)) {
      case AyirmaHatasi::Unshare: ::_exit(120);
      case AyirmaHatasi::Mount: ::_exit(121);
      case AyirmaHatasi::Yok: break;
    }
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

// The thread's own mount namespace in which the system's root certificates
// live only where Fedora keeps them: OpenSSL's own directory and /etc are
// covered by empty tmpfs mounts, and /etc/pki/tls/certs/ca-bundle.crt holds
// `demet`. Other threads keep the real view; the namespace ends with the
// thread. Empty on success, else what failed.
inline std::string YalnizPkiKokleri(const std::filesystem::path& demet) {
  namespace fs = std::filesystem;
  const auto hata = [](const std::string& ne) { return ne + ": " + std::strerror(errno); };
  switch (ad_alani_ic::baglamaAlaniAyir(0)) {
    case ad_alani_ic::AyirmaHatasi::Unshare: return hata("unshare");
    case ad_alani_ic::AyirmaHatasi::Mount: return hata("mount private");
    case ad_alani_ic::AyirmaHatasi::Yok: break;
  }
  const std::string openssl = X509_get_default_cert_area();
  for (const std::string& yer : {openssl, std::string("/etc")}) {
    std::error_code ec;
    if (!fs::is_directory(yer, ec)) continue;
    if (::mount("tmpfs", yer.c_str(), "tmpfs", 0, "size=4m") != 0) return hata("mount " + yer);
  }
  std::error_code ec;
  fs::create_directories("/etc/pki/tls/certs", ec);
  if (ec) return "mkdir /etc/pki/tls/certs: " + ec.message();
  fs::copy_file(demet, "/etc/pki/tls/certs/ca-bundle.crt", ec);
  if (ec) return "copy: " + ec.message();
  return {};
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
