#include "ui/tek_diyalog.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>
#include <exception>
#include <string_view>

#include "temel/baglam_asio.h"
#include "ui/surec.h"

namespace ui::ic {

namespace {

using namespace asio::experimental::awaitable_operators;

// Drains both outputs while waiting for the end; true once the process is reaped.
asio::awaitable<bool> sonunaKadar(bp::process& surec, asio::readable_pipe& cikti, std::string& ciktiMetni,
                                  asio::readable_pipe& hata, std::string& hataMetni) {
  co_await asio::this_coro::throw_if_cancelled(false);
  auto ec =
      co_await (SonunaKadarOku(cikti, ciktiMetni) && SonunaKadarOku(hata, hataMetni) && SonuBekle(surec));
  co_return !ec;
}

// The context's end as a value the `||` can race.
asio::awaitable<bool> baglamBitti(temel::BaglamPtr baglam) {
  co_await temel::BitisiBekle(std::move(baglam));
  co_return false;
}

}  // namespace

asio::awaitable<temel::Belki<Bitis>> DiyalogCalistir(temel::BaglamPtr baglam, std::string program,
                                                     std::vector<std::string> argumanlar,
                                                     std::string ekDugme) {
  co_await asio::this_coro::throw_if_cancelled(false);
  if (baglam) {
    if (auto h = baglam->Hatasi()) co_return temel::Hatali(*h);
  }
  auto ex = co_await asio::this_coro::executor;
  asio::readable_pipe cikti(ex), hata(ex);
  auto surec = [&] {
    bp::process_stdio stdio{nullptr, cikti, hata};
    return Baslat(ex, program, argumanlar, stdio);
  }();
  if (!surec) co_return temel::Hatali(std::move(surec).error());

  std::string ciktiMetni, hataMetni;
  bool bitti = false;
  try {
    if (baglam) {
      auto sonuc = co_await (sonunaKadar(*surec, cikti, ciktiMetni, hata, hataMetni) || baglamBitti(baglam));
      bitti = sonuc.index() == 0 && std::get<0>(sonuc);
    } else {
      bitti = co_await sonunaKadar(*surec, cikti, ciktiMetni, hata, hataMetni);
    }
  } catch (const std::exception&) {
    bitti = false;
  }
  if (!bitti) co_await OldurVeBekle(*surec);

  if (baglam) {
    if (auto h = baglam->Hatasi()) co_return temel::Hatali(*h);
  }
  if (!bitti) co_return temel::Hatali(temel::ErrIptal);

  const int ham = surec->native_exit_code();
  switch (CikisKodu(ham)) {
    case 0:
      co_return Bitis::IlkDugme;
    case 1: {
      std::string_view yanit = ciktiMetni;
      if (yanit.ends_with('\n')) yanit.remove_suffix(1);
      if (!ekDugme.empty() && yanit == ekDugme) co_return Bitis::EkDugme;
      co_return Bitis::Vazgecildi;
    }
    default:
      co_return temel::Hatali(Basarisizlik(ham, hataMetni));
  }
}

}  // namespace ui::ic
