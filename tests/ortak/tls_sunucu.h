// A server of the tests on a thread of its own: a listener with a TLS
// context (loaded from a certificate when given one) whose accepted
// connections go to the test's code on that thread. The handshake is left
// to that code, so one server may also answer in plain text or not at all.
// In a namespace test it listens in the servers' namespace (ortak/ad_alani.h)
// unless told to stay in the machine's own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "gelistirme_relay/relay/sertifika.h"
#include "ortak/ad_alani.h"

namespace testler {

class TlsSunucu {
 public:
  using Soket = boost::asio::ip::tcp::socket;
  using Akim = boost::asio::ssl::stream<Soket>;
  // Called on the server's thread with each accepted connection.
  using Kabul = std::function<void(Soket)>;

  // Listens on `uc` (port 0: a free one) with `sertifika`, if any.
  TlsSunucu(const boost::asio::ip::tcp::endpoint& uc,
            const std::optional<gelistirme::PemDosyalari>& sertifika, bool karsiAlanda = true)
      : tls_(boost::asio::ssl::context::tls_server),
        kabul_(karsiAlanda ? testyardim::KarsiAlanda([&] { return boost::asio::ip::tcp::acceptor(io_, uc); })
                           : boost::asio::ip::tcp::acceptor(io_, uc)),
        port_(kabul_.local_endpoint().port()) {
    if (sertifika) {
      tls_.use_certificate_chain_file(sertifika->Sertifika.string());
      tls_.use_private_key_file(sertifika->Anahtar.string(), boost::asio::ssl::context::pem);
    }
  }
  ~TlsSunucu() { Durdur(); }
  TlsSunucu(const TlsSunucu&) = delete;
  TlsSunucu& operator=(const TlsSunucu&) = delete;

  // Starts accepting on the server's thread.
  void Baslat(Kabul kabul) {
    boost::asio::co_spawn(
        io_,
        [this, kabul = std::move(kabul)]() -> boost::asio::awaitable<void> {
          for (;;) {
            auto [ec, soket] =
                co_await kabul_.async_accept(boost::asio::as_tuple(boost::asio::use_awaitable));
            if (ec) co_return;
            kabul(std::move(soket));
          }
        },
        boost::asio::detached);
    is_ = std::thread([this] { io_.run(); });
  }

  // Stops the server's thread. An owner whose members that thread uses calls
  // it first in its destructor, so nothing there runs on into members gone;
  // what is left on the thread goes with this value.
  void Durdur() {
    io_.stop();
    if (is_.joinable()) is_.join();
  }

  std::uint16_t Port() const { return port_; }
  boost::asio::io_context& Io() { return io_; }
  // The connection to speak TLS on, with this server's certificate.
  Akim TlsAkimi(Soket soket) { return Akim(std::move(soket), tls_); }

 private:
  // Before the io_context: connections still pending when it goes hold the TLS context.
  boost::asio::ssl::context tls_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor kabul_;
  std::uint16_t port_;
  std::thread is_;
};

}  // namespace testler
