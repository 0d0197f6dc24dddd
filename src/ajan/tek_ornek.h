// One running agent per user session. The first agent holds an exclusive
// lock on a file in the lock directory; a second start finds it taken and
// wakes the running agent by connecting to a local socket beside it, which
// brings the running agent's code window back.
//
// Every descriptor here is opened close-on-exec: a dialog child of the agent
// must never hold the lock (it would outlive the agent) or the listener.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

#include "temel/baglam.h"
#include "temel/gunlukcu.h"
#include "temel/hata.h"

namespace ajan {

inline constexpr std::string_view kKilitDosyasi = "uzak-destek.kilit";
inline constexpr std::string_view kUyandirmaSoketi = "uzak-destek.sok";
// How long a second start tries to reach the running agent.
inline constexpr std::chrono::seconds kUyandirmaSuresi{2};

// Connections of another user closer together than this are one burst.
inline constexpr std::chrono::seconds kYabanciDalgaAraligi{10};

inline constexpr std::string_view kCalisanSurumDosyasi = "calisan-surum";

// XDG_RUNTIME_DIR when it is set, not empty and fit for our files
// (calismaDiziniReddi says nothing), else the key directory. Reads the
// variable afresh at every call.
std::string kilitDizini(const std::string& anahtarDizini);

// Why XDG_RUNTIME_DIR, though set, is not used; empty when it is used or not
// set. It must be a directory (not a symlink) of this user with no group or
// other write bits, and each of our three names in it must be missing or
// of this user and of its kind (never a symlink). A directory that does not
// exist yet is fine: it is made 0700.
std::string calismaDiziniReddi();

// The outcome of taking the lock when it is no error.
struct TekOrnekKilidi {
  // Another agent holds the lock; `birak` is empty then.
  bool mesgul = false;
  // Unlocks the file and closes it; later calls do nothing. Dropping the last
  // copy without calling it closes the file too, which also unlocks it.
  std::function<void()> birak;
};

// Takes the exclusive lock on the lock file without waiting and writes this
// process's id into it. Errors: "kilit dizini hazırlanamadı: …", "kilit
// dosyası açılamadı: …", "kilit alınamadı: …".
temel::Belki<TekOrnekKilidi> tekOrnekKilitle(const std::string& anahtarDizini);

// Connects to the running agent's wake-up socket (giving up after
// kUyandirmaSuresi) and closes the connection at once; "çalışan örneğe
// ulaşılamadı: …" when it cannot be reached.
temel::Belki<> tekOrnekUyandir(const std::string& anahtarDizini);

// Listens on the wake-up socket (replacing one left behind by an earlier
// run) and calls `uyandir` on `ex` once for every connection, until `baglam`
// ends; then the socket path goes at once and the listener closes. A
// listener that cannot be set up is silently left out.
// The socket is made mode 0600 whatever the umask; a connection from
// another user is closed unread and wakes nothing, with one WARN on `log`
// per burst (connections less than kYabanciDalgaAraligi apart).
void tekOrnekDinle(boost::asio::any_io_executor ex, temel::BaglamPtr baglam, const std::string& anahtarDizini,
                   std::function<void()> uyandir, std::shared_ptr<temel::Gunlukcu> log = nullptr);

}  // namespace ajan
