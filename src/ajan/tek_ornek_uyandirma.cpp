// The wake-up socket: a second start connects, the running agent accepts,
// closes and shows its code window again. No byte is sent either way. The
// socket is this user's alone (mode 0600), and a connection whose peer is
// another user (SO_PEERCRED) is closed unread and wakes nothing.
//
// The second start connects with a plain blocking connect bounded by the
// socket's send time-out: that is how the kernel bounds the wait of a local
// connect on a full backlog, and Asio's asynchronous connect would take that
// full backlog (EAGAIN) for a connection in progress and report success. The
// listener is Asio's, on the io thread; it and every accepted connection are
// opened close-on-exec, which Asio does not do by itself.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <memory>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "ajan/tek_ornek.h"
#include "anahtar/dosya.h"
#include "temel/baglam_asio.h"

namespace ajan {

namespace asio = boost::asio;
using yerel = asio::local::stream_protocol;

namespace {

std::string soketYolu(const std::string& anahtarDizini) {
  return anahtar::YolBirlestir(kilitDizini(anahtarDizini), kUyandirmaSoketi);
}

bool yolSigar(const std::string& yol) { return yol.size() < sizeof(sockaddr_un::sun_path); }

// What the listener's two tasks share; it lives until both have ended.
struct Dinleyici {
  explicit Dinleyici(asio::any_io_executor ex) : kabulcu(std::move(ex)) {}

  yerel::acceptor kabulcu;
  std::function<void()> uyandir;
  temel::Baglam::Kayit yolSilme;
  std::shared_ptr<temel::Gunlukcu> log;
  // The last connection of another user; one WARN per burst of them.
  std::optional<std::chrono::steady_clock::time_point> sonYabanci;
};

// Whether the peer of an accepted connection is this user.
bool buKullanici(int baglanti, uid_t* kim) {
  ucred kimlik{};
  socklen_t boy = sizeof kimlik;
  if (::getsockopt(baglanti, SOL_SOCKET, SO_PEERCRED, &kimlik, &boy) != 0) return false;
  *kim = kimlik.uid;
  return kimlik.uid == ::geteuid();
}

// Accepts one connection after another, closes each at once and wakes the
// agent; ends when accepting fails, as it does once the listener is closed.
asio::awaitable<void> kabulEt(std::shared_ptr<Dinleyici> d) {
  for (;;) {
    auto [ec] = co_await d->kabulcu.async_wait(yerel::acceptor::wait_read, asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    const int baglanti = ::accept4(d->kabulcu.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (baglanti < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      co_return;
    }
    uid_t kim = static_cast<uid_t>(-1);
    const bool bizden = buKullanici(baglanti, &kim);
    ::close(baglanti);  // unread either way
    if (bizden) {
      d->uyandir();
      continue;
    }
    const auto simdi = std::chrono::steady_clock::now();
    const bool yeniDalga = !d->sonYabanci || simdi - *d->sonYabanci > kYabanciDalgaAraligi;
    d->sonYabanci = simdi;
    if (yeniDalga && d->log) {
      d->log->Uyari("uyandırma soketine başka kullanıcı bağlandı; yok sayıldı",
                    {{"uid", static_cast<std::int64_t>(kim)}});
    }
  }
}

// Closes the listener when the run is over.
asio::awaitable<void> kapat(std::shared_ptr<Dinleyici> d, temel::BaglamPtr baglam) {
  co_await temel::BitisiBekle(std::move(baglam));
  boost::system::error_code yoksay;
  d->kabulcu.close(yoksay);
}

}  // namespace

temel::Belki<> tekOrnekUyandir(const std::string& anahtarDizini) {
  const std::string yol = soketYolu(anahtarDizini);
  const auto ulasilamadi = [&](std::string_view islem, int hataNo) {
    return temel::Sarf(anahtar::SistemHatasi(islem, yol, hataNo), "çalışan örneğe ulaşılamadı");
  };
  if (!yolSigar(yol)) return ulasilamadi("connect", ENAMETOOLONG);
  // Only our own socket: connect would follow a symlink, and a socket of
  // another user would be another user's answer.
  if (struct stat d {}; ::lstat(yol.c_str(), &d) == 0 && (!S_ISSOCK(d.st_mode) || d.st_uid != ::geteuid())) {
    return temel::Sarf(temel::Hata(yol + ": bu kullanıcının soketi değil"), "çalışan örneğe ulaşılamadı");
  }

  anahtar::Tanimlayici soket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (soket.fd() < 0) return ulasilamadi("socket", errno);
  timeval sure{.tv_sec = kUyandirmaSuresi.count(), .tv_usec = 0};
  if (::setsockopt(soket.fd(), SOL_SOCKET, SO_SNDTIMEO, &sure, sizeof sure) != 0) {
    return ulasilamadi("setsockopt", errno);
  }
  sockaddr_un adres{};
  adres.sun_family = AF_UNIX;
  yol.copy(adres.sun_path, yol.size());
  int r;
  do r = ::connect(soket.fd(), reinterpret_cast<const sockaddr*>(&adres), sizeof adres);
  while (r != 0 && errno == EINTR);
  if (r != 0) return ulasilamadi("connect", errno);
  ucred kimlik{};
  socklen_t boy = sizeof kimlik;
  if (::getsockopt(soket.fd(), SOL_SOCKET, SO_PEERCRED, &kimlik, &boy) != 0) return ulasilamadi("getsockopt", errno);
  if (kimlik.uid != ::geteuid()) {
    return temel::Sarf(temel::Hata(yol + ": başka kullanıcı dinliyor"), "çalışan örneğe ulaşılamadı");
  }

  if (const int hataNo = soket.Kapat()) return temel::Hatali(anahtar::SistemHatasi("close", yol, hataNo));
  return {};
}

void tekOrnekDinle(asio::any_io_executor ex, temel::BaglamPtr baglam, const std::string& anahtarDizini,
                   std::function<void()> uyandir, std::shared_ptr<temel::Gunlukcu> log) {
  const std::string yol = soketYolu(anahtarDizini);
  if (!yolSigar(yol)) return;
  // A socket left behind by an earlier run would make the bind fail. Only a
  // socket or a symlink goes (the link itself, never what it names); anything
  // else stays, and this run cannot be woken.
  if (struct stat d {}; ::lstat(yol.c_str(), &d) == 0) {
    if (!S_ISSOCK(d.st_mode) && !S_ISLNK(d.st_mode)) return;
    ::unlink(yol.c_str());
  }

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  auto d = std::make_shared<Dinleyici>(ex);
  const yerel::endpoint nokta(yol);
  boost::system::error_code ec;
  d->kabulcu.assign(yerel(), fd, ec);
  if (ec) {
    ::close(fd);
    return;
  }
  d->kabulcu.native_non_blocking(true, ec);
  if (!ec) {
    // Made 0600 whatever the umask: nobody else may even connect. The mask
    // is the process's, but no other thread of ours makes files meanwhile.
    const mode_t eskiMaske = ::umask(0177);
    d->kabulcu.bind(nokta, ec);
    ::umask(eskiMaske);
  }
  if (ec) return;
  if (::chmod(yol.c_str(), 0600) != 0) {
    ::unlink(yol.c_str());
    return;
  }
  d->kabulcu.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    ::unlink(yol.c_str());
    return;
  }
  d->uyandir = std::move(uyandir);
  d->log = std::move(log);
  // The path goes the moment the run ends, on the thread that ends it: the
  // io thread may stop right after, and the lock is released only then, so
  // the path never outlives a normal run and never hits a later holder's.
  d->yolSilme = baglam->BittigindeCagir([yol] { ::unlink(yol.c_str()); });

  asio::co_spawn(ex, kapat(d, std::move(baglam)), asio::detached);
  asio::co_spawn(ex, kabulEt(std::move(d)), asio::detached);
}

}  // namespace ajan
