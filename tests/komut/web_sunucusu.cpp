#include "web_sunucusu.h"

#include "ortak/ad_alani.h"

#include <ctime>
#include <string_view>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <fmt/format.h>

namespace komuttest {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

std::string httpTarihi(std::chrono::seconds kaydirma) {
  const std::time_t t = std::time(nullptr) + kaydirma.count();
  std::tm tm{};
  gmtime_r(&t, &tm);
  char metin[64];
  std::strftime(metin, sizeof metin, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return metin;
}

template <class Akim>
asio::awaitable<bool> yaz(Akim& akim, std::string_view veri, std::atomic<std::uint64_t>& sayac) {
  auto [ec, n] = co_await asio::async_write(akim, asio::buffer(veri), kTuple);
  sayac += n;
  co_return !ec;
}

}  // namespace

WebSunucusu::WebSunucusu(WebAyari ayar)
    : ayar_(std::move(ayar)),
      tls_(asio::ssl::context::tls_server),
      kabul_(testyardim::KarsiAlanda([&] { return tcp::acceptor(io_, tcp::endpoint(ayar_.Adres, ayar_.Port)); })) {
  port_ = kabul_.local_endpoint().port();
  if (ayar_.Tur != Davranis::DuzMetin) {
    tls_.use_certificate_chain_file(ayar_.Sertifika.string());
    tls_.use_private_key_file(ayar_.Anahtar.string(), asio::ssl::context::pem);
  }
  auto baglanti = [this](tcp::socket soket) -> asio::awaitable<void> {
    if (ayar_.Tur == Davranis::DuzMetin) {
      co_await yaz(soket, "SSH-2.0-OpenSSH_9.2 duz metin\r\n", yazilan_);
      co_return;
    }
    asio::ssl::stream<tcp::socket> akim(std::move(soket), tls_);
    auto [hs] = co_await akim.async_handshake(asio::ssl::stream_base::server, kTuple);
    if (hs) co_return;
    asio::streambuf gelen(16 * 1024);
    auto [ec, n] = co_await asio::async_read_until(akim, gelen, "\r\n\r\n", kTuple);
    if (ec) co_return;
    {
      std::lock_guard k(kilit_);
      if (ilkIstek_.empty()) ilkIstek_.assign(asio::buffers_begin(gelen.data()), asio::buffers_begin(gelen.data()) + n);
    }
    const std::string dolgu(4096, 'a');
    switch (ayar_.Tur) {
      case Davranis::Yanit: {
        std::string yanit = fmt::format("HTTP/1.1 {} Durum\r\n", ayar_.Durum);
        if (ayar_.TarihMetni) {
          yanit += "Date: " + *ayar_.TarihMetni + "\r\n";
        } else if (ayar_.TarihKaydirma) {
          yanit += "Date: " + httpTarihi(*ayar_.TarihKaydirma) + "\r\n";
        }
        yanit += "Content-Length: 5\r\nConnection: close\r\n\r\nmerha";
        co_await yaz(akim, yanit, yazilan_);
        co_await akim.async_shutdown(kTuple);
        break;
      }
      case Davranis::CevapsizKapat:
        break;
      case Davranis::SonsuzBaslik:
        if (!co_await yaz(akim, "HTTP/1.1 200 OK\r\n", yazilan_)) break;
        while (co_await yaz(akim, "X-Dolgu: " + dolgu + "\r\n", yazilan_)) {
        }
        break;
      case Davranis::DevDurumSatiri:
        if (!co_await yaz(akim, "HTTP/1.1 200 ", yazilan_)) break;
        while (co_await yaz(akim, dolgu, yazilan_)) {
        }
        break;
      case Davranis::SonsuzGovde:
        if (!co_await yaz(akim, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", yazilan_)) break;
        while (co_await yaz(akim, dolgu, yazilan_)) {
        }
        break;
      case Davranis::Sessiz: {
        asio::steady_timer bekle(io_, std::chrono::hours(1));
        co_await bekle.async_wait(kTuple);
        break;
      }
      case Davranis::DuzMetin:
        break;
    }
  };
  asio::co_spawn(
      io_,
      [this, baglanti]() -> asio::awaitable<void> {
        while (true) {
          auto [ec, soket] = co_await kabul_.async_accept(kTuple);
          if (ec) co_return;
          asio::co_spawn(io_, baglanti(std::move(soket)), asio::detached);
        }
      },
      asio::detached);
  is_ = std::thread([this] { io_.run(); });
}

WebSunucusu::~WebSunucusu() {
  io_.stop();
  is_.join();
}

std::string WebSunucusu::IlkIstek() const {
  std::lock_guard k(kilit_);
  return ilkIstek_;
}

TcpDinleyici::TcpDinleyici(const asio::ip::address& adres, std::uint16_t port, Yer yer)
    : kabul_(yer == Yer::Kendi ? tcp::acceptor(io_, tcp::endpoint(adres, port)) : testyardim::KarsiAlanda([&] {
        return tcp::acceptor(io_, tcp::endpoint(adres, port));
      })) {
  port_ = kabul_.local_endpoint().port();
  asio::co_spawn(
      io_,
      [this]() -> asio::awaitable<void> {
        std::vector<tcp::socket> acik;
        while (true) {
          auto [ec, soket] = co_await kabul_.async_accept(kTuple);
          if (ec) co_return;
          ++sayi_;
          acik.push_back(std::move(soket));
        }
      },
      asio::detached);
  is_ = std::thread([this] { io_.run(); });
}

int TcpDinleyici::Baglanti(int en_az) const {
  const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (sayi_ < en_az && std::chrono::steady_clock::now() < son) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return sayi_;
}

TcpDinleyici::~TcpDinleyici() {
  io_.stop();
  is_.join();
}

}  // namespace komuttest
