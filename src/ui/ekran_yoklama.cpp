// The X11 connection setup is written by hand: a dozen bytes out and the
// first byte of the answer in, where a client library would add a
// dependency the agent does not otherwise need, and would block the loop.
#include "ui/ekran_yoklama.h"

#include <sys/un.h>

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace ui::ic {

namespace {

namespace asio = boost::asio;
using yerel = asio::local::stream_protocol;
using namespace asio::experimental::awaitable_operators;
using Saat = std::chrono::steady_clock;
constexpr auto kDemet = asio::as_tuple(asio::use_awaitable);

// The pause before a dropped connection is tried again: a reset takes a few milliseconds.
constexpr std::chrono::milliseconds kYenidenSorma{50};

// What one attempt came to.
enum class Yanit {
  Verdi,    // a live server answered
  Dusurdu,  // accepted, then dropped before any answer: a server in the middle of a reset
  Yok,      // refused, no socket, or silent
};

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

bool dusurme(const boost::system::error_code& ec) {
  return ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::broken_pipe;
}

// Connects to `yol` (with a leading NUL, Linux's abstract namespace).
asio::awaitable<boost::system::error_code> baglan(yerel::socket& soket, const std::string& yol) {
  co_await asio::this_coro::throw_if_cancelled(false);
  boost::system::error_code ec;
  soket.close(ec);
  // A path the address cannot hold names no socket (the endpoint would throw).
  if (yol.size() >= sizeof(sockaddr_un::sun_path)) co_return asio::error::name_too_long;
  auto [hata] = co_await soket.async_connect(yerel::endpoint(yol), kDemet);
  co_return hata;
}

// Sends the X11 connection setup and waits for the first byte of any answer
// (success, failure or a demand for authentication: a live server either way).
asio::awaitable<Yanit> xKurulumu(yerel::socket& soket, const std::string& yol) {
  co_await asio::this_coro::throw_if_cancelled(false);
  auto hata = co_await baglan(soket, std::string(1, '\0') + yol);
  if (hata) hata = co_await baglan(soket, yol);
  if (hata) co_return Yanit::Yok;
  static constexpr std::array<unsigned char, 12> kKurulum{'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  auto [yazmaHatasi, yazilan] = co_await asio::async_write(soket, asio::buffer(kKurulum), kDemet);
  if (yazmaHatasi) co_return dusurme(yazmaHatasi) ? Yanit::Dusurdu : Yanit::Yok;
  std::array<unsigned char, 1> ilk{};
  auto [okumaHatasi, okunan] = co_await asio::async_read(soket, asio::buffer(ilk), kDemet);
  if (!okumaHatasi && okunan == 1) co_return Yanit::Verdi;
  co_return dusurme(okumaHatasi) ? Yanit::Dusurdu : Yanit::Yok;
}

// A local X server. One that resets when its last client leaves (Xvfb, or
// Xorg without -noreset) drops the connections it accepted meanwhile; that
// happens exactly when the dialog was its last client and just ended, so a
// dropped connection is asked again. A server that is gone refuses.
asio::awaitable<bool> xSunucusuYanitVeriyor(std::string yol) {
  co_await asio::this_coro::throw_if_cancelled(false);
  auto ex = co_await asio::this_coro::executor;
  yerel::socket soket(ex);
  asio::steady_timer saat(ex);
  const auto son = Saat::now() + kEkranYanitSuresi;
  while (true) {
    saat.expires_at(son);
    auto sonuc = co_await (xKurulumu(soket, yol) || saat.async_wait(kDemet));
    if (sonuc.index() != 0) co_return false;  // silent until the bound
    const Yanit yanit = std::get<0>(sonuc);
    if (yanit != Yanit::Dusurdu) co_return yanit == Yanit::Verdi;
    if (Saat::now() + kYenidenSorma >= son) co_return false;
    saat.expires_after(kYenidenSorma);
    (void)co_await saat.async_wait(kDemet);
  }
}

// A Wayland compositor: accepting the connection is answer enough.
asio::awaitable<bool> waylandYanitVeriyor(std::string yol) {
  co_await asio::this_coro::throw_if_cancelled(false);
  auto ex = co_await asio::this_coro::executor;
  yerel::socket soket(ex);
  asio::steady_timer saat(ex, kEkranYanitSuresi);
  auto sonuc = co_await (baglan(soket, yol) || saat.async_wait(kDemet));
  co_return sonuc.index() == 0 && !std::get<0>(sonuc);
}

}  // namespace

asio::awaitable<bool> EkranYanitVeriyor() {
  co_await asio::this_coro::throw_if_cancelled(false);
  const char* x = std::getenv("DISPLAY");
  if (x != nullptr && *x != '\0') {
    const auto numara = yerelEkranNumarasi(x);
    if (!numara) co_return true;
    co_return co_await xSunucusuYanitVeriyor("/tmp/.X11-unix/X" + *numara);
  }
  const char* w = std::getenv("WAYLAND_DISPLAY");
  if (w == nullptr || *w == '\0') co_return false;
  std::string yol = w;
  if (!yol.starts_with('/')) {
    const char* calisma = std::getenv("XDG_RUNTIME_DIR");
    if (calisma == nullptr || *calisma == '\0') co_return true;  // not ours to find
    yol = std::string(calisma) + "/" + yol;
  }
  co_return co_await waylandYanitVeriyor(std::move(yol));
}

}  // namespace ui::ic
