// Keeping a typed secret off the screen: while a GizliGiris lives, a terminal
// on the given descriptor does not echo what is typed (Enter still moves to
// the next line). The previous settings come back when it ends, and also when
// SIGINT, SIGTERM, SIGHUP or SIGQUIT ends the process meanwhile. After a stop
// (Ctrl-Z) the shell gives the terminal back with echo on, so echo goes off
// again before the next wait for input: SIGCONT is blocked while a GizliGiris
// lives and let through only inside that wait (ppoll), so a stop and resume
// at any moment ends the wait, and Oku switches echo off before waiting
// again. It does not depend on when the SIGCONT handler runs (ThreadSanitizer
// runs a handler only at its next intercepted call, which was the read that
// then waited with echo on). Does nothing when the descriptor is not a
// terminal.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>

namespace ajan {

class GizliGiris {
 public:
  explicit GizliGiris(int fd);
  ~GizliGiris();
  GizliGiris(const GizliGiris&) = delete;
  GizliGiris& operator=(const GizliGiris&) = delete;

  // True when echo was switched off (the descriptor is a terminal).
  bool Etkin() const { return etkin_; }

  // read(2) on the descriptor, waiting with echo off however often the
  // process is stopped and resumed meanwhile.
  ssize_t Oku(char* tampon, std::size_t boy);

 private:
  int fd_ = -1;
  bool sahip_ = false;  // the saved settings and handlers are ours to put back
  bool etkin_ = false;
  bool maskeKuruldu_ = false;
  sigset_t eskiMaske_{};
  sigset_t beklemeMaskesi_{};  // the old mask without SIGCONT: for the wait only
};

}  // namespace ajan
