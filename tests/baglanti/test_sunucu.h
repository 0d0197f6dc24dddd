// Test helpers for everything that talks to a WebSocket peer: certificates
// by the tests' CA (tests/ortak/test_ca.h), trusted through SSL_CERT_FILE, a
// real Beast server on its own thread, a server that never answers, and
// running a coroutine to its end (tests/ortak/esyordam.h).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "gelistirme_relay/relay/sertifika.h"
#include "gelistirme_relay/relay/ws_sunucu.h"
#include "ortak/esyordam.h"

namespace testyardim {

// Made once per process in a temporary directory that goes at exit.
struct TestSertifikalari {
  std::filesystem::path Dizin;
  std::filesystem::path Ca;                    // what SSL_CERT_FILE names
  gelistirme::PemDosyalari Localhost;          // by the CA: localhost, 127.0.0.1, ::1
  gelistirme::PemDosyalari BaskaAd;            // by the CA: baska.example only
  gelistirme::PemDosyalari IpAdOlarak;         // by the CA: "127.0.0.1" as a DNS name, no IP entry
  gelistirme::PemDosyalari KendindenImzali;    // localhost and 127.0.0.1, signed by itself

  // Makes the set on the first call and points SSL_CERT_FILE at the CA.
  // Call it before any thread starts (it changes the environment).
  static const TestSertifikalari& Hazirla();
};

// A server with `sertifika` (null: plain ws) on 127.0.0.1 and a free port;
// fails the test when it cannot start.
std::unique_ptr<gelistirme::WsSunucu> SunucuBaslat(const gelistirme::PemDosyalari* sertifika,
                                                   gelistirme::Isleyici isleyici);

// Listens on 127.0.0.1 and never accepts: connections complete in the
// kernel and then hear nothing, not even a TLS answer.
class SessizSunucu {
 public:
  SessizSunucu();
  SessizSunucu(const SessizSunucu&) = delete;
  SessizSunucu& operator=(const SessizSunucu&) = delete;
  std::uint16_t Port() const;

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor kabul_;
};

// What a server's handlers saw, written on the server's thread and read by
// the test's.
class Olaylar {
 public:
  void Ekle(std::string olay);
  // Waits until `olay` has been added (at least once) or `sinir` passed.
  bool Bekle(const std::string& olay, std::chrono::milliseconds sinir);
  std::vector<std::string> Hepsi() const;

 private:
  mutable std::mutex kilit_;
  std::condition_variable degisti_;
  std::vector<std::string> olaylar_;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
std::uint16_t BosPort();

// Runs a coroutine on a fresh io_context on this thread until it completes.
using testler::Calistir;

}  // namespace testyardim
