// A small WebSocket server (Boost.Beast) over TLS or plain TCP, serving each
// accepted connection with a coroutine on its own io thread. The core of the
// development relay and of the tests that need a real WebSocket peer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "temel/hata.h"

namespace gelistirme {

inline constexpr std::size_t kSunucuOkumaSiniri = 16 * 1024 * 1024;
// How long a client has for the TLS handshake and the request head.
inline constexpr std::chrono::milliseconds kElSikismaSiniri{10'000};
inline constexpr std::size_t kEnFazlaBaglanti = 512;
inline constexpr std::size_t kAdresBasinaBaglanti = 64;

// One received message.
struct Gelen {
  bool Metin = true;
  std::string Veri;
};

// One accepted WebSocket connection. The coroutine operations run on the
// server's io thread only; Gonder and Kes may be called from any thread.
class SunucuBaglantisi {
 public:
  class Akim;

  SunucuBaglantisi(std::uint64_t no, std::shared_ptr<Akim> akim);
  SunucuBaglantisi(const SunucuBaglantisi&) = delete;
  SunucuBaglantisi& operator=(const SunucuBaglantisi&) = delete;
  ~SunucuBaglantisi();

  // The connection's number within the server, from 1.
  std::uint64_t No() const { return no_; }
  // The upgrade request: target and header fields (names lower-case).
  const std::string& IstekHedefi() const;
  const std::multimap<std::string, std::string>& IstekBasliklari() const;
  // The host name the client sent by SNI (empty for plain ws or none).
  const std::string& Sni() const;
  // The client's address, as text.
  const std::string& UzakAdres() const;

  // The largest message the next reads accept (io thread).
  void OkumaSiniriKoy(std::size_t bayt);
  // Marks the connection as settled (registered, say): until then a
  // newcomer from a full address, or to a full server, may push it out.
  void Yerlesti();
  // Bounds what Gonder may leave waiting to be written: a message that
  // would go past `bayt` drops the connection instead, and `tasti` is told
  // once (on the calling thread). Set before the first Gonder.
  void GondermeSiniriKoy(std::size_t bayt, std::function<void()> tasti);

  // Reads one whole message.
  boost::asio::awaitable<temel::Belki<Gelen>> Oku();
  // Writes one message (as one frame), after the writes queued before it.
  boost::asio::awaitable<temel::Belki<>> Yaz(std::string veri, bool metin = true);
  // Sends the closing handshake with a normal status and waits for it.
  boost::asio::awaitable<void> KapatmaGonder();
  // Queues a message from any thread; false when it went past the bound
  // of GondermeSiniriKoy and the connection is dropped.
  bool Gonder(std::string veri, bool metin = true);
  // The same, for one text shared by several connections.
  bool Gonder(std::shared_ptr<const std::string> veri, bool metin = true);
  // Drops the connection at once, from any thread.
  void Kes();
  // The io thread's executor.
  boost::asio::any_io_executor Yurutucu() const;

 private:
  std::uint64_t no_;
  std::shared_ptr<Akim> akim_;
};

using BaglantiPtr = std::shared_ptr<SunucuBaglantisi>;
// Serves one connection; when it returns, the connection is dropped.
using Isleyici = std::function<boost::asio::awaitable<void>(BaglantiPtr)>;

// One HTTP request as it arrived, before any WebSocket upgrade.
struct HttpIstegi {
  std::string Yontem;
  std::string Hedef;
  std::multimap<std::string, std::string> Basliklar;  // names lower-case
  bool Yukseltme = false;                             // asks for a WebSocket upgrade
};

// An answer sent instead of an upgrade; the connection closes after it.
struct HttpCevabi {
  unsigned Durum = 200;
  std::vector<std::pair<std::string, std::string>> Basliklar;
  std::string Govde;
};

// What becomes of one request: an HTTP answer, or its upgrade served by
// another handler; neither: the server's own handler takes the upgrade.
struct Yonlendirme {
  std::optional<HttpCevabi> Cevap;
  Isleyici Baska;
  // The connection has places of its own (the operator's console): it does
  // not count against its address's cap and is never pushed out for another.
  bool AyriYer = false;
};

struct SunucuAyari {
  std::string Adres = "127.0.0.1";
  std::uint16_t Port = 0;  // 0: any free port
  // Certificate chain and key files (PEM); none: plain ws.
  std::optional<std::filesystem::path> Sertifika;
  std::optional<std::filesystem::path> Anahtar;
  std::size_t OkumaSiniri = kSunucuOkumaSiniri;
  std::chrono::milliseconds ElSikismaSiniri = kElSikismaSiniri;
  // Open connections, in total and per client address. Per address, those
  // not yet settled (SunucuBaglantisi::Yerlesti) and those settled are
  // bounded apart: a newcomer over the bound pushes out the address's oldest
  // unsettled one, and one that settles over it the address's oldest
  // settled one, so registered agents cannot keep anyone out. Connections
  // routed with AyriYer (the console) are in neither count and never pushed
  // out. Over the total bound the oldest connection not yet settled from
  // anywhere goes; with none, the newcomer.
  std::size_t EnFazlaBaglanti = kEnFazlaBaglanti;
  std::size_t AdresBasinaBaglanti = kAdresBasinaBaglanti;
  // Told (on the io thread) when a connection fails before its upgrade completes.
  std::function<void(const temel::Hata&)> ElSikismaHatasi;
  // Asked (on the io thread) about every request before it is upgraded; none: always upgrade.
  std::function<Yonlendirme(const HttpIstegi&)> Yonlendirici;
};

class WsSunucu {
 public:
  // Binds and starts serving on a thread of its own.
  static temel::Belki<std::unique_ptr<WsSunucu>> Baslat(const SunucuAyari& ayar, Isleyici isleyici);
  WsSunucu(const WsSunucu&) = delete;
  WsSunucu& operator=(const WsSunucu&) = delete;
  // Stops: drops every connection and joins the thread.
  ~WsSunucu();

  std::uint16_t Port() const;
  bool Tls() const;
  // "wss://<host>:<port><yol>" (or ws://) for this server.
  std::string Adres(std::string_view host, std::string_view yol = "/") const;
  // Connections whose upgrade completed, so far.
  std::uint64_t BaglantiSayisi() const;
  // Drops every open connection (the server keeps listening).
  void HepsiniKes();
  // Stops listening and drops every connection; idempotent.
  void Durdur();

  struct Ic;

 private:
  explicit WsSunucu(std::unique_ptr<Ic> ic);
  std::unique_ptr<Ic> ic_;
};

}  // namespace gelistirme
