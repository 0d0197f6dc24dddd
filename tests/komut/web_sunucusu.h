// Servers the network tests talk to, each a tests/ortak/tls_sunucu.h on a
// thread of its own (in a namespace test, in the servers' namespace:
// ortak/ad_alani.h): an HTTPS (or plain) server whose answer the test
// chooses, hostile ones included, and a TCP listener that only counts
// connections.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "ortak/tls_sunucu.h"

namespace komuttest {

enum class Davranis {
  Yanit,          // a whole answer with `Durum` and perhaps a Date header
  CevapsizKapat,  // reads the request, closes without a word
  SonsuzBaslik,   // a status line, then header lines for ever
  DevDurumSatiri, // a status line that never ends
  SonsuzGovde,    // a header, then body bytes for ever
  DuzMetin,       // no TLS: a plain-text banner at once
  Sessiz,         // reads the request and never answers
};

struct WebAyari {
  boost::asio::ip::address Adres;
  std::uint16_t Port = 0;  // 0: any free port
  // PEM chain (leaf first) and key; unused for DuzMetin.
  std::filesystem::path Sertifika, Anahtar;
  Davranis Tur = Davranis::Yanit;
  int Durum = 200;
  // The Date header: the server's clock moved by this much; none when empty.
  std::optional<std::chrono::seconds> TarihKaydirma = std::chrono::seconds(0);
  // The Date header's text as given, instead of the moved clock.
  std::optional<std::string> TarihMetni = std::nullopt;
};

class WebSunucusu {
 public:
  explicit WebSunucusu(WebAyari ayar);
  ~WebSunucusu();
  WebSunucusu(const WebSunucusu&) = delete;
  WebSunucusu& operator=(const WebSunucusu&) = delete;

  std::uint16_t Port() const { return sunucu_.Port(); }
  // The bytes of the first request received (up to its blank line).
  std::string IlkIstek() const;
  // Bytes written by the hostile answers so far.
  std::uint64_t YazilanBayt() const { return yazilan_; }

 private:
  boost::asio::awaitable<void> hizmet(testler::TlsSunucu::Soket soket);

  WebAyari ayar_;
  mutable std::mutex kilit_;
  std::string ilkIstek_;
  std::atomic<std::uint64_t> yazilan_{0};
  testler::TlsSunucu sunucu_;
};

// Accepts on `adres` and counts connections; nothing is read or written.
class TcpDinleyici {
 public:
  // In a namespace test, a listener of the rest of the network, or of the machine itself.
  enum class Yer { Karsi, Kendi };
  explicit TcpDinleyici(const boost::asio::ip::address& adres, std::uint16_t port = 0, Yer yer = Yer::Karsi);
  ~TcpDinleyici();
  TcpDinleyici(const TcpDinleyici&) = delete;
  TcpDinleyici& operator=(const TcpDinleyici&) = delete;
  std::uint16_t Port() const { return sunucu_.Port(); }
  // The connections accepted once `en_az` have been (or 5 s passed): the
  // kernel completes a connection before the listener's thread sees it.
  int Baglanti(int en_az) const;

 private:
  std::atomic<int> sayi_{0};
  testler::TlsSunucu sunucu_;
  // The accepted connections, kept open; the server's thread alone uses them.
  // After the server: they go before its io_context does.
  std::vector<testler::TlsSunucu::Soket> acik_;
};

}  // namespace komuttest
