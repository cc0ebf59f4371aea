// Signals held back on this thread while something must not be cut short: a signal that comes
// meanwhile waits, and acts once the guard goes.
#pragma once

#include <pthread.h>

#include <csignal>

namespace chroma80 {

class SignalsHeld {
 public:
  explicit SignalsHeld(const sigset_t& signals) {
    ::pthread_sigmask(SIG_BLOCK, &signals, &before_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

  // Every signal that can be held (the faults too, which then end the process at once).
  static sigset_t all() {
    sigset_t every;
    sigfillset(&every);
    return every;
  }

 private:
  sigset_t before_;
};

}  // namespace chroma80
