#include "platform/terminal/terminal_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/signals/ending_signals.h"

namespace chroma80 {
namespace {

constexpr char kEnterSequence[] =
    "\x1b[?1049h"  // alternate screen
    "\x1b[?25l"    // hide the cursor
    "\x1b[?7l";    // no autowrap: column 80 of the last row must not scroll
constexpr char kLeaveSequence[] = "\x1b[0m\x1b[2J\x1b[?7h\x1b[?25h\x1b[?1049l";
// CAN: a handler may cut into a sequence the program was writing; this ends it, so the leave
// sequence is read as written.
constexpr char kCancel[] = "\x18";

constexpr std::size_t kExtraModes = 3;

// Signals the program loop acts on.
constexpr int kLoopSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

}  // namespace

// Everything a signal handler reaches; filled before anything changes.
struct TerminalFound {
  int input_fd = -1;
  int output_fd = -1;
  termios saved_modes{};
  volatile std::sig_atomic_t modes_taken = 0;
  char leave_extra[kExtraModes][TerminalGuard::kMaxLeaveBytes] = {};
  volatile std::sig_atomic_t leave_extra_length[kExtraModes] = {};
};

namespace {

// Writes from a handler: async-signal-safe calls only, and a bounded wait where the terminal takes
// nothing (the output is non-blocking for the moment).
void writeFromHandler(int output_fd, const char* data, std::size_t size) {
  int waits = 0;
  while (size > 0) {
    const ssize_t written = ::write(output_fd, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN && waits++ < 10) {
      pollfd out{output_fd, POLLOUT, 0};
      ::poll(&out, 1, 100);
    } else {
      return;  // gone, or it takes nothing for a second: the modes below matter more
    }
  }
}

// Every signal is blocked while this runs, so the signal that ends the process waits until it
// has given the terminal back.
void giveTerminalBackFromHandler(void* found_pointer) {
  TerminalFound& found = *static_cast<TerminalFound*>(found_pointer);
  if (!found.modes_taken) return;
  const int flags = ::fcntl(found.output_fd, F_GETFL);
  if (flags >= 0) ::fcntl(found.output_fd, F_SETFL, flags | O_NONBLOCK);
  writeFromHandler(found.output_fd, kCancel, sizeof kCancel - 1);
  for (std::size_t i = 0; i < kExtraModes; ++i) {
    const auto length = static_cast<std::size_t>(found.leave_extra_length[i]);
    std::atomic_signal_fence(std::memory_order_acquire);
    if (length > 0) writeFromHandler(found.output_fd, found.leave_extra[i], length);
  }
  writeFromHandler(found.output_fd, kLeaveSequence, sizeof kLeaveSequence - 1);
  if (flags >= 0) ::fcntl(found.output_fd, F_SETFL, flags);
  // The terminal's answers still on their way are not the shell's input; TCSANOW, since waiting
  // for output to drain could wait for ever.
  ::tcflush(found.input_fd, TCIFLUSH);
  ::tcsetattr(found.input_fd, TCSANOW, &found.saved_modes);
  found.modes_taken = 0;
}

// tcsetattr waits for the output to drain with TCSADRAIN and TCSAFLUSH, and a signal (a resize)
// cuts that wait short with EINTR before any mode is set, as the handlers do not restart calls:
// asked again until the modes are set, or the terminal is gone.
void setModes(int fd, int when, const termios& modes) {
  while (::tcsetattr(fd, when, &modes) != 0 && errno == EINTR) {
  }
}

// Writes from the program thread without acting on signals (used while entering and leaving).
bool writeQuietly(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (errno == EAGAIN) {
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, -1);
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// A process's parent, from /proc (0 where it cannot be read).
pid_t parentOf(pid_t pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return 0;
  char stat[512] = {};
  const std::size_t length = std::fread(stat, 1, sizeof stat - 1, file);
  std::fclose(file);
  // After the command's name in parentheses: the state, then the parent's pid.
  const char* name_end = std::strrchr(stat, ')');
  int parent = 0;
  if (length == 0 || name_end == nullptr || std::sscanf(name_end + 1, " %*c %d", &parent) != 1) {
    return 0;
  }
  return parent;
}

std::string describeNotATerminal(const char* which) {
  return std::string("standard ") + which +
         " is not a terminal (use --script for a scripted run, --window for a window)";
}

}  // namespace

void requireTerminal(int input_fd, int output_fd) {
  if (!::isatty(input_fd)) throw TerminalError(describeNotATerminal("input"));
  if (!::isatty(output_fd)) throw TerminalError(describeNotATerminal("output"));
}

TerminalGuard::TerminalGuard(int input_fd, int output_fd)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      found_(std::make_unique<TerminalFound>()),
      give_back_(giveTerminalBackFromHandler, found_.get()) {
  requireTerminal(input_fd, output_fd);
  TerminalFound& found = *found_;
  if (::tcgetattr(input_fd, &found.saved_modes) != 0) {
    throw TerminalError(std::string("cannot read the terminal's modes: ") + std::strerror(errno));
  }
  if (signals_.error() != 0) {
    throw TerminalError(std::string("cannot make a pipe: ") + std::strerror(signals_.error()));
  }
  found.input_fd = input_fd;
  found.output_fd = output_fd;
  for (int signal_number : kLoopSignals) signals_.deliver(signal_number);
  takeModes();
}

TerminalGuard::~TerminalGuard() {
  // Answers to the program's queries still on their way are not the shell's input. Then the
  // signals' dispositions come back, and the pipe goes.
  giveModesBack(TCSAFLUSH);
}

void TerminalGuard::takeModes() {
  termios raw = found_->saved_modes;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  // Signals stay on for Ctrl+Z, which gives the shell back; Ctrl+C and Ctrl+\ are keys.
  raw.c_lflag |= ISIG;
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cflag |= CS8;
  // Reads return at once with what there is: no wait inside read, the loop waits in poll.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // Marked first, so that a signal while they change gives them back too.
  found_->modes_taken = 1;
  // TCSADRAIN, not TCSAFLUSH: keys typed before the start or while stopped are the user's.
  setModes(input_fd_, TCSADRAIN, raw);
  std::string enter = kEnterSequence;
  for (const std::string& extra : extra_enter_) enter += extra;
  writeQuietly(output_fd_, enter);
}

void TerminalGuard::giveModesBack(int when) {
  // CAN first: Ctrl+Z may stop a frame half written.
  std::string leave = kCancel;
  TerminalFound& found = *found_;
  for (std::size_t i = 0; i < kExtraModes; ++i) {
    leave.append(found.leave_extra[i], static_cast<std::size_t>(found.leave_extra_length[i]));
  }
  leave += kLeaveSequence;
  writeQuietly(output_fd_, leave);
  setModes(input_fd_, when, found.saved_modes);
  found.modes_taken = 0;
}

void TerminalGuard::setExtraMode(ExtraMode which, std::string_view enter, std::string_view leave) {
  if (leave.size() > kMaxLeaveBytes) throw std::logic_error("an extra mode's leave is too long");
  const auto slot = static_cast<std::size_t>(which);
  extra_enter_[slot] = enter;
  // A handler between these steps sees no extra, or the whole new one.
  TerminalFound& found = *found_;
  found.leave_extra_length[slot] = 0;
  std::atomic_signal_fence(std::memory_order_release);
  std::memcpy(found.leave_extra[slot], leave.data(), leave.size());
  std::atomic_signal_fence(std::memory_order_release);
  found.leave_extra_length[slot] = static_cast<std::sig_atomic_t>(leave.size());
}

bool TerminalGuard::suspend() {
  // Under `script`, `xterm -e` or `ssh -t host chroma80` no shell could give the terminal back:
  // Ctrl+Z is ignored there, as the kernel would ignore the stop itself.
  if (!shellCanResume()) return false;
  if (before_stop_) before_stop_();
  // TCSADRAIN: what was typed and not yet read stays queued (the program took what it could).
  giveModesBack(TCSADRAIN);
  // The default action of SIGTSTP stops the process until fg; the kernel discards it where the
  // process group has become orphaned meanwhile, and then the program simply goes on.
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  struct sigaction handler {};
  ::sigaction(SIGTSTP, &stop, &handler);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);  // this thread's: the process has others
  ::raise(SIGTSTP);
  ::sigaction(SIGTSTP, &handler, nullptr);
  takeModes();
  return true;
}

bool TerminalGuard::shellCanResume() {
  // A process group is orphaned when no member's parent is in another group of the same session:
  // then nothing does job control for it. The program's group may hold the wrappers it was started
  // by (sudo, a `sh -c` without job control): their parents count too.
  pid_t parent = ::getppid();
  for (int depth = 0; depth < 16 && parent > 1 && ::getpgid(parent) == ::getpgrp(); ++depth) {
    parent = parentOf(parent);
  }
  return parent > 0 && ::getpgid(parent) != ::getpgrp() && ::getsid(parent) == ::getsid(0);
}

void TerminalGuard::resume() {
  // Stopped from outside (SIGSTOP) with the terminal still ours; the shell may have set its own
  // modes meanwhile.
  takeModes();
}

void TerminalGuard::readSignals(TerminalEvents& events) {
  bool own_stop = false;  // the SIGCONT that follows our own stop needs nothing more
  while (const int signal_number = signals_.take()) {
    switch (signal_number) {
      case SIGTSTP:
        if (suspend()) {
          events.resumed = true;
          own_stop = true;
        }
        break;
      case SIGCONT:
        if (own_stop) {
          own_stop = false;
        } else {
          resume();
          events.resumed = true;
        }
        break;
      case SIGWINCH:
        events.resized = true;
        break;
      default:
        break;
    }
  }
}

TerminalEvents TerminalGuard::takeEvents() {
  TerminalEvents events = pending_;
  pending_ = {};
  readSignals(events);
  return events;
}

bool TerminalGuard::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(output_fd_, bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      // A signal may have cut the write short: Ctrl+Z must not wait for a slow reader.
      if (!bytes.empty()) readSignals(pending_);
    } else if (errno == EINTR) {
      readSignals(pending_);
    } else if (errno == EAGAIN) {
      pollfd fds[2] = {{output_fd_, POLLOUT, 0}, {signals_.fd(), POLLIN, 0}};
      ::poll(fds, 2, -1);
      readSignals(pending_);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace chroma80
