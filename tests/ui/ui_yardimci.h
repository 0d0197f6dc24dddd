// Test helpers for the dialogs: running a coroutine to its end, a fake
// dialog program first on the search path, and the leak checks.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace uitest {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// No single test scenario may take longer than this; past it the test fails.
inline constexpr std::chrono::seconds kTestSiniri{60};
// How often a waiting helper looks again.
inline constexpr std::chrono::milliseconds kYoklamaAraligi{20};

// Runs `is` on a fresh io_context until all its work (also detached tasks) is
// done. Past `sinir` the test fails and the io_context is torn down, which
// kills and reaps whatever children are left.
template <class T>
T Calistir(asio::awaitable<T> is, std::chrono::seconds sinir = kTestSiniri) {
  asio::io_context io;
  std::optional<T> sonuc;
  std::exception_ptr istisna;
  asio::co_spawn(io, std::move(is), [&](std::exception_ptr e, T deger) {
    istisna = e;
    if (!e) sonuc.emplace(std::move(deger));
  });
  io.run_for(sinir);
  if (istisna) ADD_FAILURE() << "coroutine threw";
  if (!io.stopped() || !sonuc) {
    ADD_FAILURE() << "scenario did not finish in time";
    if (!sonuc) return T{};
  }
  return std::move(*sonuc);
}

inline void Calistir(asio::awaitable<void> is, std::chrono::seconds sinir = kTestSiniri) {
  asio::io_context io;
  bool bitti = false;
  asio::co_spawn(io, std::move(is), [&](std::exception_ptr e) {
    if (e) ADD_FAILURE() << "coroutine threw";
    bitti = true;
  });
  io.run_for(sinir);
  if (!io.stopped() || !bitti) ADD_FAILURE() << "scenario did not finish in time";
}

// Sleeps inside a coroutine.
inline asio::awaitable<void> Uyu(std::chrono::steady_clock::duration sure) {
  asio::steady_timer saat(co_await asio::this_coro::executor, sure);
  boost::system::error_code ec;
  co_await saat.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

inline std::optional<std::string> DosyaOku(const fs::path& yol) {
  std::ifstream f(yol, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void DosyaYaz(const fs::path& yol, std::string_view icerik) {
  std::ofstream f(yol, std::ios::binary | std::ios::trunc);
  f << icerik;
}

// A fresh directory under the temporary directory, removed with everything in it.
class GeciciDizin {
 public:
  GeciciDizin() {
    std::string sablon = (fs::temp_directory_path() / "uzak-ui-XXXXXX").string();
    if (::mkdtemp(sablon.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    yol_ = sablon;
  }
  GeciciDizin(const GeciciDizin&) = delete;
  GeciciDizin& operator=(const GeciciDizin&) = delete;
  ~GeciciDizin() {
    std::error_code ec;
    fs::remove_all(yol_, ec);
  }
  const fs::path& Yol() const { return yol_; }

 private:
  fs::path yol_;
};

// Sets an environment variable for the life of the value and restores it after.
class OrtamDegiskeni {
 public:
  OrtamDegiskeni(std::string ad, const std::string& deger) : ad_(std::move(ad)) {
    if (const char* eski = std::getenv(ad_.c_str())) eski_ = eski;
    ::setenv(ad_.c_str(), deger.c_str(), 1);
  }
  OrtamDegiskeni(const OrtamDegiskeni&) = delete;
  OrtamDegiskeni& operator=(const OrtamDegiskeni&) = delete;
  ~OrtamDegiskeni() {
    if (eski_) {
      ::setenv(ad_.c_str(), eski_->c_str(), 1);
    } else {
      ::unsetenv(ad_.c_str());
    }
  }

 private:
  std::string ad_;
  std::optional<std::string> eski_;
};

// The display the fake is told about: no dialog starts without one named.
// It names another host, which the agent does not ask whether it answers
// (it asks a local display after an exit status 1).
inline constexpr const char* kSahteEkran = "sahte-makine:99";

// A stand-in dialog program: a shell script installed under the given names
// in a directory that is the whole search path. Each start records its own
// name and its arguments (NUL-separated, so newlines survive) in "cagri".
// Files beside it steer it: "hata_cikti" and "cikti" are copied to its error
// and standard output, "asili" makes it hang after that, "durum" holds its
// exit status; with "--progress" it appends every input line to "girdi"
// and, once "kes" exists, leaves after the next line; "sagir" makes it
// ignore SIGINT. "yokla" makes it record what it inherited: its open
// descriptors ("fdler"), blocked and ignored signals ("sinyaller"), its pid
// and process group ("grup") and its environment ("ortam"). "yardimci"
// leaves a helper behind that holds its outputs for 30 s ("yardimci_pid").
class SahteDiyalog {
 public:
  // Installs the fake under no program name yet: nothing usable is on the path.
  SahteDiyalog() : SahteDiyalog(std::initializer_list<std::string_view>{}) {}
  SahteDiyalog(std::initializer_list<std::string_view> adlar)
      : yol_("PATH", dizin_.Yol().string()), ekran_("DISPLAY", kSahteEkran) {
    const fs::path betik = dizin_.Yol() / ".sahte-diyalog";
    DosyaYaz(betik, R"sh(#!/bin/sh
d=${0%/*}
# Read with builtins before anything is started: dash blocks every signal around its own vfork.
if [ -f "$d/yokla" ]; then
  while IFS= read -r l; do case "$l" in SigBlk:*|SigIgn:*) echo "$l";; esac; done < /proc/$$/status > "$d/sinyaller"
fi
{ printf '%s\0' "${0##*/}"; for a in "$@"; do printf '%s\0' "$a"; done; } > "$d/.cagri.$$"
/bin/mv -f "$d/.cagri.$$" "$d/cagri"
if [ -f "$d/yokla" ]; then
  for f in /proc/$$/fd/*; do echo "${f##*/} $(/bin/readlink "$f")"; done > "$d/fdler"
  read -r _ _ _ _ grup _ < /proc/$$/stat
  echo "$$ $grup" > "$d/grup"
  /usr/bin/env > "$d/ortam"
fi
if [ -f "$d/yardimci" ]; then /bin/sleep 30 & echo $! > "$d/yardimci_pid"; fi
if [ -f "$d/hata_cikti" ]; then /bin/cat "$d/hata_cikti" >&2; fi
if [ -f "$d/cikti" ]; then /bin/cat "$d/cikti"; fi
if [ -f "$d/asili" ]; then exec /bin/sleep 3600; fi
if [ -f "$d/sagir" ]; then trap '' INT; fi
if [ "$1" = "--progress" ]; then
  while IFS= read -r satir; do
    printf '%s\n' "$satir" >> "$d/girdi"
    if [ -f "$d/kes" ]; then break; fi
  done
fi
if [ -f "$d/durum" ]; then exit "$(/bin/cat "$d/durum")"; fi
exit 0
)sh");
    fs::permissions(betik, fs::perms::owner_all);
    for (auto ad : adlar) Ekle(ad);
  }

  // Installs the fake under one more name.
  void Ekle(std::string_view ad) { fs::create_symlink(".sahte-diyalog", dizin_.Yol() / ad); }

  const fs::path& Dizin() const { return dizin_.Yol(); }
  void CikisDurumu(int durum) { DosyaYaz(dizin_.Yol() / "durum", std::to_string(durum)); }
  void Cikti(std::string_view metin) { DosyaYaz(dizin_.Yol() / "cikti", metin); }
  void HataCiktisi(std::string_view metin) { DosyaYaz(dizin_.Yol() / "hata_cikti", metin); }
  void Asili() { DosyaYaz(dizin_.Yol() / "asili", ""); }
  void Kes() { DosyaYaz(dizin_.Yol() / "kes", ""); }
  void Sagir() { DosyaYaz(dizin_.Yol() / "sagir", ""); }
  void Yokla() { DosyaYaz(dizin_.Yol() / "yokla", ""); }
  void Yardimci() { DosyaYaz(dizin_.Yol() / "yardimci", ""); }
  // A file the fake wrote; empty when it did not.
  std::string Dosya(std::string_view ad) const { return DosyaOku(dizin_.Yol() / ad).value_or(""); }

  // The last start: the program's name, then its arguments; nothing if it never ran.
  std::optional<std::vector<std::string>> SonCagri() const {
    auto ham = DosyaOku(dizin_.Yol() / "cagri");
    if (!ham) return std::nullopt;
    std::vector<std::string> parcalar;
    std::string parca;
    for (char c : *ham) {
      if (c == '\0') {
        parcalar.push_back(std::move(parca));
        parca.clear();
      } else {
        parca.push_back(c);
      }
    }
    return parcalar;
  }

  // The arguments of the last start, without the program's name.
  std::vector<std::string> SonArgumanlar() const {
    auto c = SonCagri();
    if (!c || c->empty()) return {};
    return {c->begin() + 1, c->end()};
  }

  // The lines the fake has read from its standard input so far.
  std::vector<std::string> Girdi() const {
    std::vector<std::string> satirlar;
    std::istringstream s(DosyaOku(dizin_.Yol() / "girdi").value_or(""));
    for (std::string satir; std::getline(s, satir);) satirlar.push_back(satir);
    return satirlar;
  }

  // Waits in a coroutine until the fake has been started.
  asio::awaitable<bool> CagriBekle(std::chrono::steady_clock::duration sinir = 10s) const {
    const auto son = std::chrono::steady_clock::now() + sinir;
    while (!fs::exists(dizin_.Yol() / "cagri")) {
      if (std::chrono::steady_clock::now() > son) co_return false;
      co_await Uyu(kYoklamaAraligi);
    }
    co_return true;
  }

 private:
  GeciciDizin dizin_;
  OrtamDegiskeni yol_;
  OrtamDegiskeni ekran_;
};

// Ends the helper a fake left behind (it is not our child: init reaps it).
inline void YardimciyiBitir(const SahteDiyalog& sahte) {
  const std::string pid = sahte.Dosya("yardimci_pid");
  if (!pid.empty()) ::kill(std::stoi(pid), SIGKILL);
}

// The processes whose parent is this process (zombies included).
inline std::vector<pid_t> Cocuklar() {
  std::vector<pid_t> cocuklar;
  const pid_t ben = ::getpid();
  std::error_code ec;
  for (const auto& g : fs::directory_iterator("/proc", ec)) {
    const std::string ad = g.path().filename().string();
    if (ad.empty() || ad.find_first_not_of("0123456789") != std::string::npos) continue;
    auto stat = DosyaOku(g.path() / "stat");
    if (!stat) continue;
    // pid (comm) state ppid ...: comm may hold spaces, so read after the last ')'.
    const auto kapa = stat->rfind(')');
    if (kapa == std::string::npos) continue;
    std::istringstream s(stat->substr(kapa + 1));
    char durum = 0;
    pid_t ebeveyn = 0;
    s >> durum >> ebeveyn;
    if (ebeveyn == ben) cocuklar.push_back(std::stoi(ad));
  }
  std::sort(cocuklar.begin(), cocuklar.end());
  return cocuklar;
}

// The number of open file descriptors of this process.
inline int AcikTanimlayicilar() {
  int n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    ++n;
  }
  return n - 1;  // the directory listing itself
}

// Checks after every test that no dialog child is left and no descriptor
// leaked. Children that were there before the test (a display server a test
// suite started) are not counted.
class SizintisizTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // As the agent does at start: a write to a dialog that has gone must fail, not kill us.
    ::signal(SIGPIPE, SIG_IGN);
    cocuklar_ = Cocuklar();
    tanimlayicilar_ = AcikTanimlayicilar();
  }
  void TearDown() override {
    EXPECT_EQ(Cocuklar(), cocuklar_) << "a dialog child outlived its test";
    EXPECT_EQ(AcikTanimlayicilar(), tanimlayicilar_) << "file descriptors leaked";
  }

 private:
  std::vector<pid_t> cocuklar_;
  int tanimlayicilar_ = 0;
};

}  // namespace uitest
