// A WebSocket peer that misbehaves below the WebSocket layer: it completes
// the upgrade (over TLS when given a certificate), then writes raw bytes of
// its choice (a close frame, a header announcing a huge frame) and keeps
// TCP open without another word. Runs on a thread of its own; every
// connection stays open until the peer is destroyed.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "gelistirme_relay/relay/sertifika.h"

namespace testyardim {

// A close frame from the server (unmasked): status 1000.
inline std::string KapatmaCercevesi() { return std::string("\x88\x02\x03\xe8", 4); }
// The header of a text frame announcing 1 GiB, and no payload.
inline std::string GigabaytBasligi() { return std::string("\x81\x7f\x00\x00\x00\x00\x40\x00\x00\x00", 10); }

class HamEs {
 public:
  using Saat = std::chrono::steady_clock;

  // `sertifika` null: plain ws.
  HamEs(const gelistirme::PemDosyalari* sertifika, std::string bayt)
      : tls_(boost::asio::ssl::context::tls_server),
        kabul_(io_, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)),
        bayt_(std::move(bayt)),
        tlsli_(sertifika != nullptr) {
    if (sertifika) {
      tls_.use_certificate_chain_file(sertifika->Sertifika.string());
      tls_.use_private_key_file(sertifika->Anahtar.string(), boost::asio::ssl::context::pem);
    }
    boost::asio::co_spawn(io_, kabulEt(), boost::asio::detached);
    is_ = std::thread([this] { io_.run(); });
  }
  ~HamEs() {
    io_.stop();
    is_.join();
  }
  HamEs(const HamEs&) = delete;
  HamEs& operator=(const HamEs&) = delete;

  std::uint16_t Port() const { return kabul_.local_endpoint().port(); }
  // When the raw bytes went out, one entry per upgraded connection.
  std::vector<Saat::time_point> Gonderimler() const {
    std::lock_guard k(kilit_);
    return gonderimler_;
  }
  // When connections were accepted (before any upgrade).
  std::vector<Saat::time_point> Kabuller() const {
    std::lock_guard k(kilit_);
    return kabuller_;
  }

 private:
  boost::asio::awaitable<void> kabulEt() {
    for (;;) {
      boost::system::error_code ec;
      auto soket = co_await kabul_.async_accept(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
      if (ec) co_return;
      {
        std::lock_guard k(kilit_);
        kabuller_.push_back(Saat::now());
      }
      if (tlsli_) {
        boost::asio::co_spawn(io_, hizmet<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>>(
                                       boost::asio::ssl::stream<boost::asio::ip::tcp::socket>(std::move(soket), tls_)),
                              boost::asio::detached);
      } else {
        boost::asio::co_spawn(io_, hizmet<boost::asio::ip::tcp::socket>(std::move(soket)), boost::asio::detached);
      }
    }
  }

  template <class Akim>
  boost::asio::awaitable<void> hizmet(Akim akim) {
    namespace websocket = boost::beast::websocket;
    boost::system::error_code ec;
    auto tamam = boost::asio::redirect_error(boost::asio::use_awaitable, ec);
    if constexpr (!std::is_same_v<Akim, boost::asio::ip::tcp::socket>) {
      co_await akim.async_handshake(boost::asio::ssl::stream_base::server, tamam);
      if (ec) co_return;
    }
    auto ws = std::make_shared<websocket::stream<Akim>>(std::move(akim));
    co_await ws->async_accept(tamam);
    if (ec) co_return;
    {
      // Noted before the write: the agent may act on the bytes before this
      // coroutine runs again.
      std::lock_guard k(kilit_);
      gonderimler_.push_back(Saat::now());
    }
    co_await boost::asio::async_write(ws->next_layer(), boost::asio::buffer(bayt_), tamam);
    // Kept open, and read from so that the peer's writes never block.
    std::vector<char> cop(4096);
    for (;;) {
      co_await ws->next_layer().async_read_some(boost::asio::buffer(cop), tamam);
      if (ec) break;
    }
    // The agent closed its side; ours stays as it is until the peer goes.
    acik_.push_back(ws);
  }

  boost::asio::io_context io_;
  boost::asio::ssl::context tls_;
  boost::asio::ip::tcp::acceptor kabul_;
  std::string bayt_;
  bool tlsli_;
  std::thread is_;
  mutable std::mutex kilit_;
  std::vector<Saat::time_point> kabuller_;
  std::vector<Saat::time_point> gonderimler_;
  std::vector<std::shared_ptr<void>> acik_;  // io thread only
};

}  // namespace testyardim
