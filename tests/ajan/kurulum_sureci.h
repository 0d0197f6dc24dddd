// Runs the real uzak-destek for the installation tests: a small fixed
// environment plus the test's variables, standard input from a pipe that the
// test feeds (or keeps open), both outputs into files.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "anahtar/gecici_dizin.h"

namespace testler {

struct SurecSonucu {
  int durum = -1;  // exit status, -1 when it did not exit normally
  int sinyal = 0;  // the signal that ended it, if one did
  std::string cikti;
  std::string hata;
};

class KurulumSureci {
 public:
  // Starts `program` with `argumanlar`; `ortam` holds "AD=deger" entries added
  // to PATH, LANG and the sanitizer settings. `calismaDizini` empty keeps ours.
  KurulumSureci(const std::string& program, const std::vector<std::string>& argumanlar,
                const std::vector<std::string>& ortam, const std::string& ciktiDizini,
                const std::string& calismaDizini = "")
      : ciktiYolu_(ciktiDizini + "/cikti." + std::to_string(++sayac_)),
        hataYolu_(ciktiDizini + "/hata." + std::to_string(sayac_)) {
    std::vector<std::string> tumOrtam = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    for (const char* ad : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
      if (const char* d = std::getenv(ad)) tumOrtam.push_back(std::string(ad) + "=" + d);
    }
    tumOrtam.insert(tumOrtam.end(), ortam.begin(), ortam.end());
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), argumanlar.begin(), argumanlar.end());
    std::vector<char*> argp, envp;
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : tumOrtam) envp.push_back(e.data());
    envp.push_back(nullptr);

    ::signal(SIGPIPE, SIG_IGN);  // a closed input pipe must not end the test
    int boru[2];
    if (::pipe2(boru, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    posix_spawn_file_actions_t eylemler;
    posix_spawn_file_actions_init(&eylemler);
    posix_spawn_file_actions_adddup2(&eylemler, boru[0], 0);
    posix_spawn_file_actions_addopen(&eylemler, 1, ciktiYolu_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&eylemler, 2, hataYolu_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!calismaDizini.empty()) posix_spawn_file_actions_addchdir_np(&eylemler, calismaDizini.c_str());
    const int hata = ::posix_spawn(&pid_, argp[0], &eylemler, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&eylemler);
    ::close(boru[0]);
    girdi_ = boru[1];
    if (hata != 0) {
      ADD_FAILURE() << "posix_spawn " << program << ": " << hata;
      pid_ = -1;
    }
  }
  ~KurulumSureci() {
    if (girdi_ >= 0) ::close(girdi_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  KurulumSureci(const KurulumSureci&) = delete;
  KurulumSureci& operator=(const KurulumSureci&) = delete;

  pid_t pid() const { return pid_; }

  // Writes `girdi` to standard input, closes it, waits for the end.
  SurecSonucu Bitir(const std::string& girdi) {
    SurecSonucu s;
    if (pid_ <= 0) return s;
    // A program that does not read its input may have ended already (EPIPE).
    if (!girdi.empty() && ::write(girdi_, girdi.data(), girdi.size()) != static_cast<ssize_t>(girdi.size()) &&
        errno != EPIPE) {
      ADD_FAILURE() << "write to standard input";
    }
    ::close(girdi_);
    girdi_ = -1;
    int durum = 0;
    if (::waitpid(pid_, &durum, 0) == pid_) {
      if (WIFEXITED(durum)) s.durum = WEXITSTATUS(durum);
      if (WIFSIGNALED(durum)) s.sinyal = WTERMSIG(durum);
    }
    pid_ = -1;
    s.cikti = DosyaIcerigi(ciktiYolu_);
    s.hata = DosyaIcerigi(hataYolu_);
    return s;
  }

  // What the process has written to standard output so far.
  std::string SimdikiCikti() const { return DosyaIcerigi(ciktiYolu_); }

 private:
  static inline int sayac_ = 0;
  std::string ciktiYolu_;
  std::string hataYolu_;
  pid_t pid_ = -1;
  int girdi_ = -1;
};

// Runs to the end with the given standard input.
inline SurecSonucu Calistir(const std::string& program, const std::vector<std::string>& argumanlar,
                            const std::vector<std::string>& ortam, const std::string& girdi,
                            const std::string& ciktiDizini, const std::string& calismaDizini = "") {
  KurulumSureci s(program, argumanlar, ortam, ciktiDizini, calismaDizini);
  return s.Bitir(girdi);
}

}  // namespace testler
