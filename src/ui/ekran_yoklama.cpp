// The X11 connection setup is written by hand: a dozen bytes out and the
// first byte of the answer in, where a client library would add a
// dependency the agent does not otherwise need.
#include "ui/ekran_yoklama.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace ui::ic {

namespace {

using Saat = std::chrono::steady_clock;

// The pause before a dropped connection is tried again: a reset takes a few milliseconds.
constexpr std::chrono::milliseconds kYenidenSorma{50};

// A connected local stream socket, or -1. `soyut` uses Linux's abstract namespace.
int baglan(const std::string& yol, bool soyut) {
  sockaddr_un adres{};
  adres.sun_family = AF_UNIX;
  const std::size_t bas = soyut ? 1 : 0;
  if (yol.size() + bas >= sizeof adres.sun_path) return -1;
  std::memcpy(adres.sun_path + bas, yol.data(), yol.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const auto uzunluk = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + bas + yol.size());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&adres), uzunluk) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The display number of a local X display (":0", ":1.0", "unix:2"); nothing for another host.
std::optional<std::string> yerelEkranNumarasi(std::string_view ekran) {
  const auto iki = ekran.rfind(':');
  if (iki == std::string_view::npos) return std::nullopt;
  const std::string_view makine = ekran.substr(0, iki);
  if (!makine.empty() && makine != "unix" && !makine.ends_with("/unix")) return std::nullopt;
  std::string_view numara = ekran.substr(iki + 1);
  numara = numara.substr(0, numara.find('.'));
  if (numara.empty() || numara.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return std::string(numara);
}

// What one X11 connection setup came to.
enum class XYaniti { Verdi, Dusurdu, Yok };

// Sends the X11 connection setup and waits until `son` for the first byte of
// any answer (success, failure or a demand for authentication: a live server
// either way).
XYaniti xYaniti(int fd, Saat::time_point son) {
  const std::array<unsigned char, 12> kurulum{'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (::send(fd, kurulum.data(), kurulum.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(kurulum.size())) {
    return errno == ECONNRESET || errno == EPIPE ? XYaniti::Dusurdu : XYaniti::Yok;
  }
  const auto kalan = std::chrono::ceil<std::chrono::milliseconds>(son - Saat::now());
  pollfd p{fd, POLLIN, 0};
  if (kalan.count() <= 0 || ::poll(&p, 1, static_cast<int>(kalan.count())) <= 0) return XYaniti::Yok;
  unsigned char ilk = 0;
  const ssize_t n = ::recv(fd, &ilk, 1, 0);
  if (n == 1) return XYaniti::Verdi;
  return n == 0 || errno == ECONNRESET ? XYaniti::Dusurdu : XYaniti::Yok;
}

// A local X server. One that resets when its last client leaves (Xvfb, or
// Xorg without -noreset) drops the connections it accepted meanwhile; that
// happens exactly when the dialog was its last client and just ended, so a
// dropped connection is asked again. A server that is gone refuses.
bool xSunucusuYanitVeriyor(const std::string& yol) {
  const auto son = Saat::now() + kEkranYanitSuresi;
  while (true) {
    int fd = baglan(yol, true);
    if (fd < 0) fd = baglan(yol, false);
    if (fd < 0) return false;
    const XYaniti yanit = xYaniti(fd, son);
    ::close(fd);
    if (yanit != XYaniti::Dusurdu) return yanit == XYaniti::Verdi;
    if (Saat::now() + kYenidenSorma >= son) return false;
    std::this_thread::sleep_for(kYenidenSorma);
  }
}

}  // namespace

bool EkranYanitVeriyor() {
  const char* x = std::getenv("DISPLAY");
  if (x != nullptr && *x != '\0') {
    const auto numara = yerelEkranNumarasi(x);
    if (!numara) return true;
    return xSunucusuYanitVeriyor("/tmp/.X11-unix/X" + *numara);
  }
  const char* w = std::getenv("WAYLAND_DISPLAY");
  if (w == nullptr || *w == '\0') return false;
  std::string yol = w;
  if (!yol.starts_with('/')) {
    const char* calisma = std::getenv("XDG_RUNTIME_DIR");
    if (calisma == nullptr || *calisma == '\0') return true;  // not ours to find
    yol = std::string(calisma) + "/" + yol;
  }
  const int fd = baglan(yol, false);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace ui::ic
