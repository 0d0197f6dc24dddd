// Keeping a typed secret off the screen: while a GizliGiris lives, a terminal
// on the given descriptor does not echo what is typed (Enter still moves to
// the next line). The previous settings come back when it ends, and also when
// SIGINT, SIGTERM, SIGHUP or SIGQUIT ends the process meanwhile. After a stop
// (Ctrl-Z) the shell gives the terminal back with echo on, so SIGCONT switches
// it off again. Does nothing when the descriptor is not a terminal.
#pragma once

#include <termios.h>

namespace ajan {

class GizliGiris {
 public:
  explicit GizliGiris(int fd);
  ~GizliGiris();
  GizliGiris(const GizliGiris&) = delete;
  GizliGiris& operator=(const GizliGiris&) = delete;

  // True when echo was switched off (the descriptor is a terminal).
  bool Etkin() const { return etkin_; }

 private:
  bool sahip_ = false;  // the saved settings and handlers are ours to put back
  bool etkin_ = false;
};

}  // namespace ajan
