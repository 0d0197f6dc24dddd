#include "ui/zenity_oturum.h"

#include <signal.h>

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
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "ui/metin_duzeni.h"
#include "ui/surec.h"
#include "ui/zenity_arayuz.h"

namespace ui {

namespace ic {

// The running progress dialog. Touched only on its executor, so it needs no lock.
struct IlerlemeDiyalogu {
  IlerlemeDiyalogu(asio::any_io_executor ex, Cocuk s, asio::writable_pipe g, asio::readable_pipe h)
      : surec(std::move(s)),
        girdi(std::move(g)),
        hataBoru(std::move(h)),
        satirlar(ex, 0),
        bitis(ex, asio::steady_timer::time_point::max()),
        besleyiciSaati(ex) {}
  IlerlemeDiyalogu(const IlerlemeDiyalogu&) = delete;
  IlerlemeDiyalogu& operator=(const IlerlemeDiyalogu&) = delete;

  Cocuk surec;
  asio::writable_pipe girdi;     // written by the feeder only
  asio::readable_pipe hataBoru;  // drained by the waiter
  // Unbuffered: a status line is handed over only when the feeder takes it.
  asio::experimental::channel<void(boost::system::error_code, std::string)> satirlar;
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
  {
    boost::system::error_code ec;
    co_await asio::async_write(d->girdi, asio::buffer(std::string_view(kKesEtkin)),
                               asio::redirect_error(asio::use_awaitable, ec));
  }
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
      yazilacak = "#" + DurumSatiri(satir) + "\n";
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

// Drains the error output for as long as the process runs; never completes by itself.
asio::awaitable<void> hataOku(Dlg d, std::string& hataMetni) {
  co_await asio::this_coro::throw_if_cancelled(false);
  co_await ic::SonunaKadarOku(d->hataBoru, hataMetni);
  auto durum = co_await asio::this_coro::cancellation_state;
  if (durum.cancelled() != asio::cancellation_type::none) co_return;
  asio::steady_timer saat(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
  boost::system::error_code ec;
  co_await saat.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// Waits for the process while draining its error output, records the
// window's final error and tells everyone waiting that the window has gone.
// The end is the process's end, not its pipes': a helper it left behind may hold them.
asio::awaitable<void> bekleyici(Dlg d) {
  co_await asio::this_coro::throw_if_cancelled(false);
  std::string hataMetni;
  boost::system::error_code ec;
  try {
    auto sonuc = co_await (d->surec.Bekle() || hataOku(d, hataMetni));
    if (sonuc.index() == 0) ec = std::get<0>(sonuc);
  } catch (const std::exception&) {
    ec = asio::error::operation_aborted;
  }
  if (!d->surec.Bitti()) co_await ic::OldurVeBekle(d->surec);
  co_await ic::KalaniOku(d->hataBoru, hataMetni, nullptr, nullptr);
  const int ham = d->surec.HamDurum();
  if (ec) {
    if (!d->kesmeGonderildi) d->sonHata = temel::Hata("oturum penceresi beklenemedi: " + ec.message());
  } else if (d->kesmeGonderildi) {
    d->sonHata.reset();
  } else if (co_await ic::EkranKaybi(ham, hataMetni)) {
    d->sonHata = ic::EkranHatasi(hataMetni);  // the display went away, not the user's "Kes"
  } else if (ic::CikisKodu(ham) == 0 || ic::CikisKodu(ham) == 1) {
    d->sonHata = temel::Hata(temel::ErrIptal);  // the user's "Kes" or a closed window
  } else {
    d->sonHata = ic::Basarisizlik(ham, hataMetni);
  }
  d->gitti = true;
  d->bitis.cancel();
  d->besleyiciSaati.cancel();
  boost::system::error_code iptalHata;
  d->girdi.cancel(iptalHata);  // a write held up by a helper that keeps the pipe must not hold the feeder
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

std::string DurumSatiri(std::string_view metin) {
  std::string satir;
  for (char c : metin) {
    switch (c) {
      case '\\':
        satir += "\\\\";
        break;
      case '\n':
        satir += "\\n";
        break;
      case '\r':
        satir += "\\r";
        break;
      default:
        satir += c;
    }
  }
  return satir;
}

asio::awaitable<temel::Belki<std::shared_ptr<zenityOturum>>> zenityOturum::Ac(std::string program,
                                                                              std::string baslik) {
  co_await asio::this_coro::throw_if_cancelled(false);
  auto ex = co_await asio::this_coro::executor;
  // "Kes" is the progress dialog's own OK button and the only one: its
  // cancel button is hidden, and the feeder's first line ("100") makes the
  // OK button live, which it is not before the progress is complete.
  std::vector<std::string> argumanlar{"--progress",  "--title=" + baslik, "--ok-label=" + std::string(kKes),
                                      "--no-cancel", "--pulsate",         "--width=" + std::to_string(kPencereGenisligi)};
  asio::writable_pipe girdi(ex);
  asio::readable_pipe hata(ex);
  auto girdiUcu = ic::YazmaBorusu(girdi);
  if (!girdiUcu) co_return temel::Hatali(std::move(girdiUcu).error());
  auto hataUcu = ic::OkumaBorusu(hata);
  if (!hataUcu) co_return temel::Hatali(std::move(hataUcu).error());
  auto surec = co_await ic::Baslat(program, std::move(argumanlar), ic::Akislar{girdiUcu->Fd(), -1, hataUcu->Fd()});
  *girdiUcu = ic::Tanimlayici();
  *hataUcu = ic::Tanimlayici();
  if (!surec) co_return temel::Hatali(std::move(surec).error());
  auto d = std::make_shared<ic::IlerlemeDiyalogu>(ex, std::move(*surec), std::move(girdi), std::move(hata));
  asio::co_spawn(ex, besleyici(d), asio::detached);
  asio::co_spawn(ex, bekleyici(d), asio::detached);
  co_return std::make_shared<zenityOturum>(std::move(d));
}

zenityOturum::zenityOturum(std::shared_ptr<ic::IlerlemeDiyalogu> dlg) : dlg_(std::move(dlg)) {}

zenityOturum::~zenityOturum() {
  if (!dlg_->gitti) {
    dlg_->kesmeGonderildi = true;
    dlg_->surec.Sinyal(SIGINT);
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
    d->surec.Sinyal(SIGINT);
    auto ex = co_await asio::this_coro::executor;
    auto sonuc = co_await (gidisiBekle(d) || sabirBekle(ex));
    if (!d->gitti && sonuc.index() == 1 && std::get<1>(sonuc)) {
      // Deaf to the interrupt: a closed window must not stay on screen.
      d->surec.Sinyal(SIGKILL);
      co_await gidisiBekle(d);
    }
  }
  if (!d->gitti) co_return temel::Hatali(temel::ErrIptal);  // the calling task gave up
  co_return sonHata(*d);
}

asio::awaitable<void> zenityOturum::Kesildi() { return gidisiBekle(dlg_); }

}  // namespace ui
