// Runs the real uzak-destek as a long-lived agent: a small fixed environment
// plus the test's variables, standard input from /dev/null, both outputs into
// files the test can watch while it runs, signals, and a bounded wait for its end.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace testler {

// How long a test waits for a line or for the agent to end.
inline constexpr std::chrono::seconds kAjanBeklemesi{30};
inline constexpr std::chrono::milliseconds kAjanYoklamasi{20};

struct AjanSonucu {
  int durum = -1;  // exit status, -1 when it did not exit normally
  int sinyal = 0;  // the signal that ended it, if one did
  std::string cikti;
  std::string hata;
};

class AjanSureci {
 public:
  // Starts `program` with `argumanlar`; the environment is LANG, the
  // sanitizer settings and `ortam` ("AD=deger"), nothing else. The outputs go
  // to files in `dizin`.
  AjanSureci(const std::string& program, const std::vector<std::string>& argumanlar,
             const std::vector<std::string>& ortam, const std::string& dizin)
      : ciktiYolu_(dizin + "/ajan-cikti." + std::to_string(++sayac_)),
        hataYolu_(dizin + "/ajan-hata." + std::to_string(sayac_)) {
    std::vector<std::string> tumOrtam = {"LANG=C.UTF-8"};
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

    posix_spawn_file_actions_t eylemler;
    posix_spawn_file_actions_init(&eylemler);
    posix_spawn_file_actions_addopen(&eylemler, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&eylemler, 1, ciktiYolu_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&eylemler, 2, hataYolu_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int hata = ::posix_spawn(&pid_, argp[0], &eylemler, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&eylemler);
    if (hata != 0) {
      ADD_FAILURE() << "posix_spawn " << program << ": " << hata;
      pid_ = -1;
    }
  }
  ~AjanSureci() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  AjanSureci(const AjanSureci&) = delete;
  AjanSureci& operator=(const AjanSureci&) = delete;

  pid_t pid() const { return pid_; }
  // What the agent has written so far.
  std::string Cikti() const { return oku(ciktiYolu_); }
  std::string Hata() const { return oku(hataYolu_); }

  // Waits until standard error holds `parca`; false when the agent ended or the time ran out first.
  bool HataBekle(std::string_view parca, std::chrono::seconds sinir = kAjanBeklemesi) {
    return bekle(hataYolu_, parca, sinir);
  }
  // The same for standard output.
  bool CiktiBekle(std::string_view parca, std::chrono::seconds sinir = kAjanBeklemesi) {
    return bekle(ciktiYolu_, parca, sinir);
  }

  void Sinyal(int sinyal) {
    if (pid_ > 0) ::kill(pid_, sinyal);
  }

  // Waits for the end; past `sinir` the agent is killed and the test fails.
  AjanSonucu Bitir(std::chrono::seconds sinir = kAjanBeklemesi) {
    AjanSonucu s;
    if (pid_ <= 0) return s;
    const auto son = std::chrono::steady_clock::now() + sinir;
    int durum = 0;
    pid_t r = 0;
    while ((r = ::waitpid(pid_, &durum, WNOHANG)) == 0 && std::chrono::steady_clock::now() < son) {
      std::this_thread::sleep_for(kAjanYoklamasi);
    }
    if (r == 0) {
      ADD_FAILURE() << "the agent did not end in time; killed";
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
  static std::string oku(const std::string& yol) {
    std::ifstream g(yol, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(g), {});
  }

  // Whether the agent has ended, leaving it to be reaped by Bitir.
  bool bitti() const {
    if (pid_ <= 0) return true;
    siginfo_t bilgi{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &bilgi, WEXITED | WNOHANG | WNOWAIT) != 0 || bilgi.si_pid != 0;
  }

  bool bekle(const std::string& yol, std::string_view parca, std::chrono::seconds sinir) {
    const auto son = std::chrono::steady_clock::now() + sinir;
    for (;;) {
      if (oku(yol).find(parca) != std::string::npos) return true;
      if (bitti()) {
        // Ended (or gone): one last look at what it wrote.
        return oku(yol).find(parca) != std::string::npos;
      }
      if (std::chrono::steady_clock::now() >= son) return false;
      std::this_thread::sleep_for(kAjanYoklamasi);
    }
  }

  static inline int sayac_ = 0;
  std::string ciktiYolu_;
  std::string hataYolu_;
  pid_t pid_ = -1;
};

}  // namespace testler
