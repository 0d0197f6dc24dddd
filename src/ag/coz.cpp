// Name resolution on a thread of its own. Asio's resolver cancel cannot stop a
// running getaddrinfo and its service thread is joined at shutdown, so the
// lookup runs on a detached thread that only reports to whoever still waits.
// The caller waits `kCozumSuresi` at most; at most `kEnCokCozum` such threads
// exist at once, however long glibc keeps them.
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "ag/coz_baglan.h"
#include "temel/baglam_asio.h"

namespace ag {

namespace asio = boost::asio;
using temel::Belki;

namespace {

// What the lookup thread and the waiting coroutine share. `haber` is set
// while someone waits; the thread calls it (under the lock) when it is done,
// and the waiter clears it on every way out, so a late answer reaches nobody.
struct Cozum {
  std::mutex kilit;
  bool bitti = false;
  Belki<std::vector<asio::ip::address>> sonuc = temel::Hatali("çözümleme: yanıt yok");
  std::function<void()> haber;
};

Belki<std::vector<asio::ip::address>> getaddrinfoIle(const std::string& host) {
  addrinfo ipucu{};
  ipucu.ai_family = AF_UNSPEC;
  ipucu.ai_socktype = SOCK_STREAM;
  ipucu.ai_protocol = IPPROTO_TCP;
  addrinfo* liste = nullptr;
  const int kod = ::getaddrinfo(host.c_str(), nullptr, &ipucu, &liste);
  if (kod != 0) {
    if (kod == EAI_SYSTEM) return temel::Hataf("çözümleme: {}", std::strerror(errno));
    return temel::Hataf("çözümleme: {}", ::gai_strerror(kod));
  }
  std::vector<asio::ip::address> adresler;
  for (addrinfo* a = liste; a != nullptr; a = a->ai_next) {
    std::optional<asio::ip::address> adres;
    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
      const auto* s4 = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
      asio::ip::address_v4::bytes_type b;
      std::memcpy(b.data(), &s4->sin_addr, b.size());
      adres = asio::ip::address_v4(b);
    } else if (a->ai_family == AF_INET6 && a->ai_addrlen >= sizeof(sockaddr_in6)) {
      const auto* s6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
      asio::ip::address_v6::bytes_type b;
      std::memcpy(b.data(), &s6->sin6_addr, b.size());
      adres = asio::ip::address_v6(b, s6->sin6_scope_id);
    }
    if (adres && std::find(adresler.begin(), adresler.end(), *adres) == adresler.end()) adresler.push_back(*adres);
  }
  ::freeaddrinfo(liste);
  if (adresler.empty()) return temel::Hatali("çözümleme: adres yok");
  return adresler;
}

// Lookups in flight in the whole agent, each on a thread glibc may keep long
// after its caller gave up (a name server that stalls the TCP retry).
std::mutex cozumSayiKilidi;
int suren = 0;

bool yerAyir(CozumSirasi sira) {
  std::lock_guard k(cozumSayiKilidi);
  if (suren >= kEnCokCozum - (sira == CozumSirasi::Komut ? 1 : 0)) return false;
  ++suren;
  return true;
}

void yerBirak() {
  std::lock_guard k(cozumSayiKilidi);
  --suren;
}

// Waits until the lookup reports, or for ever; cancelled as the loser of `||`.
asio::awaitable<void> cevabiBekle(std::shared_ptr<Cozum> cozum, std::shared_ptr<asio::steady_timer> saat) {
  for (;;) {
    {
      std::lock_guard k(cozum->kilit);
      if (cozum->bitti) co_return;
    }
    co_await saat->async_wait(asio::as_tuple(asio::use_awaitable));
    auto durum = co_await asio::this_coro::cancellation_state;
    if (durum.cancelled() != asio::cancellation_type::none) co_return;
  }
}

}  // namespace

asio::awaitable<Belki<std::vector<asio::ip::address>>> Coz(temel::BaglamPtr baglam, std::string host,
                                                        CozumSirasi sira) {
  using namespace asio::experimental::awaitable_operators;
  if (auto h = baglam->Hatasi()) co_return temel::Hatali(*h);
  boost::system::error_code ec;
  auto sabit = asio::ip::make_address(host, ec);
  if (!ec) co_return std::vector<asio::ip::address>{sabit};
  if (host.empty() || host.find('\0') != std::string::npos) co_return temel::Hatali("çözümleme: geçersiz ad");

  // Over the cap the lookup fails at once: waiting for a place could mean
  // waiting for threads glibc never lets go.
  if (!yerAyir(sira)) co_return temel::Hatali("çözümleme: aynı anda çok fazla ad aranıyor");
  auto ex = co_await asio::this_coro::executor;
  auto saat = std::make_shared<asio::steady_timer>(ex, asio::steady_timer::time_point::max());
  auto cozum = std::make_shared<Cozum>();
  cozum->haber = [ex, zayif = std::weak_ptr<asio::steady_timer>(saat)] {
    // The expiry, not a cancel: it also wakes a wait that starts later.
    asio::post(ex, [zayif] {
      if (auto s = zayif.lock()) s->expires_at(asio::steady_timer::time_point::min());
    });
  };
  struct Vazgec {
    std::shared_ptr<Cozum> c;
    ~Vazgec() {
      std::lock_guard k(c->kilit);
      c->haber = nullptr;
    }
  } vazgec{cozum};

  try {
    std::thread([cozum, host] {
      auto sonuc = getaddrinfoIle(host);
      yerBirak();
      std::lock_guard k(cozum->kilit);
      cozum->sonuc = std::move(sonuc);
      cozum->bitti = true;
      if (cozum->haber) cozum->haber();
    }).detach();
  } catch (const std::system_error& e) {
    yerBirak();
    co_return temel::Hataf("çözümleme: başlatılamadı: {}", e.what());
  }

  // Structured bindings in coroutines trip GCC 12.
  auto sureli = temel::ZamanAsimiIle(baglam, kCozumSuresi);
  co_await (cevabiBekle(cozum, saat) || temel::BitisiBekle(sureli.first));
  sureli.second();
  if (auto h = baglam->Hatasi()) co_return temel::Hatali(*h);
  std::lock_guard k(cozum->kilit);
  if (!cozum->bitti) co_return temel::Hatali("çözümleme: ad zamanında çözülmedi");
  co_return std::move(cozum->sonuc);
}

asio::awaitable<Belki<asio::ip::tcp::socket>> CozVeBaglan(temel::BaglamPtr baglam, std::string host,
                                                          std::uint16_t port) {
  auto adresler = co_await Coz(baglam, std::move(host));
  if (!adresler) co_return temel::Hatali(std::move(adresler).error());
  co_return co_await Baglan(std::move(baglam), *adresler, port);
}

}  // namespace ag
