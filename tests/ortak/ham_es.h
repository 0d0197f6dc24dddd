// A WebSocket peer that misbehaves below the WebSocket layer: it completes
// the upgrade (over TLS when given a certificate), then writes raw bytes of
// its choice (a close frame, a header announcing a huge frame) and keeps
// TCP open without another word. A tests/ortak/tls_sunucu.h on a thread of
// its own; every connection stays open until the peer is destroyed.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "gelistirme_relay/relay/sertifika.h"
#include "ortak/tls_sunucu.h"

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
      : bayt_(std::move(bayt)),
        tlsli_(sertifika != nullptr),
        sunucu_(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0),
                sertifika ? std::optional(*sertifika) : std::nullopt, false) {
    sunucu_.Baslat([this](testler::TlsSunucu::Soket soket) { kabulEt(std::move(soket)); });
  }
  ~HamEs() { sunucu_.Durdur(); }
  HamEs(const HamEs&) = delete;
  HamEs& operator=(const HamEs&) = delete;

  std::uint16_t Port() const { return sunucu_.Port(); }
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
  void kabulEt(testler::TlsSunucu::Soket soket) {
    {
      std::lock_guard k(kilit_);
      kabuller_.push_back(Saat::now());
    }
    if (tlsli_) {
      boost::asio::co_spawn(sunucu_.Io(), hizmet(sunucu_.TlsAkimi(std::move(soket))), boost::asio::detached);
    } else {
      boost::asio::co_spawn(sunucu_.Io(), hizmet(std::move(soket)), boost::asio::detached);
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

  std::string bayt_;
  bool tlsli_;
  mutable std::mutex kilit_;
  std::vector<Saat::time_point> kabuller_;
  std::vector<Saat::time_point> gonderimler_;
  testler::TlsSunucu sunucu_;
  // After the server: the connections go before its io_context does.
  std::vector<std::shared_ptr<void>> acik_;  // the server's thread only
};

}  // namespace testyardim
