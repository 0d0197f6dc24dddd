#include "ui/surec.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string_view>
#include <utility>

#include "temel/baglam.h"
#include "ui/cocuk_ortami.h"
#include "ui/ekran_yoklama.h"

namespace ui::ic {

namespace {

using namespace asio::experimental::awaitable_operators;

// Stands for the status of a child that was reaped by someone else.
constexpr int kBilinmeyenDurum = 255 << 8;

// Everything the child needs, made before the fork: after it, in a process
// with other threads, only async-signal-safe calls are allowed.
struct Hazirlik {
  const char* yol;
  char* const* argv;
  char* const* envp;
  std::array<int, 3> akislar;
  int hataYaz;  // the exec error goes here; close-on-exec, so a successful exec closes it
  pid_t ebeveyn;
};

void kapatAralik(unsigned ilk, unsigned son) {
  if (ilk > son) return;
  if (::syscall(SYS_close_range, ilk, son, 0) == 0) return;
  // Kernels before 5.9: close one by one up to the descriptor limit.
  rlimit sinir{};
  unsigned ust = 1u << 16;
  if (::getrlimit(RLIMIT_NOFILE, &sinir) == 0 && sinir.rlim_cur != RLIM_INFINITY && sinir.rlim_cur < (1u << 20)) {
    ust = static_cast<unsigned>(sinir.rlim_cur);
  }
  for (unsigned fd = ilk; fd <= son && fd < ust; ++fd) ::close(static_cast<int>(fd));
}

[[noreturn]] void cocukta(const Hazirlik& h) {
  // Killed with the thread that started us; if the agent is gone already, so are we.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != h.ebeveyn) ::_exit(127);
  ::setpgid(0, 0);

  // Lift the streams above 2 first, so that placing one cannot overwrite another.
  std::array<int, 3> yukarida{};
  for (int i = 0; i < 3; ++i) yukarida[i] = ::fcntl(h.akislar[i], F_DUPFD, 3);
  for (int i = 0; i < 3; ++i) {
    if (yukarida[i] < 0 || ::dup2(yukarida[i], i) < 0) ::_exit(127);
  }
  kapatAralik(3, static_cast<unsigned>(h.hataYaz) - 1);
  kapatAralik(static_cast<unsigned>(h.hataYaz) + 1, ~0u);

  struct sigaction varsayilan {};
  varsayilan.sa_handler = SIG_DFL;
  sigemptyset(&varsayilan.sa_mask);
  for (int s = 1; s < NSIG; ++s) {
    if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &varsayilan, nullptr);
  }
  sigset_t bos;
  sigemptyset(&bos);
  ::sigprocmask(SIG_SETMASK, &bos, nullptr);

  ::execve(h.yol, h.argv, h.envp);
  const int hata = errno;
  [[maybe_unused]] auto n = ::write(h.hataYaz, &hata, sizeof hata);
  ::_exit(127);
}

void bicBekle(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

temel::Belki<Tanimlayici> boruAc(int& bizim, bool okuyan) {
  int uclar[2];
  if (::pipe2(uclar, O_CLOEXEC) != 0) return temel::Hataf("boru açılamadı: {}", std::strerror(errno));
  bizim = okuyan ? uclar[0] : uclar[1];
  return Tanimlayici(okuyan ? uclar[1] : uclar[0]);
}

}  // namespace

PidfdAcici pidfdAc = GercekPidfdAc;

int GercekPidfdAc(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

Tanimlayici& Tanimlayici::operator=(Tanimlayici&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.Birak();
  }
  return *this;
}

Tanimlayici::~Tanimlayici() {
  if (fd_ >= 0) ::close(fd_);
}

temel::Belki<Tanimlayici> OkumaBorusu(asio::readable_pipe& bizim) {
  int fd = -1;
  auto cocugun = boruAc(fd, true);
  if (cocugun) bizim.assign(fd);
  return cocugun;
}

temel::Belki<Tanimlayici> YazmaBorusu(asio::writable_pipe& bizim) {
  int fd = -1;
  auto cocugun = boruAc(fd, false);
  if (cocugun) bizim.assign(fd);
  return cocugun;
}

Cocuk::Cocuk(asio::any_io_executor ex, pid_t pid, int pidfd) : pid_(pid), pidfd_(std::move(ex)) {
  boost::system::error_code ec;
  pidfd_.assign(pidfd, ec);
  if (ec) {
    ::close(pidfd);
    // Not watchable: end it now rather than leave an unmanaged child.
    ::kill(pid_, SIGKILL);
    bicBekle(pid_);
    bitti_ = true;
    durum_ = W_EXITCODE(0, SIGKILL);
  }
}

Cocuk::Cocuk(Cocuk&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)), pidfd_(std::move(o.pidfd_)), bitti_(o.bitti_), durum_(o.durum_) {}

Cocuk::~Cocuk() {
  if (pid_ > 0 && !bitti_) {
    ::kill(pid_, SIGKILL);
    bicBekle(pid_);
  }
}

void Cocuk::Sinyal(int sinyal) {
  // Until it is reaped, the pid cannot name another process.
  if (pid_ > 0 && !bitti_) ::kill(pid_, sinyal);
}

bool Cocuk::bicVeBitir() {
  int durum = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &durum, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  bitti_ = true;
  durum_ = r > 0 ? durum : kBilinmeyenDurum;
  boost::system::error_code ec;
  pidfd_.close(ec);
  return true;
}

asio::awaitable<boost::system::error_code> Cocuk::Bekle() {
  co_await asio::this_coro::throw_if_cancelled(false);
  while (!bitti_ && !bicVeBitir()) {
    // The pidfd turns readable when the process has ended.
    boost::system::error_code ec;
    co_await pidfd_.async_wait(asio::posix::descriptor_base::wait_read,
                               asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return ec;
  }
  co_return boost::system::error_code{};
}

std::string CalistirilabilirBul(const std::string& ad) {
  const char* yol = std::getenv("PATH");
  if (ad.empty() || ad.find('/') != std::string::npos || yol == nullptr) return {};
  std::string_view kalan = yol;
  for (;;) {
    const auto iki = kalan.find(':');
    const std::string_view dizin = kalan.substr(0, iki);
    if (dizin.starts_with('/')) {
      std::filesystem::path aday = std::filesystem::path(dizin) / ad;
      std::error_code ec;
      if (std::filesystem::is_regular_file(aday, ec) && ::access(aday.c_str(), X_OK) == 0) return aday.string();
    }
    if (iki == std::string_view::npos) return {};
    kalan.remove_prefix(iki + 1);
  }
}

asio::awaitable<temel::Belki<Cocuk>> Baslat(std::string program, std::vector<std::string> argumanlar,
                                            Akislar akislar) {
  co_await asio::this_coro::throw_if_cancelled(false);
  if (!EkranVar()) {
    co_return temel::Hataf("{} başlatılamadı: ekran yok (DISPLAY ve WAYLAND_DISPLAY boş)", program);
  }
  const std::string yol = CalistirilabilirBul(program);
  if (yol.empty()) co_return temel::Hataf("{} başlatılamadı: arama yolunda bulunamadı", program);

  std::vector<std::string> ortam = CocukOrtami();
  std::vector<char*> argv, envp;
  argv.push_back(const_cast<char*>(yol.c_str()));
  for (const auto& a : argumanlar) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : ortam) envp.push_back(e.data());
  envp.push_back(nullptr);

  Tanimlayici bos(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (bos.Fd() < 0) co_return temel::Hataf("{} başlatılamadı: /dev/null: {}", program, std::strerror(errno));
  int hataBoru[2];
  if (::pipe2(hataBoru, O_CLOEXEC) != 0) {
    co_return temel::Hataf("{} başlatılamadı: boru: {}", program, std::strerror(errno));
  }
  Tanimlayici hataOku(hataBoru[0]), hataYaz(hataBoru[1]);

  Hazirlik h{yol.c_str(),
             argv.data(),
             envp.data(),
             {akislar.girdi >= 0 ? akislar.girdi : bos.Fd(), akislar.cikti >= 0 ? akislar.cikti : bos.Fd(),
              akislar.hata >= 0 ? akislar.hata : bos.Fd()},
             hataYaz.Fd(),
             ::getpid()};

  // No handler of ours may run in the child before it has reset them all.
  sigset_t hepsi, eski;
  sigfillset(&hepsi);
  ::pthread_sigmask(SIG_SETMASK, &hepsi, &eski);
  const pid_t pid = ::fork();
  if (pid == 0) cocukta(h);
  const int forkHatasi = errno;
  ::pthread_sigmask(SIG_SETMASK, &eski, nullptr);
  if (pid < 0) co_return temel::Hataf("{} başlatılamadı: fork: {}", program, std::strerror(forkHatasi));
  hataYaz = Tanimlayici();

  const int pidfd = pidfdAc(pid);
  if (pidfd < 0) {
    const int hata = errno;
    ::kill(pid, SIGKILL);
    bicBekle(pid);
    co_return temel::Hataf("{} başlatılamadı: pidfd_open: {}", program, std::strerror(hata));
  }
  auto ex = co_await asio::this_coro::executor;
  Cocuk cocuk(ex, pid, pidfd);
  if (cocuk.Bitti()) co_return temel::Hataf("{} başlatılamadı: süreç izlenemiyor", program);

  // The child's exec closes its end of this pipe; a failed exec writes its
  // errno first. From here on, dropping `cocuk` kills and reaps the child.
  asio::readable_pipe execBorusu(ex);
  boost::system::error_code ec;
  execBorusu.assign(hataOku.Fd(), ec);
  if (ec) co_return temel::Hataf("{} başlatılamadı: boru: {}", program, ec.message());
  hataOku.Birak();
  int execHatasi = 0;
  auto [okumaHatasi, n] = co_await asio::async_read(execBorusu, asio::buffer(&execHatasi, sizeof execHatasi),
                                                     asio::as_tuple(asio::use_awaitable));
  if (n == sizeof execHatasi) co_return temel::Hataf("{} başlatılamadı: {}", program, std::strerror(execHatasi));
  if (okumaHatasi == asio::error::operation_aborted) co_return temel::Hatali(temel::ErrIptal);
  if (okumaHatasi != asio::error::eof) {
    co_return temel::Hataf("{} başlatılamadı: boru: {}", program, okumaHatasi.message());
  }
  co_return cocuk;
}

asio::awaitable<void> SonunaKadarOku(asio::readable_pipe& boru, std::string& hedef) {
  co_await asio::this_coro::throw_if_cancelled(false);
  std::array<char, 4096> tampon;
  for (;;) {
    auto [ec, n] = co_await boru.async_read_some(asio::buffer(tampon), asio::as_tuple(asio::use_awaitable));
    const std::size_t yer = kAzamiCikti - std::min(kAzamiCikti, hedef.size());
    hedef.append(tampon.data(), std::min(n, yer));
    if (ec) co_return;
    // A cancellation that came while this read's completion was already on
    // its way would be lost on the next read, which could then wait for as
    // long as some helper holds the pipe.
    auto durum = co_await asio::this_coro::cancellation_state;
    if (durum.cancelled() != asio::cancellation_type::none) co_return;
  }
}

namespace {

asio::awaitable<void> sabir() {
  co_await asio::this_coro::throw_if_cancelled(false);
  asio::steady_timer saat(co_await asio::this_coro::executor, kCiktiSabri);
  boost::system::error_code ec;
  co_await saat.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

asio::awaitable<void> hicbirSey() { co_return; }

}  // namespace

asio::awaitable<void> KalaniOku(asio::readable_pipe& a, std::string& aMetni, asio::readable_pipe* b,
                                std::string* bMetni) {
  co_await asio::this_coro::reset_cancellation_state();
  co_await asio::this_coro::throw_if_cancelled(false);
  try {
    auto ikinci = b != nullptr ? SonunaKadarOku(*b, *bMetni) : hicbirSey();
    (void)co_await ((SonunaKadarOku(a, aMetni) && std::move(ikinci)) || sabir());
  } catch (const std::exception&) {
  }
  boost::system::error_code ec;
  a.close(ec);
  if (b != nullptr) b->close(ec);
}

asio::awaitable<void> OldurVeBekle(Cocuk& surec) {
  co_await asio::this_coro::reset_cancellation_state();
  co_await asio::this_coro::throw_if_cancelled(false);
  if (surec.Bitti()) co_return;
  surec.Sinyal(SIGKILL);
  // If even this wait fails, the child's destructor kills and reaps.
  (void)co_await surec.Bekle();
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

asio::awaitable<bool> EkranKaybi(int hamDurum, std::string hataCiktisi) {
  co_await asio::this_coro::throw_if_cancelled(false);
  if (CikisKodu(hamDurum) != 1) co_return false;
  // GTK's own words, never translated: the display could not be opened
  // ("cannot open display"), or the X or Wayland connection was lost.
  for (std::string_view iz : {"cannot open display", "lost its connection to the display", "Fatal IO error",
                              "Wayland display", "Wayland compositor"}) {
    if (hataCiktisi.find(iz) != std::string::npos) co_return true;
  }
  // A lost X server ends GTK silently with status 1: ask the display.
  co_return !co_await EkranYanitVeriyor();
}

temel::Hata EkranHatasi(const std::string& hataCiktisi) {
  return temel::Hata(fmt::format("ekranda gösterilemedi: {}", hataCiktisi));
}

}  // namespace ui::ic
