#include "web_sunucusu.h"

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

// The server's certificate, none for the plain-text banner.
std::optional<gelistirme::PemDosyalari> sertifikasi(const WebAyari& ayar) {
  if (ayar.Tur == Davranis::DuzMetin) return std::nullopt;
  return gelistirme::PemDosyalari{ayar.Sertifika, ayar.Anahtar};
}

}  // namespace

WebSunucusu::WebSunucusu(WebAyari ayar)
    : ayar_(std::move(ayar)),
      sunucu_(tcp::endpoint(ayar_.Adres, ayar_.Port), sertifikasi(ayar_)) {
  sunucu_.Baslat(
      [this](tcp::socket soket) { asio::co_spawn(sunucu_.Io(), hizmet(std::move(soket)), asio::detached); });
}

WebSunucusu::~WebSunucusu() { sunucu_.Durdur(); }

asio::awaitable<void> WebSunucusu::hizmet(tcp::socket soket) {
  if (ayar_.Tur == Davranis::DuzMetin) {
    co_await yaz(soket, "SSH-2.0-OpenSSH_9.2 duz metin\r\n", yazilan_);
    co_return;
  }
  auto akim = sunucu_.TlsAkimi(std::move(soket));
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
      asio::steady_timer bekle(sunucu_.Io(), std::chrono::hours(1));
      co_await bekle.async_wait(kTuple);
      break;
    }
    case Davranis::DuzMetin:
      break;
  }
}

std::string WebSunucusu::IlkIstek() const {
  std::lock_guard k(kilit_);
  return ilkIstek_;
}

TcpDinleyici::TcpDinleyici(const asio::ip::address& adres, std::uint16_t port, Yer yer)
    : sunucu_(tcp::endpoint(adres, port), std::nullopt, yer == Yer::Karsi) {
  sunucu_.Baslat([this](tcp::socket soket) {
    ++sayi_;
    acik_.push_back(std::move(soket));
  });
}

int TcpDinleyici::Baglanti(int en_az) const {
  const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (sayi_ < en_az && std::chrono::steady_clock::now() < son) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return sayi_;
}

TcpDinleyici::~TcpDinleyici() { sunucu_.Durdur(); }

}  // namespace komuttest
