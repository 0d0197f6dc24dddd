#include "gelistirme_relay/relay/ws_sunucu.h"

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>
#include <type_traits>

#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <fmt/format.h>

namespace gelistirme {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;
using boost::system::error_code;

namespace {
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
// How long an HTTP answer waits for the client's side of the TLS close.
constexpr std::chrono::seconds kKapanisSiniri{2};
// The pause after a failed accept.
constexpr std::chrono::milliseconds kKabulAraligi{100};
}

// The stream of one server-side connection, over TLS or plain TCP.
class SunucuBaglantisi::Akim : public std::enable_shared_from_this<SunucuBaglantisi::Akim> {
 public:
  explicit Akim(asio::any_io_executor ex) : yazKilidi_(ex, 1) {}
  virtual ~Akim() = default;
  Akim(const Akim&) = delete;
  Akim& operator=(const Akim&) = delete;

  // TLS (when used) and the HTTP request; fills `istek`.
  virtual asio::awaitable<temel::Belki<>> IstekOku() = 0;
  // The WebSocket accept of the request read.
  virtual asio::awaitable<temel::Belki<>> Yukselt(std::size_t okumaSiniri) = 0;
  // Answers the request over HTTP instead and shuts the stream down.
  virtual asio::awaitable<void> CevapYaz(const HttpCevabi& cevap) = 0;
  virtual asio::awaitable<error_code> HamOku(beast::flat_buffer& tampon, bool& metin) = 0;
  virtual asio::awaitable<error_code> HamYaz(std::string_view veri, bool metin) = 0;
  virtual asio::awaitable<error_code> HamKapat() = 0;
  // Closes the socket; io thread only.
  void Kapat() {
    kapandi = true;
    soketKapat();
  }
  virtual void OkumaSiniriKoy(std::size_t bayt) = 0;
  virtual asio::any_io_executor Yurutucu() = 0;

  // One write at a time, in the order the writers arrived.
  asio::awaitable<error_code> SiraliYaz(std::shared_ptr<const std::string> veri, bool metin) {
    auto [kec] = co_await yazKilidi_.async_send(error_code{}, kTuple);
    error_code ec = kec;
    if (!kec) {
      ec = co_await HamYaz(*veri, metin);
      yazKilidi_.try_receive([](error_code) {});
    }
    co_return ec;
  }

  // Queues a write; false when it would go past the bound.
  bool Sirala(std::shared_ptr<const std::string> veri, bool metin) {
    const std::size_t boy = veri->size();
    if (bekleyen.fetch_add(boy) + boy > gondermeSiniri) {
      bekleyen.fetch_sub(boy);
      if (!tasti.exchange(true)) {
        if (tasmaBildir) tasmaBildir();
        asio::post(Yurutucu(), [zayif = weak_from_this()] {
          if (auto a = zayif.lock()) a->Kapat();
        });
      }
      return false;
    }
    asio::co_spawn(
        Yurutucu(),
        [a = shared_from_this(), veri = std::move(veri), metin, boy]() mutable -> asio::awaitable<void> {
          co_await a->SiraliYaz(std::move(veri), metin);
          a->bekleyen.fetch_sub(boy);
        },
        asio::detached);
    return true;
  }

  HttpIstegi istek;
  std::string sni;
  std::string uzak;
  bool kapandi = false;                // io thread only
  std::atomic<bool> yerlesik{false};
  bool ayriYer = false;                // io thread only
  std::function<void()> yerlesince;    // the server's check of its address's settled ones (io thread)
  std::atomic<std::size_t> bekleyen{0};  // bytes queued by Sirala, not yet written
  std::size_t gondermeSiniri = SIZE_MAX;
  std::function<void()> tasmaBildir;
  std::atomic<bool> tasti{false};

 protected:
  virtual void soketKapat() = 0;

 private:
  asio::experimental::channel<void(error_code)> yazKilidi_;
};

namespace {

template <bool kTls>
class SunucuAkimi final : public SunucuBaglantisi::Akim {
 public:
  using Katman = std::conditional_t<kTls, asio::ssl::stream<tcp::socket>, tcp::socket>;

  SunucuAkimi(tcp::socket soket, asio::ssl::context* tls)
      : Akim(soket.get_executor()), ws_(yap(std::move(soket), tls)) {
    error_code ec;
    const auto uc = beast::get_lowest_layer(ws_).remote_endpoint(ec);
    if (!ec) uzak = uc.address().to_string();
  }

  asio::awaitable<temel::Belki<>> IstekOku() override {
    if constexpr (kTls) {
      auto [ec] = co_await ws_.next_layer().async_handshake(asio::ssl::stream_base::server, kTuple);
      if (ec) co_return temel::Hataf("tls: {}", ec.message());
      if (const char* ad = SSL_get_servername(ws_.next_layer().native_handle(), TLSEXT_NAMETYPE_host_name)) sni = ad;
    }
    auto [hec, n] = co_await http::async_read(ws_.next_layer(), tampon_, istek_, kTuple);
    (void)n;
    if (hec) co_return temel::Hataf("http: {}", hec.message());
    istek.Yontem = std::string(istek_.method_string());
    istek.Hedef = std::string(istek_.target());
    istek.Yukseltme = websocket::is_upgrade(istek_);
    for (const auto& alan : istek_) {
      std::string ad(alan.name_string());
      std::transform(ad.begin(), ad.end(), ad.begin(), [](unsigned char c) { return std::tolower(c); });
      istek.Basliklar.emplace(std::move(ad), std::string(alan.value()));
    }
    co_return temel::Belki<>{};
  }

  asio::awaitable<temel::Belki<>> Yukselt(std::size_t okumaSiniri) override {
    ws_.read_message_max(okumaSiniri);
    ws_.auto_fragment(false);
    auto [wec] = co_await ws_.async_accept(istek_, kTuple);
    if (wec) co_return temel::Hataf("websocket: {}", wec.message());
    co_return temel::Belki<>{};
  }

  asio::awaitable<void> CevapYaz(const HttpCevabi& cevap) override {
    http::response<http::string_body> yanit(static_cast<http::status>(cevap.Durum), istek_.version());
    for (const auto& [ad, deger] : cevap.Basliklar) yanit.set(ad, deger);
    yanit.set(http::field::connection, "close");
    yanit.body() = cevap.Govde;
    if (istek_.method() == http::verb::head) yanit.body().clear();
    yanit.prepare_payload();
    if (istek_.method() == http::verb::head) yanit.content_length(cevap.Govde.size());
    auto [ec, n] = co_await http::async_write(ws_.next_layer(), yanit, kTuple);
    (void)ec;
    (void)n;
    if constexpr (kTls) {
      // A client that never answers the TLS close must not keep the connection.
      asio::steady_timer saat(ws_.get_executor(), kKapanisSiniri);
      saat.async_wait([zayif = weak_from_this()](error_code sec) {
        if (sec) return;
        if (auto a = zayif.lock()) a->Kapat();
      });
      auto [sec] = co_await ws_.next_layer().async_shutdown(kTuple);
      (void)sec;
    }
  }

  asio::awaitable<error_code> HamOku(beast::flat_buffer& tampon, bool& metin) override {
    auto [ec, n] = co_await ws_.async_read(tampon, kTuple);
    (void)n;
    metin = ws_.got_text();
    co_return ec;
  }

  asio::awaitable<error_code> HamYaz(std::string_view veri, bool metin) override {
    ws_.text(metin);
    auto [ec, n] = co_await ws_.async_write(asio::buffer(veri.data(), veri.size()), kTuple);
    (void)n;
    co_return ec;
  }

  asio::awaitable<error_code> HamKapat() override {
    auto [ec] = co_await ws_.async_close(websocket::close_code::normal, kTuple);
    co_return ec;
  }

  void OkumaSiniriKoy(std::size_t bayt) override { ws_.read_message_max(bayt); }

  void soketKapat() override {
    error_code yoksay;
    auto& s = beast::get_lowest_layer(ws_);
    s.shutdown(tcp::socket::shutdown_both, yoksay);
    s.close(yoksay);
  }

  asio::any_io_executor Yurutucu() override { return ws_.get_executor(); }

 private:
  static websocket::stream<Katman> yap(tcp::socket soket, asio::ssl::context* tls) {
    if constexpr (kTls) {
      return websocket::stream<Katman>(std::move(soket), *tls);
    } else {
      (void)tls;
      return websocket::stream<Katman>(std::move(soket));
    }
  }

  websocket::stream<Katman> ws_;
  beast::flat_buffer tampon_;
  http::request<http::empty_body> istek_;
};

}  // namespace

SunucuBaglantisi::SunucuBaglantisi(std::uint64_t no, std::shared_ptr<Akim> akim) : no_(no), akim_(std::move(akim)) {}

SunucuBaglantisi::~SunucuBaglantisi() = default;

const std::string& SunucuBaglantisi::IstekHedefi() const { return akim_->istek.Hedef; }
const std::multimap<std::string, std::string>& SunucuBaglantisi::IstekBasliklari() const { return akim_->istek.Basliklar; }
const std::string& SunucuBaglantisi::Sni() const { return akim_->sni; }
const std::string& SunucuBaglantisi::UzakAdres() const { return akim_->uzak; }

void SunucuBaglantisi::OkumaSiniriKoy(std::size_t bayt) { akim_->OkumaSiniriKoy(bayt); }

void SunucuBaglantisi::Yerlesti() {
  akim_->yerlesik = true;
  if (akim_->yerlesince) akim_->yerlesince();
}

void SunucuBaglantisi::GondermeSiniriKoy(std::size_t bayt, std::function<void()> tasti) {
  akim_->gondermeSiniri = bayt;
  akim_->tasmaBildir = std::move(tasti);
}

asio::awaitable<temel::Belki<Gelen>> SunucuBaglantisi::Oku() {
  beast::flat_buffer tampon;
  bool metin = false;
  error_code ec = co_await akim_->HamOku(tampon, metin);
  if (ec) co_return temel::Hataf("okuma: {}", ec.message());
  co_return Gelen{metin, beast::buffers_to_string(tampon.data())};
}

asio::awaitable<temel::Belki<>> SunucuBaglantisi::Yaz(std::string veri, bool metin) {
  error_code ec = co_await akim_->SiraliYaz(std::make_shared<const std::string>(std::move(veri)), metin);
  if (ec) co_return temel::Hataf("yazma: {}", ec.message());
  co_return temel::Belki<>{};
}

asio::awaitable<void> SunucuBaglantisi::KapatmaGonder() { co_await akim_->HamKapat(); }

bool SunucuBaglantisi::Gonder(std::string veri, bool metin) {
  return akim_->Sirala(std::make_shared<const std::string>(std::move(veri)), metin);
}

bool SunucuBaglantisi::Gonder(std::shared_ptr<const std::string> veri, bool metin) {
  return akim_->Sirala(std::move(veri), metin);
}

void SunucuBaglantisi::Kes() {
  asio::post(akim_->Yurutucu(), [zayif = std::weak_ptr<Akim>(akim_)] {
    if (auto a = zayif.lock()) a->Kapat();
  });
}

asio::any_io_executor SunucuBaglantisi::Yurutucu() const { return akim_->Yurutucu(); }

struct WsSunucu::Ic {
  std::unique_ptr<asio::io_context> io = std::make_unique<asio::io_context>();
  std::optional<asio::ssl::context> tls;
  std::optional<tcp::acceptor> kabul;
  Isleyici isleyici;
  std::function<void(const temel::Hata&)> elSikismaHatasi;
  std::function<Yonlendirme(const HttpIstegi&)> yonlendirici;
  std::size_t okumaSiniri = kSunucuOkumaSiniri;
  std::chrono::milliseconds elSikismaSiniri = kElSikismaSiniri;
  std::size_t enFazla = kEnFazlaBaglanti;
  std::size_t adresBasina = kAdresBasinaBaglanti;
  std::uint16_t port = 0;
  // Connections still alive, including those in their handshakes, oldest
  // first; io thread only.
  std::map<std::uint64_t, std::weak_ptr<SunucuBaglantisi::Akim>> acik;
  std::uint64_t sonrakiNo = 1;  // io thread only
  std::atomic<std::uint64_t> yukseltilen{0};
  std::thread is;
  std::once_flag durdu;

  void hepsiniKapat() {
    for (auto& [no, zayif] : acik)
      if (auto a = zayif.lock()) a->Kapat();
  }

  // Makes room for a newcomer from `adres`: false when the server is full
  // of settled connections and it must go.
  bool yerAc(const std::string& adres) {
    std::size_t toplam = 0, buradan = 0;
    std::shared_ptr<SunucuBaglantisi::Akim> enEskiBuradan, enEski;
    for (auto& [no, zayif] : acik) {
      auto a = zayif.lock();
      if (!a || a->kapandi) continue;
      ++toplam;
      if (a->yerlesik || a->ayriYer) continue;
      if (!enEski) enEski = a;
      if (a->uzak == adres) {
        ++buradan;
        if (!enEskiBuradan) enEskiBuradan = a;
      }
    }
    if (buradan >= adresBasina) {
      enEskiBuradan->Kapat();
      if (enEskiBuradan == enEski) enEski.reset();
      --toplam;
    }
    if (toplam >= enFazla) {
      if (!enEski) return false;
      enEski->Kapat();
    }
    return true;
  }

  // A connection of `yeni`'s address settled: past the address's bound the
  // oldest settled ones of that address go, so registered agents of one
  // address cannot take every place of it.
  void yerlesikleriSinirla(const std::shared_ptr<SunucuBaglantisi::Akim>& yeni) {
    std::vector<std::shared_ptr<SunucuBaglantisi::Akim>> buradan;
    for (auto& [no, zayif] : acik) {
      auto a = zayif.lock();
      if (a && !a->kapandi && a->yerlesik && !a->ayriYer && a->uzak == yeni->uzak) buradan.push_back(std::move(a));
    }
    for (std::size_t i = 0; i + adresBasina < buradan.size(); ++i) {
      if (buradan[i] != yeni) buradan[i]->Kapat();
    }
  }

  asio::awaitable<void> hizmet(tcp::socket soket) {
    std::shared_ptr<SunucuBaglantisi::Akim> akim;
    if (tls)
      akim = std::make_shared<SunucuAkimi<true>>(std::move(soket), &*tls);
    else
      akim = std::make_shared<SunucuAkimi<false>>(std::move(soket), nullptr);
    if (!yerAc(akim->uzak)) {
      akim->Kapat();
      co_return;
    }
    const std::uint64_t no = sonrakiNo++;
    acik.emplace(no, akim);
    akim->yerlesince = [this, zayif = std::weak_ptr<SunucuBaglantisi::Akim>(akim)] {
      if (auto a = zayif.lock()) yerlesikleriSinirla(a);
    };
    // A client that is slow with its handshake or its request loses the connection.
    asio::steady_timer saat(*io, elSikismaSiniri);
    saat.async_wait([zayif = std::weak_ptr<SunucuBaglantisi::Akim>(akim)](error_code ec) {
      if (ec) return;
      if (auto a = zayif.lock()) a->Kapat();
    });
    auto el = co_await akim->IstekOku();
    saat.cancel();
    Yonlendirme yon;
    if (el && yonlendirici) yon = yonlendirici(akim->istek);
    akim->ayriYer = yon.AyriYer;
    if (el && yon.Cevap) {
      co_await akim->CevapYaz(*yon.Cevap);
    } else {
      if (el) el = co_await akim->Yukselt(okumaSiniri);
      // Those the server pushed out or timed out itself are no news: a crowd
      // of them would only flood the log.
      if (!el && elSikismaHatasi && !akim->kapandi) elSikismaHatasi(el.error());
      if (el) {
        yukseltilen.fetch_add(1);
        try {
          auto& isle = yon.Baska ? yon.Baska : isleyici;
          co_await isle(std::make_shared<SunucuBaglantisi>(no, akim));
        } catch (const std::exception&) {
          // a handler's failure only ends its own connection
        }
      }
    }
    akim->Kapat();
    acik.erase(no);
  }

  asio::awaitable<void> kabulDongusu() {
    for (;;) {
      auto [ec, soket] = co_await kabul->async_accept(kTuple);
      if (ec) {
        if (!kabul->is_open()) co_return;
        // Out of descriptors (or another failure of accept): the waiting
        // client stays in the backlog, so trying again at once would spin.
        asio::steady_timer ara(*io, kKabulAraligi);
        co_await ara.async_wait(kTuple);
        continue;
      }
      asio::co_spawn(*io, hizmet(std::move(soket)), asio::detached);
    }
  }
};

temel::Belki<std::unique_ptr<WsSunucu>> WsSunucu::Baslat(const SunucuAyari& ayar, Isleyici isleyici) {
  auto ic = std::make_unique<Ic>();
  ic->isleyici = std::move(isleyici);
  ic->okumaSiniri = ayar.OkumaSiniri;
  ic->elSikismaSiniri = ayar.ElSikismaSiniri;
  ic->enFazla = ayar.EnFazlaBaglanti;
  ic->adresBasina = ayar.AdresBasinaBaglanti;
  ic->elSikismaHatasi = ayar.ElSikismaHatasi;
  ic->yonlendirici = ayar.Yonlendirici;
  if (ayar.Sertifika || ayar.Anahtar) {
    if (!ayar.Sertifika || !ayar.Anahtar) return temel::Hatali(std::string("sunucu: sertifika ve anahtar birlikte verilmeli"));
    ic->tls.emplace(asio::ssl::context::tls_server);
    error_code ec;
    ic->tls->use_certificate_chain_file(ayar.Sertifika->string(), ec);
    if (!ec) ic->tls->use_private_key_file(ayar.Anahtar->string(), asio::ssl::context::pem, ec);
    if (ec) return temel::Hataf("sunucu: sertifika yüklenemedi: {}", ec.message());
  }
  error_code ec;
  auto adres = asio::ip::make_address(ayar.Adres, ec);
  if (ec) return temel::Hataf("sunucu: adres geçersiz: {}", ayar.Adres);
  tcp::endpoint uc(adres, ayar.Port);
  ic->kabul.emplace(*ic->io);
  ic->kabul->open(uc.protocol(), ec);
  if (!ec) ic->kabul->set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) ic->kabul->bind(uc, ec);
  if (!ec) ic->kabul->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return temel::Hataf("sunucu: {}:{} dinlenemedi: {}", ayar.Adres, ayar.Port, ec.message());
  ic->port = ic->kabul->local_endpoint().port();

  asio::co_spawn(*ic->io, ic->kabulDongusu(), asio::detached);
  Ic* p = ic.get();
  ic->is = std::thread([p] {
    auto tutucu = asio::make_work_guard(*p->io);
    p->io->run();
  });
  return std::unique_ptr<WsSunucu>(new WsSunucu(std::move(ic)));
}

WsSunucu::WsSunucu(std::unique_ptr<Ic> ic) : ic_(std::move(ic)) {}

WsSunucu::~WsSunucu() {
  Durdur();
  // Pending handlers (and the connections they hold) go before the io_context.
  ic_->kabul.reset();
  ic_->acik.clear();
  ic_->io.reset();
}

std::uint16_t WsSunucu::Port() const { return ic_->port; }

bool WsSunucu::Tls() const { return ic_->tls.has_value(); }

std::string WsSunucu::Adres(std::string_view host, std::string_view yol) const {
  return fmt::format("{}://{}:{}{}", Tls() ? "wss" : "ws", host, Port(), yol);
}

std::uint64_t WsSunucu::BaglantiSayisi() const { return ic_->yukseltilen.load(); }

void WsSunucu::HepsiniKes() {
  asio::post(*ic_->io, [p = ic_.get()] { p->hepsiniKapat(); });
}

void WsSunucu::Durdur() {
  std::call_once(ic_->durdu, [p = ic_.get()] {
    asio::post(*p->io, [p] {
      error_code yoksay;
      p->kabul->close(yoksay);
      p->hepsiniKapat();
      p->io->stop();
    });
    if (p->is.joinable()) p->is.join();
  });
}

}  // namespace gelistirme
