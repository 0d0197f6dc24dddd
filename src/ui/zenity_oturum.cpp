#include "ui/zenity_oturum.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/writable_pipe.hpp>
#include <boost/asio/write.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "ui/surec.h"
#include "ui/zenity_arayuz.h"

namespace ui {

namespace ic {

// The running progress dialog. Touched only on its executor, so it needs no lock.
struct IlerlemeDiyalogu {
  IlerlemeDiyalogu(asio::any_io_executor ex, bp::process s, asio::writable_pipe g, asio::readable_pipe h)
      : surec(std::move(s)),
        girdi(std::move(g)),
        hataBoru(std::move(h)),
        satirlar(ex, 0),
        bitis(ex, asio::steady_timer::time_point::max()),
        besleyiciSaati(ex) {}
  IlerlemeDiyalogu(const IlerlemeDiyalogu&) = delete;
  IlerlemeDiyalogu& operator=(const IlerlemeDiyalogu&) = delete;

  bp::process surec;
  asio::writable_pipe girdi;     // written by the feeder only
  asio::readable_pipe hataBoru;  // drained by the waiter
  // Unbuffered: a status line is handed over only when the feeder takes it.
  asio::experimental::channel<void(bp::error_code, std::string)> satirlar;
  asio::steady_timer bitis;  // never expires; cancelled once the process has gone
  asio::steady_timer besleyiciSaati;
  bool gitti = false;            // the process has ended and been reaped
  bool kesmeGonderildi = false;  // we interrupted it: its end is no error
  std::optional<temel::Hata> sonHata;
};

}  // namespace ic

namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using Dlg = std::shared_ptr<ic::IlerlemeDiyalogu>;

// Completes when the window has gone, or early when the awaiting task is cancelled.
asio::awaitable<void> gidisiBekle(Dlg d) {
  co_await asio::this_coro::throw_if_cancelled(false);
  while (!d->gitti) {
    boost::system::error_code ec;
    co_await d->bitis.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    auto durum = co_await asio::this_coro::cancellation_state;
    if (durum.cancelled() != asio::cancellation_type::none) co_return;
  }
}

temel::Belki<> sonHata(const ic::IlerlemeDiyalogu& d) {
  if (d.sonHata) return temel::Hatali(*d.sonHata);
  return {};
}

// The only writer of the dialog's input: a status line as "#" + text, an
// empty line after each silent second, until the process has gone.
asio::awaitable<void> besleyici(Dlg d) {
  co_await asio::this_coro::throw_if_cancelled(false);
  while (!d->gitti) {
    d->besleyiciSaati.expires_after(kBoslukAraligi);
    auto [sira, alHata, satir, saatHata] =
        co_await asio::experimental::make_parallel_group(d->satirlar.async_receive(asio::deferred),
                                                         d->besleyiciSaati.async_wait(asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    (void)sira;
    if (d->gitti) break;
    std::string yazilacak;
    if (!alHata) {
      // A line taken is written even when the second ran out at the same moment.
      yazilacak = "#" + satir + "\n";
    } else if (!saatHata) {
      yazilacak = "\n";
    } else {
      continue;
    }
    // A failed write means the dialog is going; the waiter ends this loop.
    boost::system::error_code ec;
    co_await asio::async_write(d->girdi, asio::buffer(yazilacak),
                               asio::redirect_error(asio::use_awaitable, ec));
  }
  boost::system::error_code ec;
  d->girdi.close(ec);
}

// Waits for the process while draining its error output, records the
// window's final error and tells everyone waiting that the window has gone.
asio::awaitable<void> bekleyici(Dlg d) {
  co_await asio::this_coro::throw_if_cancelled(false);
  std::string hataMetni;
  auto ec = co_await (ic::SonunaKadarOku(d->hataBoru, hataMetni) && ic::SonuBekle(d->surec));
  if (ec) {
    co_await ic::OldurVeBekle(d->surec);
    if (!d->kesmeGonderildi) d->sonHata = temel::Hata("oturum penceresi beklenemedi: " + ec.message());
  } else if (d->kesmeGonderildi) {
    d->sonHata.reset();
  } else if (ic::CikisKodu(d->surec.native_exit_code()) == 1) {
    d->sonHata = temel::Hata(temel::ErrIptal);  // the user's "Kes" or a closed window
  } else {
    d->sonHata = ic::Basarisizlik(d->surec.native_exit_code(), hataMetni);
  }
  d->gitti = true;
  d->bitis.cancel();
  d->besleyiciSaati.cancel();
  boost::system::error_code kapatHata;
  d->hataBoru.close(kapatHata);
}

// True when the patience ran out rather than being cancelled.
asio::awaitable<bool> sabirBekle(asio::any_io_executor ex) {
  co_await asio::this_coro::throw_if_cancelled(false);
  asio::steady_timer saat(ex, kKapatmaSabri);
  boost::system::error_code ec;
  co_await saat.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  co_return !ec;
}

}  // namespace

temel::Belki<std::shared_ptr<zenityOturum>> zenityOturum::Ac(asio::any_io_executor ex,
                                                             const std::string& program,
                                                             const std::string& baslik) {
  const std::vector<std::string> argumanlar{"--progress",     "--title",         baslik,
                                            "--cancel-label", std::string(kKes), "--pulsate"};
  asio::writable_pipe girdi(ex);
  asio::readable_pipe hata(ex);
  auto surec = [&] {
    ic::bp::process_stdio stdio{girdi, nullptr, hata};
    return ic::Baslat(ex, program, argumanlar, stdio);
  }();
  if (!surec) return temel::Hatali(std::move(surec).error());
  auto d = std::make_shared<ic::IlerlemeDiyalogu>(ex, std::move(*surec), std::move(girdi), std::move(hata));
  asio::co_spawn(ex, besleyici(d), asio::detached);
  asio::co_spawn(ex, bekleyici(d), asio::detached);
  return std::make_shared<zenityOturum>(std::move(d));
}

zenityOturum::zenityOturum(std::shared_ptr<ic::IlerlemeDiyalogu> dlg) : dlg_(std::move(dlg)) {}

zenityOturum::~zenityOturum() {
  if (!dlg_->gitti) {
    dlg_->kesmeGonderildi = true;
    boost::system::error_code ec;
    dlg_->surec.interrupt(ec);
  }
}

asio::awaitable<temel::Belki<>> zenityOturum::Durum(std::string metin) {
  auto d = dlg_;
  co_await asio::this_coro::throw_if_cancelled(false);
  if (d->gitti) co_return sonHata(*d);
  auto ex = co_await asio::this_coro::executor;
  auto [sira, gonderHata, bekleHata] =
      co_await asio::experimental::make_parallel_group(
          d->satirlar.async_send(boost::system::error_code{}, std::move(metin), asio::deferred),
          asio::co_spawn(ex, gidisiBekle(d), asio::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  (void)sira;
  (void)bekleHata;
  if (!gonderHata) co_return temel::Belki<>{};
  if (d->gitti) co_return sonHata(*d);
  co_return temel::Hatali(temel::ErrIptal);  // the calling task gave up
}

asio::awaitable<temel::Belki<>> zenityOturum::Kapat() {
  auto d = dlg_;
  co_await asio::this_coro::throw_if_cancelled(false);
  if (!d->gitti) {
    d->kesmeGonderildi = true;
    boost::system::error_code ec;
    d->surec.interrupt(ec);
    auto ex = co_await asio::this_coro::executor;
    auto sonuc = co_await (gidisiBekle(d) || sabirBekle(ex));
    if (!d->gitti && sonuc.index() == 1 && std::get<1>(sonuc)) {
      // Deaf to the interrupt: a closed window must not stay on screen.
      d->surec.terminate(ec);
      co_await gidisiBekle(d);
    }
  }
  if (!d->gitti) co_return temel::Hatali(temel::ErrIptal);  // the calling task gave up
  co_return sonHata(*d);
}

asio::awaitable<void> zenityOturum::Kesildi() { return gidisiBekle(dlg_); }

}  // namespace ui
