#include "ui/tek_diyalog.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <string_view>

#include "temel/baglam_asio.h"
#include "ui/surec.h"

namespace ui::ic {

namespace {

using namespace asio::experimental::awaitable_operators;

// Completes only when cancelled (also when that happened before it began).
asio::awaitable<void> sonsuz() {
  co_await asio::this_coro::throw_if_cancelled(false);
  auto durum = co_await asio::this_coro::cancellation_state;
  if (durum.cancelled() != asio::cancellation_type::none) co_return;
  asio::steady_timer saat(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
  boost::system::error_code ec;
  co_await saat.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// Drains both outputs for as long as the process runs; never completes by itself,
// so the outcome waits for the process's end, not for the pipes'.
asio::awaitable<void> oku(asio::readable_pipe& cikti, std::string& ciktiMetni, asio::readable_pipe& hata,
                          std::string& hataMetni) {
  co_await asio::this_coro::throw_if_cancelled(false);
  co_await (SonunaKadarOku(cikti, ciktiMetni) && SonunaKadarOku(hata, hataMetni));
  co_await sonsuz();
}

// The context's end as something the `||` can race; without a context, never.
asio::awaitable<void> baglamBitti(temel::BaglamPtr baglam) {
  if (baglam) {
    co_await temel::BitisiBekle(std::move(baglam));
  } else {
    co_await sonsuz();
  }
}

}  // namespace

// GCC 12 pairs Asio's frame allocation (aligned_new, inlined) with the
// frame's sized operator delete and calls them mismatched at these coroutines'
// end, at -O2 and without the unity build (-Wmismatched-new-delete, GCC bug 109224).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<temel::Belki<HamBitis>> DiyalogSureci(temel::BaglamPtr baglam, std::string program,
                                                      std::vector<std::string> argumanlar) {
  co_await asio::this_coro::throw_if_cancelled(false);
  if (baglam) {
    if (auto h = baglam->Hatasi()) co_return temel::Hatali(*h);
  }
  auto ex = co_await asio::this_coro::executor;
  asio::readable_pipe cikti(ex), hata(ex);
  auto ciktiUcu = OkumaBorusu(cikti);
  if (!ciktiUcu) co_return temel::Hatali(std::move(ciktiUcu).error());
  auto hataUcu = OkumaBorusu(hata);
  if (!hataUcu) co_return temel::Hatali(std::move(hataUcu).error());
  auto surec = co_await Baslat(program, argumanlar, Akislar{-1, ciktiUcu->Fd(), hataUcu->Fd()});
  // Our copies of the child's ends go now, or the pipes would never see their end.
  *ciktiUcu = Tanimlayici();
  *hataUcu = Tanimlayici();
  if (!surec) co_return temel::Hatali(std::move(surec).error());

  std::string ciktiMetni, hataMetni;
  bool bitti = false;
  try {
    auto sonuc = co_await (surec->Bekle() || oku(cikti, ciktiMetni, hata, hataMetni) || baglamBitti(baglam));
    bitti = sonuc.index() == 0 && !std::get<0>(sonuc);
  } catch (const std::exception&) {
    bitti = false;
  }
  if (!bitti) co_await OldurVeBekle(*surec);
  co_await KalaniOku(cikti, ciktiMetni, &hata, &hataMetni);

  if (baglam) {
    if (auto h = baglam->Hatasi()) co_return temel::Hatali(*h);
  }
  if (!bitti) co_return temel::Hatali(temel::ErrIptal);
  co_return HamBitis{surec->HamDurum(), std::move(ciktiMetni), std::move(hataMetni)};
}

asio::awaitable<temel::Belki<Cikis>> DiyalogCalistir(temel::BaglamPtr baglam, std::string program,
                                                     std::vector<std::string> argumanlar,
                                                     std::vector<std::string> ekDugmeler) {
  auto bitis = co_await DiyalogSureci(std::move(baglam), std::move(program), std::move(argumanlar));
  if (!bitis) co_return temel::Hatali(std::move(bitis).error());
  const int ham = bitis->HamDurum;
  const std::string& ciktiMetni = bitis->Cikti;
  const std::string& hataMetni = bitis->Hata;
  if (co_await EkranKaybi(ham, hataMetni)) co_return temel::Hatali(EkranHatasi(hataMetni));
  switch (CikisKodu(ham)) {
    case 0:
      co_return Cikis{Bitis::IlkDugme};
    case 1: {
      std::string_view yanit = ciktiMetni;
      if (yanit.ends_with('\n')) yanit.remove_suffix(1);
      for (std::size_t i = 0; i < ekDugmeler.size(); ++i) {
        if (!ekDugmeler[i].empty() && yanit == ekDugmeler[i]) co_return Cikis{Bitis::EkDugme, i};
      }
      co_return Cikis{Bitis::Vazgecildi};
    }
    default:
      co_return temel::Hatali(Basarisizlik(ham, hataMetni));
  }
}

#pragma GCC diagnostic pop

}  // namespace ui::ic
