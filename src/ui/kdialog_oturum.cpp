#include "ui/kdialog_oturum.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <optional>
#include <utility>

#include "ui/cocuk_ortami.h"
#include "ui/kdialog_arayuz.h"
#include "ui/metin_duzeni.h"
#include "ui/surec.h"
#include "ui/tek_diyalog.h"
#include "ui/zenity_arayuz.h"

namespace ui {

namespace ic {

// The window's state; touched only on its executor, so it needs no lock.
struct KdialogPenceresi {
  KdialogPenceresi(asio::any_io_executor ex, std::string p, std::string b, std::string d)
      : program(std::move(p)),
        baslik(std::move(b)),
        durum(std::move(d)),
        bitis(ex, asio::steady_timer::time_point::max()) {}

  // Ends the notice on screen now: for a new status line or for good.
  void bitir() {
    if (iptal) iptal();
  }

  std::string program;
  std::string baslik;
  std::string durum;         // the status line shown now
  temel::IptalFn iptal;      // ends the notice on screen; empty between notices
  asio::steady_timer bitis;  // never expires; cancelled once the window has gone
  bool yenilenecek = false;  // the notice ends for a new status line
  bool kapatIstendi = false;
  bool gitti = false;
  std::optional<temel::Hata> sonHata;
};

}  // namespace ic

namespace {

namespace asio = boost::asio;
using Pencere = std::shared_ptr<ic::KdialogPenceresi>;

asio::awaitable<void> gidisiBekle(Pencere p) {
  co_await asio::this_coro::throw_if_cancelled(false);
  while (!p->gitti) {
    boost::system::error_code ec;
    co_await p->bitis.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    auto durum = co_await asio::this_coro::cancellation_state;
    if (durum.cancelled() != asio::cancellation_type::none) co_return;
  }
}

// The window's final error from how its last notice ended.
asio::awaitable<std::optional<temel::Hata>> sonHataOku(const temel::Belki<ic::HamBitis>& bitis) {
  if (!bitis) co_return bitis.error();
  const auto yanit = co_await ic::KdialogYanitiOku(*bitis);
  if (!yanit) co_return yanit.error();
  if (*yanit == ic::KdialogYaniti::Ikinci) co_return ic::Basarisizlik(bitis->HamDurum, bitis->Hata);
  co_return temel::Hata(temel::ErrIptal);  // "Kes", Escape or the window closed
}

// Shows one notice after another, each with the status line of its time,
// until the user ends it, it fails, or it is closed. Each notice runs under
// a context of its own, which a new status line or the closing ends.
asio::awaitable<void> pencereGorevi(Pencere p) {
  co_await asio::this_coro::throw_if_cancelled(false);
  for (;;) {
    auto [baglam, iptal] = temel::IptalIle(temel::Baglam::Kok());
    p->iptal = iptal;
    auto bitis = co_await ic::DiyalogSureci(
        baglam, p->program, ic::KdialogBildiriArgumanlari(p->baslik, DiyalogMetni(p->durum), kKes));
    p->iptal = nullptr;
    iptal();
    if (p->kapatIstendi) {
      p->sonHata.reset();
      break;
    }
    if (p->yenilenecek) {
      p->yenilenecek = false;
      continue;
    }
    p->sonHata = co_await sonHataOku(bitis);
    break;
  }
  p->gitti = true;
  p->bitis.cancel();
}

}  // namespace

asio::awaitable<temel::Belki<std::shared_ptr<KdialogOturum>>> KdialogOturum::Ac(std::string program,
                                                                                std::string baslik,
                                                                                std::string durum) {
  co_await asio::this_coro::throw_if_cancelled(false);
  if (ic::CalistirilabilirBul(program).empty()) co_return temel::Hataf("{} bulunamadı", program);
  if (!ic::EkranVar()) co_return temel::Hatali("ekran yok");
  auto ex = co_await asio::this_coro::executor;
  auto p = std::make_shared<ic::KdialogPenceresi>(ex, std::move(program), std::move(baslik), std::move(durum));
  asio::co_spawn(ex, pencereGorevi(p), asio::detached);
  co_return std::make_shared<KdialogOturum>(std::move(p));
}

KdialogOturum::KdialogOturum(std::shared_ptr<ic::KdialogPenceresi> p) : p_(std::move(p)) {}

KdialogOturum::~KdialogOturum() {
  p_->kapatIstendi = true;
  p_->bitir();
}

asio::awaitable<temel::Belki<>> KdialogOturum::Durum(std::string metin) {
  auto p = p_;
  co_await asio::this_coro::throw_if_cancelled(false);
  if (p->gitti) {
    if (p->sonHata) co_return temel::Hatali(*p->sonHata);
    co_return temel::Belki<>{};
  }
  if (metin != p->durum) {
    p->durum = std::move(metin);
    p->yenilenecek = true;
    p->bitir();
  }
  co_return temel::Belki<>{};
}

asio::awaitable<temel::Belki<>> KdialogOturum::Kapat() {
  auto p = p_;
  co_await asio::this_coro::throw_if_cancelled(false);
  if (!p->gitti) {
    p->kapatIstendi = true;
    p->bitir();
    co_await gidisiBekle(p);
  }
  if (!p->gitti) co_return temel::Hatali(temel::ErrIptal);  // the calling task gave up
  if (p->sonHata) co_return temel::Hatali(*p->sonHata);
  co_return temel::Belki<>{};
}

asio::awaitable<void> KdialogOturum::Kesildi() { return gidisiBekle(p_); }

}  // namespace ui
