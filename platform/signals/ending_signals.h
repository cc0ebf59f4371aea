// The signals that end the process: those whose default action ends it (SIGTERM, SIGINT, SIGHUP,
// SIGQUIT, SIGPIPE, SIGUSR1, the real-time ones ...) and the faults. A front-end that changed a
// device installs one handler for all of them that gives the device back, and then ends the
// process by that signal with endBySignal, so that the parent sees it die as it would have died.
// Process-wide, as signal dispositions are: one owner at a time.
#pragma once

#include <csignal>

namespace chroma80 {

using SignalHandler = void (*)(int);

// Installs the handler for all of them, with every signal blocked while it runs. A signal ignored
// by whoever started the program (nohup) stays ignored; the faults are handled even then, since
// ignoring a fault cannot work.
void installEndingSignalHandlers(SignalHandler handler);

// Installs the handler for one signal in the same way, its disposition recorded with the others
// (for the signals a front-end's loop acts on: a resize, a stop, a switch of virtual terminals);
// over one of the ending signals too.
void installSignalHandler(int signal_number, SignalHandler handler, bool even_if_ignored = false);

// The ending signals other than the faults, as a set to block while something must not be cut
// short (a fault cannot wait).
sigset_t endingSignalSet();

// Puts back every disposition the two above found.
void restoreEndingSignalHandlers();
// Puts back the one disposition installSignalHandler found for this signal, if it changed it.
void restoreSignalHandler(int signal_number);

// From a handler: the default action for the signal, raised again, so that it ends the process
// once the handler returns (a fault recurs when the faulting instruction runs again).
void endBySignal(int signal_number);

// The one device given back when an ending signal comes, registered the same way by every
// front-end that changes one: while this lives, each ending signal runs restore(device) in the
// handler (async-signal-safe calls only, every signal blocked) and then ends the process by that
// signal. Its end puts back every disposition found (installSignalHandler's too). One at a time:
// a second throws std::logic_error before anything changes.
class GiveBackOnEndingSignals {
 public:
  using Restore = void (*)(void* device);
  GiveBackOnEndingSignals(Restore restore, void* device);
  ~GiveBackOnEndingSignals();
  GiveBackOnEndingSignals(const GiveBackOnEndingSignals&) = delete;
  GiveBackOnEndingSignals& operator=(const GiveBackOnEndingSignals&) = delete;

  // For the handler.
  void giveBack() const { restore_(device_); }

 private:
  Restore restore_;
  void* device_;
};

}  // namespace chroma80
