#include "ui/surec.h"

#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string_view>

namespace ui::ic {

namespace {

// Runs in the child between fork and exec (async-signal-safe calls only): an
// ignored SIGINT or SIGPIPE and the signal mask would otherwise be inherited,
// and a dialog deaf to SIGINT could not be closed.
struct CocukSinyalleri {
  template <class Baslatici>
  bp::error_code on_exec_setup(Baslatici&, const bp::filesystem::path&, const char* const*) const {
    struct sigaction varsayilan {};
    varsayilan.sa_handler = SIG_DFL;
    sigemptyset(&varsayilan.sa_mask);
    ::sigaction(SIGINT, &varsayilan, nullptr);
    ::sigaction(SIGPIPE, &varsayilan, nullptr);
    sigset_t bos;
    sigemptyset(&bos);
    ::sigprocmask(SIG_SETMASK, &bos, nullptr);
    return {};
  }
};

}  // namespace

// Boost.Process v2's own find_executable lives in a header that does not
// compile with Boost 1.81; the search is small enough to write here. As in
// execvp, an empty entry of PATH stands for the current directory.
std::string CalistirilabilirBul(const std::string& ad) {
  const char* yol = std::getenv("PATH");
  if (ad.empty() || yol == nullptr) return {};
  std::string_view kalan = yol;
  for (;;) {
    const auto iki = kalan.find(':');
    std::string_view dizin = kalan.substr(0, iki);
    std::filesystem::path aday = std::filesystem::path(dizin.empty() ? "." : std::string(dizin)) / ad;
    std::error_code ec;
    if (std::filesystem::is_regular_file(aday, ec) && ::access(aday.c_str(), X_OK) == 0) return aday.string();
    if (iki == std::string_view::npos) return {};
    kalan.remove_prefix(iki + 1);
  }
}

temel::Belki<bp::process> Baslat(asio::any_io_executor ex, const std::string& program,
                                 const std::vector<std::string>& argumanlar, bp::process_stdio& stdio) {
  const std::string yol = CalistirilabilirBul(program);
  if (yol.empty()) return temel::Hataf("{} başlatılamadı: arama yolunda bulunamadı", program);
  try {
    const std::vector<bp::cstring_ref> kelimeler(argumanlar.begin(), argumanlar.end());
    bp::error_code ec;
    auto surec = bp::default_process_launcher()(std::move(ex), ec, bp::filesystem::path(yol), kelimeler,
                                                stdio, CocukSinyalleri{});
    if (ec) return temel::Hataf("{} başlatılamadı: {}", program, ec.message());
    return surec;
  } catch (const std::exception& e) {
    return temel::Hataf("{} başlatılamadı: {}", program, e.what());
  }
}

asio::awaitable<void> SonunaKadarOku(asio::readable_pipe& boru, std::string& hedef) {
  co_await asio::this_coro::throw_if_cancelled(false);
  std::array<char, 4096> tampon;
  for (;;) {
    auto [ec, n] = co_await boru.async_read_some(asio::buffer(tampon), asio::as_tuple(asio::use_awaitable));
    const std::size_t yer = kAzamiCikti - std::min(kAzamiCikti, hedef.size());
    hedef.append(tampon.data(), std::min(n, yer));
    if (ec) co_return;
  }
}

asio::awaitable<bp::error_code> SonuBekle(bp::process& surec) {
  co_await asio::this_coro::throw_if_cancelled(false);
  auto [ec, kod] = co_await surec.async_wait(asio::as_tuple(asio::use_awaitable));
  (void)kod;
  co_return ec;
}

asio::awaitable<void> OldurVeBekle(bp::process& surec) {
  co_await asio::this_coro::reset_cancellation_state();
  co_await asio::this_coro::throw_if_cancelled(false);
  bp::error_code ec;
  if (!surec.running(ec)) co_return;  // ended and reaped just now, or gone already
  surec.terminate(ec);
  // If even this wait is cancelled, the process object's destructor kills and reaps.
  co_await surec.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

int CikisKodu(int hamDurum) { return WIFEXITED(hamDurum) ? WEXITSTATUS(hamDurum) : -1; }

temel::Hata Basarisizlik(int hamDurum, const std::string& hataCiktisi) {
  std::string durum;
  if (WIFEXITED(hamDurum)) {
    durum = fmt::format("çıkış durumu {}", WEXITSTATUS(hamDurum));
  } else if (WIFSIGNALED(hamDurum)) {
    durum = fmt::format("sinyal {}", WTERMSIG(hamDurum));
  } else {
    durum = fmt::format("durum {}", hamDurum);
  }
  return temel::Hata(fmt::format("{}: {}", durum, hataCiktisi));
}

}  // namespace ui::ic
