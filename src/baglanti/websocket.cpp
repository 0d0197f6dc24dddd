#include "baglanti/websocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "ag/coz_baglan.h"
#include "baglanti/kok_sertifikalar.h"
#include "baglanti/ws_adres.h"

namespace baglanti {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;
using temel::Belki;
using temel::Hata;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// The error of an operation that ended: the context's own when it ended
// (that is why the socket was closed), else the library's.
Hata adimHatasi(const temel::BaglamPtr& baglam, std::string_view onek, std::string_view adim,
                const boost::system::error_code& ec, std::string ek = {}) {
  if (auto h = baglam->Hatasi()) return Hata::Sar(onek, *h);
  std::string metin = adim.empty() ? ec.message() : fmt::format("{}: {}", adim, ec.message());
  if (!ek.empty()) metin += ": " + ek;
  return Hata::Sar(onek, Hata(std::move(metin)));
}

// The transport under the WebSocket layer. Reads and writes pass through;
// when the WebSocket layer tears the connection down (a close frame came or
// went, a message was over the limit) the socket is closed at once. Beast's
// own teardown waits, with no limit, for the peer's close or TLS close_notify,
// and a relay that keeps TCP open would hold the read for ever. Beast finds
// `teardown` and `async_teardown` below through argument-dependent lookup.
template <class Ic>
class HemenKapanan {
 public:
  using executor_type = typename Ic::executor_type;
  using next_layer_type = Ic;

  template <class... A>
  explicit HemenKapanan(A&&... a) : ic_(std::forward<A>(a)...) {}

  executor_type get_executor() noexcept { return ic_.get_executor(); }
  Ic& next_layer() noexcept { return ic_; }
  const Ic& next_layer() const noexcept { return ic_; }

  template <class Tamponlar, class Isleyici>
  auto async_read_some(const Tamponlar& t, Isleyici&& i) {
    return ic_.async_read_some(t, std::forward<Isleyici>(i));
  }
  template <class Tamponlar, class Isleyici>
  auto async_write_some(const Tamponlar& t, Isleyici&& i) {
    return ic_.async_write_some(t, std::forward<Isleyici>(i));
  }

 private:
  Ic ic_;
};

template <class Ic>
void teardown(beast::role_type, HemenKapanan<Ic>& akim, boost::system::error_code& ec) {
  beast::get_lowest_layer(akim).close(ec);
}

template <class Ic, class Isleyici>
void async_teardown(beast::role_type, HemenKapanan<Ic>& akim, Isleyici&& isleyici) {
  boost::system::error_code ec;
  beast::get_lowest_layer(akim).close(ec);
  asio::post(akim.get_executor(), beast::bind_front_handler(std::forward<Isleyici>(isleyici), ec));
}

// A dynamic buffer (Beast's DynamicBuffer v1) that reads straight into a
// message's own text, never past `sinir`. Asio's dynamic_string_buffer
// shrinks the text at every commit and zero-fills it again at the next
// prepare, which for a 16 MiB frame read in TLS-record steps zeroes
// gigabytes; this one only grows (up to the limit) and is cut to the bytes
// read at the end.
class MetinTamponu {
 public:
  using const_buffers_type = asio::const_buffer;
  using mutable_buffers_type = asio::mutable_buffer;

  MetinTamponu(std::string& metin, std::size_t sinir) : metin_(metin), sinir_(sinir) { metin_.clear(); }
  MetinTamponu(const MetinTamponu&) = delete;
  MetinTamponu& operator=(const MetinTamponu&) = delete;
  ~MetinTamponu() { metin_.resize(boy_); }

  std::size_t size() const noexcept { return boy_; }
  std::size_t max_size() const noexcept { return sinir_; }
  std::size_t capacity() const noexcept { return metin_.size(); }
  const_buffers_type data() const noexcept { return {metin_.data(), boy_}; }
  mutable_buffers_type data() noexcept { return {metin_.data(), boy_}; }
  mutable_buffers_type prepare(std::size_t n) {
    if (n > sinir_ - boy_) throw std::length_error("okuma tamponu sınırı aşıldı");
    if (metin_.size() < boy_ + n) metin_.resize(std::min(sinir_, std::max(boy_ + n, 2 * metin_.size())));
    return {metin_.data() + boy_, n};
  }
  void commit(std::size_t n) noexcept { boy_ += std::min(n, metin_.size() - boy_); }
  void consume(std::size_t n) {
    n = std::min(n, boy_);
    metin_.erase(0, n);
    boy_ -= n;
  }

 private:
  std::string& metin_;
  std::size_t sinir_;
  std::size_t boy_ = 0;
};

// Keep-alive in the kernel: a relay that went away without a word (suspend,
// a changed network) is noticed within about two minutes, without a single
// wake-up of the agent's own and without pings the protocol does not have.
Belki<> canliTut(tcp::socket& soket) {
  const int fd = soket.native_handle();
  const auto koy = [fd](int duzey, int ad, int deger) { return ::setsockopt(fd, duzey, ad, &deger, sizeof deger) == 0; };
  if (!koy(SOL_SOCKET, SO_KEEPALIVE, 1) || !koy(IPPROTO_TCP, TCP_KEEPIDLE, kCanliTutmaBosta) ||
      !koy(IPPROTO_TCP, TCP_KEEPINTVL, kCanliTutmaAraligi) || !koy(IPPROTO_TCP, TCP_KEEPCNT, kCanliTutmaSayisi) ||
      !koy(IPPROTO_TCP, TCP_USER_TIMEOUT, kKullaniciZamanAsimiMs)) {
    return temel::Hataf("tcp: keep-alive: {}", std::strerror(errno));
  }
  // A result is written as one frame of some megabytes in 16 kB TLS
  // records; with Nagle's algorithm the last short segment waited for the
  // relay's delayed acknowledgement, some 40 ms of every screenshot.
  if (!koy(IPPROTO_TCP, TCP_NODELAY, 1)) return temel::Hataf("tcp: nodelay: {}", std::strerror(errno));
  return {};
}

}  // namespace

std::string_view CerceveTipiAdi(CerceveTipi tip) { return tip == CerceveTipi::Metin ? "metin" : "ikili"; }

// The stream behind a WebSocket, over TLS or plain TCP.
class WebSocket::Akim : public std::enable_shared_from_this<WebSocket::Akim> {
 public:
  virtual ~Akim() = default;
  Akim() = default;
  Akim(const Akim&) = delete;
  Akim& operator=(const Akim&) = delete;

  virtual asio::awaitable<Belki<>> Baglan(temel::BaglamPtr baglam, const WsHedef& hedef) = 0;
  virtual asio::awaitable<boost::system::error_code> Oku(std::string& veri, bool& metin) = 0;
  virtual asio::awaitable<boost::system::error_code> Yaz(std::string_view veri) = 0;
  virtual void OkumaSiniri(std::size_t bayt) = 0;
  // Closes the socket, and refuses one connected later; on the stream's executor only.
  virtual void Kapat() = 0;
  virtual asio::any_io_executor Yurutucu() = 0;

  // Closes the connection when `baglam` ends, for as long as the returned registration lives.
  [[nodiscard]] temel::Baglam::Kayit BitinceKapat(const temel::BaglamPtr& baglam) {
    std::weak_ptr<Akim> zayif = weak_from_this();
    return baglam->BittigindeCagir([zayif, ex = Yurutucu()] {
      asio::post(ex, [zayif] {
        if (auto akim = zayif.lock()) akim->Kapat();
      });
    });
  }
};

namespace {

template <bool kTls>
class AkimT final : public WebSocket::Akim {
 public:
  using Tasiyici = std::conditional_t<kTls, asio::ssl::stream<tcp::socket>, tcp::socket>;
  using Katman = HemenKapanan<Tasiyici>;

  explicit AkimT(asio::any_io_executor ex) : tls_(asio::ssl::context::tls_client), ws_(yap(ex, tls_)) {
    // The whole message goes out as one frame.
    ws_.auto_fragment(false);
  }

  // Every step checks the context when it returns: the name lookup and the
  // connect end with it on their own, and a socket connected after the
  // stream was closed is refused.
  asio::awaitable<Belki<>> Baglan(temel::BaglamPtr baglam, const WsHedef& hedef) override {
    constexpr std::string_view onek = "baglanti: dial";
    std::uint16_t port = 0;
    const auto [son, pec] = std::from_chars(hedef.Port.data(), hedef.Port.data() + hedef.Port.size(), port);
    if (pec != std::errc() || son != hedef.Port.data() + hedef.Port.size())
      co_return temel::Hataf("{}: geçersiz port: {}", onek, hedef.Port);

    auto adresler = co_await ag::Coz(baglam, hedef.Host, ag::CozumSirasi::Relay);
    if (!adresler) co_return temel::Hatali(Hata::Sar(onek, std::move(adresler).error()));
    auto baglanan = co_await ag::Baglan(baglam, *adresler, port);
    if (!baglanan) co_return temel::Hatali(Hata::Sar(onek, std::move(baglanan).error()));
    if (auto h = baglam->Hatasi()) co_return temel::Hatali(Hata::Sar(onek, *h));
    if (kapandi_) co_return temel::Hatali(Hata::Sar(onek, temel::Hata(temel::ErrIptal)));
    if (auto c = canliTut(*baglanan); !c) co_return temel::Hatali(Hata::Sar(onek, std::move(c).error()));
    soket() = std::move(*baglanan);

    if constexpr (kTls) {
      if (auto hazir = tlsHazirla(hedef); !hazir) co_return temel::Hatali(std::move(hazir).error());
      auto [tec] = co_await tlsAkimi().async_handshake(asio::ssl::stream_base::client, kTuple);
      if (tec || baglam->Bitti()) co_return temel::Hatali(adimHatasi(baglam, onek, "tls", tec, dogrulamaSonucu()));
    }

    auto [wec] = co_await ws_.async_handshake(hedef.HostBasligi, hedef.Hedef, kTuple);
    if (wec || baglam->Bitti()) co_return temel::Hatali(adimHatasi(baglam, onek, "websocket", wec));
    co_return Belki<>{};
  }

  // Reads straight into the message's own text, never past the limit.
  asio::awaitable<boost::system::error_code> Oku(std::string& veri, bool& metin) override {
    MetinTamponu tampon(veri, sinir_);
    auto [ec, n] = co_await ws_.async_read(tampon, kTuple);
    (void)n;
    metin = ws_.got_text();
    co_return ec;
  }

  asio::awaitable<boost::system::error_code> Yaz(std::string_view veri) override {
    ws_.text(true);
    auto [ec, n] = co_await ws_.async_write(asio::buffer(veri.data(), veri.size()), kTuple);
    (void)n;
    co_return ec;
  }

  void OkumaSiniri(std::size_t bayt) override {
    sinir_ = bayt;
    ws_.read_message_max(bayt);
  }

  void Kapat() override {
    boost::system::error_code yoksay;
    kapandi_ = true;
    soket().shutdown(tcp::socket::shutdown_both, yoksay);
    soket().close(yoksay);
  }

  asio::any_io_executor Yurutucu() override { return ws_.get_executor(); }

  // The system's roots for verification; the connection reads the
  // context's store when it verifies.
  Belki<> TlsBaglamiKur() {
    if constexpr (kTls) return KokleriYukle(tls_.native_handle());
    return {};
  }

 private:
  static websocket::stream<Katman> yap(asio::any_io_executor ex, asio::ssl::context& tls) {
    if constexpr (kTls) {
      return websocket::stream<Katman>(ex, tls);
    } else {
      (void)tls;
      return websocket::stream<Katman>(ex);
    }
  }

  tcp::socket& soket() { return beast::get_lowest_layer(ws_); }
  Tasiyici& tlsAkimi() { return ws_.next_layer().next_layer(); }

  // Peer verification, SNI for names, and the name (or address) the
  // certificate must carry. Set on the connection itself: it copied the
  // context's settings when it was made.
  Belki<> tlsHazirla(const WsHedef& hedef) {
    SSL* ssl = tlsAkimi().native_handle();
    SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    if (hedef.IpAdresi) {
      if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), hedef.Host.c_str()) != 1)
        return temel::Hataf("baglanti: dial: tls: adres ayarlanamadı: {}", hedef.Host);
    } else {
      if (SSL_set_tlsext_host_name(ssl, hedef.Host.c_str()) != 1 || SSL_set1_host(ssl, hedef.Host.c_str()) != 1)
        return temel::Hataf("baglanti: dial: tls: ad ayarlanamadı: {}", hedef.Host);
      SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    }
    return {};
  }

  // Why certificate verification failed, when it did.
  std::string dogrulamaSonucu() {
    long sonuc = SSL_get_verify_result(tlsAkimi().native_handle());
    if (sonuc == X509_V_OK) return {};
    return X509_verify_cert_error_string(sonuc);
  }

  asio::ssl::context tls_;
  websocket::stream<Katman> ws_;
  std::size_t sinir_ = kOkumaSiniri;
  bool kapandi_ = false;
};

}  // namespace

WebSocket::WebSocket(std::shared_ptr<Akim> akim) : akim_(std::move(akim)) {}

WebSocket::~WebSocket() {
  if (akim_) akim_->Kapat();
}

asio::awaitable<Belki<std::unique_ptr<WebSocket>>> WebSocket::Bagla(temel::BaglamPtr baglam, std::string adres) {
  constexpr std::string_view onek = "baglanti: dial";
  if (auto h = baglam->Hatasi()) co_return temel::Hatali(Hata::Sar(onek, *h));
  auto hedef = WsHedefCoz(adres);
  if (!hedef) co_return temel::Hatali(Hata::Sar(onek, hedef.error()));

  auto ex = co_await asio::this_coro::executor;
  std::shared_ptr<Akim> akim;
  Belki<> kurulum;
  if (hedef->Tls) {
    auto t = std::make_shared<AkimT<true>>(ex);
    kurulum = t->TlsBaglamiKur();
    akim = std::move(t);
  } else {
    akim = std::make_shared<AkimT<false>>(ex);
  }
  if (!kurulum) co_return temel::Hatali(std::move(kurulum).error());
  auto ws = std::make_unique<WebSocket>(akim);
  akim->OkumaSiniri(kOkumaSiniri);

  Belki<> sonuc;
  {
    auto kayit = akim->BitinceKapat(baglam);
    sonuc = co_await akim->Baglan(baglam, *hedef);
  }
  if (sonuc && baglam->Bitti()) sonuc = temel::Hatali(Hata::Sar(onek, *baglam->Hatasi()));
  if (!sonuc) co_return temel::Hatali(std::move(sonuc).error());
  co_return std::move(ws);
}

void WebSocket::OkumaSiniriKoy(std::size_t bayt) { akim_->OkumaSiniri(bayt); }

asio::awaitable<Belki<Cerceve>> WebSocket::Oku(temel::BaglamPtr baglam) {
  constexpr std::string_view onek = "baglanti: okuma";
  Cerceve cerceve;
  bool metin = false;
  boost::system::error_code ec;
  {
    auto kayit = akim_->BitinceKapat(baglam);
    if (!baglam->Bitti()) ec = co_await akim_->Oku(cerceve.Veri, metin);
  }
  if (baglam->Bitti() || ec) co_return temel::Hatali(adimHatasi(baglam, onek, "", ec));
  cerceve.Tip = metin ? CerceveTipi::Metin : CerceveTipi::Ikili;
  co_return std::move(cerceve);
}

asio::awaitable<Belki<>> WebSocket::MetinYaz(temel::BaglamPtr baglam, std::string veri) {
  constexpr std::string_view onek = "baglanti: yazma";
  boost::system::error_code ec;
  {
    auto kayit = akim_->BitinceKapat(baglam);
    if (!baglam->Bitti()) ec = co_await akim_->Yaz(veri);
  }
  if (baglam->Bitti() || ec) co_return temel::Hatali(adimHatasi(baglam, onek, "", ec));
  co_return Belki<>{};
}

void WebSocket::HemenKapat() { akim_->Kapat(); }

}  // namespace baglanti
