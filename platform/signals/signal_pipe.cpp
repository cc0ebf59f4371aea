/*
 * Signal numbers travel as single bytes from an async handler to take(). The handler has no object
 * to work on, so the constructor publishes the write end in a process-wide atomic, and deliver()
 * must follow it.
 */
#include "platform/signals/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

#include "platform/signals/ending_signals.h"

namespace chroma80 {
namespace {

// The write end, for the handler; -1 while no pipe exists.
std::atomic<int> pipe_in{-1};
std::atomic<bool> pipe_exists{false};

extern "C" void writeSignalToPipe(int signal_number) {
  const int saved_errno = errno;
  const auto byte = static_cast<char>(signal_number);
  [[maybe_unused]] const ssize_t ignored = ::write(pipe_in.load(), &byte, 1);
  errno = saved_errno;
}

}  // namespace

SignalPipe::SignalPipe() {
  if (pipe_exists.exchange(true)) throw std::logic_error("a second SignalPipe");
  // Non-blocking at both ends: take() returns 0 on an empty pipe, and a full one drops the signal
  // instead of stalling the handler.
  if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) {
    error_ = errno;
    fds_[0] = fds_[1] = -1;
    return;
  }
  pipe_in = fds_[1];
}

SignalPipe::~SignalPipe() {
  // Before the closes, so that a later signal does not write to a closed or reused descriptor.
  for (int signal_number : delivered_) restoreSignalHandler(signal_number);
  pipe_in = -1;
  for (int fd : fds_) {
    if (fd >= 0) ::close(fd);
  }
  pipe_exists = false;
}

void SignalPipe::deliver(int signal_number, bool even_if_ignored) {
  installSignalHandler(signal_number, writeSignalToPipe, even_if_ignored);
  // Repeats are harmless: the second restore finds nothing installed.
  delivered_.push_back(signal_number);
}

int SignalPipe::take() {
  char signal_number = 0;
  if (fds_[0] < 0 || ::read(fds_[0], &signal_number, 1) != 1) return 0;
  return static_cast<unsigned char>(signal_number);
}

}  // namespace chroma80
