// The terminal's process-wide state in one owner: its modes, taken for raw input and given back;
// the alternate screen, entered and left; and the signals that must give the terminal back.
//
// A signal whose default action ends the process (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE,
// SIGUSR1 ..., and the crashes) gives the terminal back in its handler and then ends the process
// by that same signal, with its default action, so the shell sees it die as it would have died
// (status 128+N). Ctrl+Z gives the terminal to the shell until `fg`, where a shell can resume the
// program (elsewhere it is ignored). A resize and a resume reach
// the program loop through takeEvents(). Only one guard exists at a time.
#pragma once

#include <unistd.h>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/errors.h"
#include "platform/signals/ending_signals.h"
#include "platform/signals/signal_pipe.h"

namespace chroma80 {

// A terminal that cannot be used (status 2), or one that went away mid-run.
class TerminalError : public Failure {
 public:
  explicit TerminalError(const std::string& why, ExitStatus status = ExitStatus::CannotStart)
      : Failure(status, why) {}
};

// Throws TerminalError saying which of standard input and output is not a terminal; called before
// any device is opened, so a wrong start says only why it cannot start.
void requireTerminal(int input_fd = STDIN_FILENO, int output_fd = STDOUT_FILENO);

// What happened to the terminal since the program loop last asked.
struct TerminalEvents {
  bool resumed = false;  // back from a stop: what the terminal shows is no longer known
  bool resized = false;
};

// A mode of the program's own on top of the guard's, sent again after every resume and left
// before the guard's own leave sequence, from a signal handler too.
enum class ExtraMode { Keyboard, WindowSize, Title };

// What a signal handler gives back: the modes found, and the extra modes' leave sequences.
struct TerminalFound;

class TerminalGuard {
 public:
  // Takes the terminal (raw input, alternate screen, cursor hidden, no autowrap) and installs the
  // signal handlers; throws TerminalError if the fds are not a terminal or its modes cannot be
  // read. Throws std::logic_error where another guard (of a terminal or a VT) exists.
  TerminalGuard(int input_fd = STDIN_FILENO, int output_fd = STDOUT_FILENO);
  // Gives the terminal back as it was found and restores the signal dispositions.
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  int inputFd() const { return input_fd_; }
  int outputFd() const { return output_fd_; }
  // Readable when a signal waits for takeEvents().
  int signalFd() const { return signals_.fd(); }

  // Acts on the signals that came: Ctrl+Z gives the terminal back, stops the process and takes the
  // terminal again after `fg` (then `resumed`), where a shell does job control; a stop from
  // outside is followed by `resumed` too.
  TerminalEvents takeEvents();

  // Writes all of the bytes, waiting while the terminal takes no more (and acting on Ctrl+Z
  // meanwhile); false if the terminal cannot take them (it went away).
  bool write(std::string_view bytes);

  // Sets or replaces one extra mode; the caller sends `enter` itself the first time. Empty strings
  // clear it. leave must be short (at most kMaxLeaveBytes).
  void setExtraMode(ExtraMode which, std::string_view enter, std::string_view leave);
  static constexpr std::size_t kMaxLeaveBytes = 48;

  // Called just before Ctrl+Z gives the terminal back, to take the keys already typed, so that
  // they stay the program's and do not go to the shell.
  void setBeforeStop(std::function<void()> take_typed_keys) {
    before_stop_ = std::move(take_typed_keys);
  }

 private:
  void takeModes();
  void giveModesBack(int when);
  // Gives the terminal to the shell until fg; false where no shell could give it back.
  bool suspend();
  static bool shellCanResume();
  void resume();
  void readSignals(TerminalEvents& events);

  int input_fd_;
  int output_fd_;
  // Made before the signals may reach it, and given back by them until the guard ends.
  std::unique_ptr<TerminalFound> found_;
  SignalPipe signals_;
  GiveBackOnEndingSignals give_back_;
  TerminalEvents pending_{};  // noticed while writing, not yet taken
  std::array<std::string, 3> extra_enter_{};
  std::function<void()> before_stop_;
};

}  // namespace chroma80
