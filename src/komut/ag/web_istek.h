// One HTTP/1.1 GET over an established TLS connection, and the answer's
// status and Date header.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>

#include "temel/baglam.h"

namespace komut {

using TlsAkimi = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

// Bounds on what a server can make us hold: the status line and headers
// together, and the part of the body read (and thrown away).
inline constexpr std::size_t kBaslikEnCok = 64 * 1024;
inline constexpr std::size_t kGovdeEnCok = 4096;
inline constexpr auto kOkumaSuresi = std::chrono::seconds(3);

// The request line "GET <yol> HTTP/1.1", Host `hedef` (never a port),
// User-Agent "TervanUzakDestek-Tani/1" and Connection "close", written
// under `yazmaSiniri`; then the answer read under a fresh 3 s deadline (and
// `baglam`). `durum` receives the status (left at 0 when no answer is read);
// the result is the server's time from its Date header, if it has one.
boost::asio::awaitable<std::optional<std::chrono::sys_seconds>> webIstek(temel::BaglamPtr baglam,
                                                                       temel::BaglamPtr yazmaSiniri, TlsAkimi& akim,
                                                                       std::string hedef, std::string yol,
                                                                       int& durum);

}  // namespace komut
