#include "baglanti/yazma_kilidi.h"

#include <algorithm>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "temel/sonunda.h"

namespace baglanti {

namespace asio = boost::asio;

// A waiter sleeps on its own timer; birak and the end of its context wake it.
// Which of the two happened is read from `verildi`, never from the wake-up.
struct YazmaKilidi::Bekleyen {
  explicit Bekleyen(const asio::any_io_executor& ex) : saat(ex, asio::steady_timer::time_point::max()) {}
  asio::steady_timer saat;
  bool verildi = false;
};

asio::awaitable<temel::Belki<YazmaKilidi::Tutma>> YazmaKilidi::Al(temel::BaglamPtr baglam) {
  if (auto h = baglam->Hatasi()) co_return temel::Hatali(*h);
  if (tutan_ < yer_ && sira_.empty()) {
    al();
    co_return Tutma(this);
  }
  auto ex = co_await asio::this_coro::executor;
  auto ben = std::make_shared<Bekleyen>(ex);
  sira_.push_back(ben);
  // Leaves the queue however this frame ends, also when it is destroyed
  // without being resumed: a lock handed over meanwhile goes on to the next.
  bool tamam = false;
  temel::Sonunda cik([this, &tamam, &ben] {
    if (tamam) return;
    if (ben->verildi) {
      birak();
    } else {
      std::erase(sira_, ben);
    }
  });
  std::weak_ptr<Bekleyen> zayif = ben;
  auto kayit = baglam->BittigindeCagir([zayif, ex] {
    asio::post(ex, [zayif] {
      if (auto b = zayif.lock()) b->saat.cancel();
    });
  });
  bool vazgecildi = false;
  while (!ben->verildi && !baglam->Bitti()) {
    boost::system::error_code yoksay;
    co_await ben->saat.async_wait(asio::redirect_error(asio::use_awaitable, yoksay));
    auto durum = co_await asio::this_coro::cancellation_state;
    if (!ben->verildi && durum.cancelled() != asio::cancellation_type::none) {
      vazgecildi = true;
      break;
    }
  }
  kayit.Birak();
  if (ben->verildi) {
    tamam = true;
    Tutma tutma(this);
    if (auto h = baglam->Hatasi()) co_return temel::Hatali(*h);  // `tutma` passes it on
    co_return tutma;
  }
  // Still queued: `cik` takes us out.
  if (vazgecildi && !baglam->Bitti()) co_return temel::Hatali(temel::ErrIptal);
  co_return temel::Hatali(*baglam->Hatasi());
}

void YazmaKilidi::birak() {
  --tutan_;
  if (sira_.empty()) return;
  auto sonraki = sira_.front();
  sira_.pop_front();
  al();
  sonraki->verildi = true;
  sonraki->saat.cancel();
}

}  // namespace baglanti
