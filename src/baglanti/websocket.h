// The WebSocket connection to the relay: wss (TLS with the system's roots and
// host-name checking) or, for development addresses, plain ws. Every
// operation is a coroutine bounded by a context; when the context ends the
// operation fails and the connection is closed at once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "temel/baglam.h"
#include "temel/hata.h"

namespace baglanti {

// The largest message the agent accepts from the relay.
inline constexpr std::size_t kOkumaSiniri = 16 * 1024 * 1024;

// TCP keep-alive on the relay socket: probes after 60 s of silence, every
// 10 s, six unanswered ones end the connection; unacknowledged data gives up
// after the same two minutes.
inline constexpr int kCanliTutmaBosta = 60;
inline constexpr int kCanliTutmaAraligi = 10;
inline constexpr int kCanliTutmaSayisi = 6;
inline constexpr int kKullaniciZamanAsimiMs = (kCanliTutmaBosta + kCanliTutmaAraligi * kCanliTutmaSayisi) * 1000;

enum class CerceveTipi { Metin, Ikili };

// "metin" or "ikili", the frame type's name in error texts.
std::string_view CerceveTipiAdi(CerceveTipi tip);

// One whole received message.
struct Cerceve {
  CerceveTipi Tip = CerceveTipi::Metin;
  std::string Veri;
};

// One open connection. All operations must run on the executor that dialled
// it; at most one read and one write may be pending at a time. Errors already
// carry their step's prefix ("baglanti: dial: …", "baglanti: okuma: …",
// "baglanti: yazma: …"); an ended context stays recognisable through them.
class WebSocket {
 public:
  class Akim;

  explicit WebSocket(std::shared_ptr<Akim> akim);
  WebSocket(const WebSocket&) = delete;
  WebSocket& operator=(const WebSocket&) = delete;
  // Closes the connection if it is still open.
  ~WebSocket();

  // Resolves, connects (every address, Happy Eyeballs style: ag::Baglan),
  // performs TLS (for wss) and the WebSocket upgrade of `adres`, all before
  // `baglam` ends; a lookup still running then is abandoned. The socket has
  // TCP keep-alive. The read limit starts at kOkumaSiniri.
  static boost::asio::awaitable<temel::Belki<std::unique_ptr<WebSocket>>> Bagla(temel::BaglamPtr baglam,
                                                                                std::string adres);

  // Messages longer than `bayt` make the read fail and end the connection.
  void OkumaSiniriKoy(std::size_t bayt);

  // Reads one whole message. A close frame or an over-limit message from the
  // relay ends the read at once and closes the socket.
  boost::asio::awaitable<temel::Belki<Cerceve>> Oku(temel::BaglamPtr baglam);

  // Sends `veri` as one text message.
  boost::asio::awaitable<temel::Belki<>> MetinYaz(temel::BaglamPtr baglam, std::string veri);

  // Closes the socket at once, without the closing handshake; pending
  // operations fail. Idempotent.
  void HemenKapat();

 private:
  std::shared_ptr<Akim> akim_;
};

}  // namespace baglanti
