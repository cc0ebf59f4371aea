// The signals a front-end's loop acts on (a resize, a stop, a switch of virtual terminals),
// brought to the loop through a pipe: their handler writes the signal's number, and the loop waits
// on fd() beside its other descriptors and takes them. One at a time in the process, as signal
// dispositions are the process's.
#pragma once

#include <vector>

namespace chroma80 {

class SignalPipe {
 public:
  // Makes the pipe; error() tells where it could not be made. Throws std::logic_error where one
  // exists already, before anything changes.
  SignalPipe();
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  // The errno of the failure to make the pipe, 0 where it was made.
  int error() const { return error_; }
  // Brings this signal through the pipe from now on, until the pipe goes and gives its
  // disposition back (ending_signals.h records it). One ignored by whoever started the program
  // stays ignored, unless even_if_ignored.
  void deliver(int signal_number, bool even_if_ignored = false);
  // Readable while a signal waits.
  int fd() const { return fds_[0]; }
  // The oldest signal that came and was not taken, or 0 where none waits.
  int take();

 private:
  int fds_[2] = {-1, -1};
  int error_ = 0;
  std::vector<int> delivered_;
};

}  // namespace chroma80
