// Runs the real uzak-destek for a test: a small fixed environment plus the
// test's variables, standard input from /dev/null or from a pipe the test
// feeds, both outputs into files the test can watch while it runs, signals,
// and a bounded wait for its end.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ortak/gecici_dizin.h"

namespace testler {

// How long a test waits for a line or for the program to end.
inline constexpr std::chrono::seconds kSurecBeklemesi{30};
inline constexpr std::chrono::milliseconds kSurecYoklamasi{20};

struct SurecSonucu {
  int durum = -1;  // exit status, -1 when it did not exit normally
  int sinyal = 0;  // the signal that ended it, if one did
  std::string cikti;
  std::string hata;
};

struct SurecAyari {
  std::vector<std::string> ortam;  // "AD=deger", after LANG and the sanitizer settings
  std::string ciktiDizini;         // where standard output and error go
  std::string calismaDizini;       // empty: ours
  bool girdiBorusu = false;        // standard input from a pipe the test writes; else /dev/null
  bool kendiGrubu = false;         // leads a process group of its own, as a shell's job does
};

class TestSureci {
 public:
  TestSureci(const std::string& program, const std::vector<std::string>& argumanlar, const SurecAyari& ayar)
      : ciktiYolu_(ayar.ciktiDizini + "/cikti." + std::to_string(++sayac_)),
        hataYolu_(ayar.ciktiDizini + "/hata." + std::to_string(sayac_)) {
    std::vector<std::string> tumOrtam = {"LANG=C.UTF-8"};
    for (const char* ad : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
      if (const char* d = std::getenv(ad)) tumOrtam.push_back(std::string(ad) + "=" + d);
    }
    tumOrtam.insert(tumOrtam.end(), ayar.ortam.begin(), ayar.ortam.end());
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), argumanlar.begin(), argumanlar.end());
    std::vector<char*> argp, envp;
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : tumOrtam) envp.push_back(e.data());
    envp.push_back(nullptr);

    int boru[2] = {-1, -1};
    if (ayar.girdiBorusu) {
      ::signal(SIGPIPE, SIG_IGN);  // a closed input pipe must not end the test
      if (::pipe2(boru, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe";
        return;
      }
    }
    posix_spawn_file_actions_t eylemler;
    posix_spawn_file_actions_init(&eylemler);
    if (ayar.girdiBorusu) {
      posix_spawn_file_actions_adddup2(&eylemler, boru[0], 0);
    } else {
      posix_spawn_file_actions_addopen(&eylemler, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&eylemler, 1, ciktiYolu_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&eylemler, 2, hataYolu_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!ayar.calismaDizini.empty()) posix_spawn_file_actions_addchdir_np(&eylemler, ayar.calismaDizini.c_str());
    posix_spawnattr_t nitelik;
    posix_spawnattr_init(&nitelik);
    if (ayar.kendiGrubu) {
      posix_spawnattr_setflags(&nitelik, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&nitelik, 0);
    }
    const int hata = ::posix_spawn(&pid_, argp[0], &eylemler, &nitelik, argp.data(), envp.data());
    posix_spawnattr_destroy(&nitelik);
    posix_spawn_file_actions_destroy(&eylemler);
    if (ayar.girdiBorusu) {
      ::close(boru[0]);
      girdi_ = boru[1];
    }
    if (hata != 0) {
      ADD_FAILURE() << "posix_spawn " << program << ": " << hata;
      pid_ = -1;
    }
  }
  ~TestSureci() {
    if (girdi_ >= 0) ::close(girdi_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  TestSureci(const TestSureci&) = delete;
  TestSureci& operator=(const TestSureci&) = delete;

  pid_t pid() const { return pid_; }
  // What the program has written so far.
  std::string Cikti() const { return DosyaIcerigi(ciktiYolu_); }
  std::string Hata() const { return DosyaIcerigi(hataYolu_); }

  // Waits until standard error holds `parca`; false when the program ended or the time ran out first.
  bool HataBekle(std::string_view parca, std::chrono::seconds sinir = kSurecBeklemesi) {
    return bekle(hataYolu_, parca, sinir);
  }
  // The same for standard output.
  bool CiktiBekle(std::string_view parca, std::chrono::seconds sinir = kSurecBeklemesi) {
    return bekle(ciktiYolu_, parca, sinir);
  }

  void Sinyal(int sinyal) {
    if (pid_ > 0) ::kill(pid_, sinyal);
  }

  // Writes `girdi` to the input pipe and closes it.
  void GirdiyiKapat(const std::string& girdi) {
    if (girdi_ < 0) return;
    // A program that does not read its input may have ended already (EPIPE).
    if (!girdi.empty() && ::write(girdi_, girdi.data(), girdi.size()) != static_cast<ssize_t>(girdi.size()) &&
        errno != EPIPE) {
      ADD_FAILURE() << "write to standard input";
    }
    ::close(girdi_);
    girdi_ = -1;
  }

  // Sends `sinyal` and waits for the end as Bitir does. ThreadSanitizer's
  // runtime was seen to lose a SIGTERM: the agent sat idle in epoll_wait
  // with nothing pending, and a second SIGTERM ended it normally (2 runs in
  // about 45 of a ten-round test; never in 21 runs without it). Under it the
  // signal goes again after 10 s, twice at most; elsewhere once.
  SurecSonucu SinyalleBitir(int sinyal, std::chrono::seconds sinir = kSurecBeklemesi) {
    Sinyal(sinyal);
#if defined(__SANITIZE_THREAD__)
    for (int tekrar = 0; tekrar < 2; ++tekrar) {
      const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!bitti() && std::chrono::steady_clock::now() < son) std::this_thread::sleep_for(kSurecYoklamasi);
      if (bitti()) break;
      Sinyal(sinyal);
    }
#endif
    return Bitir(sinir);
  }

  // Closes the input, if still open, and waits for the end; past `sinir`
  // the program is killed and the test fails.
  SurecSonucu Bitir(std::chrono::seconds sinir = kSurecBeklemesi) {
    GirdiyiKapat("");
    SurecSonucu s;
    if (pid_ <= 0) return s;
    const auto son = std::chrono::steady_clock::now() + sinir;
    int durum = 0;
    pid_t r = 0;
    while ((r = ::waitpid(pid_, &durum, WNOHANG)) == 0 && std::chrono::steady_clock::now() < son) {
      std::this_thread::sleep_for(kSurecYoklamasi);
    }
    if (r == 0) {
      ADD_FAILURE() << "the program did not end in time; killed";
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &durum, 0);
    }
    if (WIFEXITED(durum)) s.durum = WEXITSTATUS(durum);
    if (WIFSIGNALED(durum)) s.sinyal = WTERMSIG(durum);
    pid_ = -1;
    s.cikti = Cikti();
    s.hata = Hata();
    return s;
  }

 private:
  // Whether the program has ended, leaving it to be reaped by Bitir.
  bool bitti() const {
    if (pid_ <= 0) return true;
    siginfo_t bilgi{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &bilgi, WEXITED | WNOHANG | WNOWAIT) != 0 || bilgi.si_pid != 0;
  }

  bool bekle(const std::string& yol, std::string_view parca, std::chrono::seconds sinir) {
    const auto son = std::chrono::steady_clock::now() + sinir;
    for (;;) {
      if (DosyaIcerigi(yol).find(parca) != std::string::npos) return true;
      if (bitti()) {
        // Ended (or gone): one last look at what it wrote.
        return DosyaIcerigi(yol).find(parca) != std::string::npos;
      }
      if (std::chrono::steady_clock::now() >= son) return false;
      std::this_thread::sleep_for(kSurecYoklamasi);
    }
  }

  static inline int sayac_ = 0;
  std::string ciktiYolu_;
  std::string hataYolu_;
  pid_t pid_ = -1;
  int girdi_ = -1;
};

// Runs to the end with `girdi` on standard input.
inline SurecSonucu Calistir(const std::string& program, const std::vector<std::string>& argumanlar,
                            SurecAyari ayar, const std::string& girdi) {
  ayar.girdiBorusu = true;
  TestSureci s(program, argumanlar, ayar);
  s.GirdiyiKapat(girdi);
  return s.Bitir();
}

}  // namespace testler
