// Test helpers for the dialogs: running a coroutine to its end within a
// bound, helper programs, the leak checks and the fixture of the tests
// against the stand-in dialog program (tests/ortak/sahte_diyalog.h).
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
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ortak/cocuk_surec.h"
#include "ortak/gecici_dizin.h"
#include "ortak/ortam_degiskeni.h"
#include "ortak/sahte_diyalog.h"
#include "ui/diyalog_programi.h"
#include "ui/zenity_arayuz.h"

namespace uitest {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// No single test scenario may take longer than this; past it the test fails.
inline constexpr std::chrono::seconds kTestSiniri{60};
// How often a waiting helper looks again.
inline constexpr std::chrono::milliseconds kYoklamaAraligi{20};
// How long a helper program (xdotool) may run.
inline constexpr auto kKomutSiniri = std::chrono::seconds(10);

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

// The shared helpers these tests use by their short names.
using testler::DosyaOku;
using testler::DosyaYaz;
using testler::GeciciDizin;
using testler::kSahteEkran;
using testler::OrtamDegiskeni;
using testler::SahteDiyalog;
using testler::YardimciyiBitir;

// Runs a helper program (xdotool) to its end, killed at `sinir`; its exit
// status, or -1 when it could not run or had to be killed.
inline int komutCalistir(const std::vector<std::string>& argumanlar,
                         std::chrono::steady_clock::duration sinir = kKomutSiniri) {
  return testler::komutCalistir(argumanlar, sinir);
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

// A leak-checked test of the dialog code against the stand-in installed as
// "zenity", with the interface that finds it there.
class SahteZenityTest : public SizintisizTest {
 protected:
  SahteDiyalog sahte{"zenity"};
  ui::ProgramSecimi secim;
  ui::ZenityArayuz arayuz{secim};
};

}  // namespace uitest
