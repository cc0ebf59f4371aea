#include "platform/terminal/terminal_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/errors.h"
#include "platform/common/frame_schedule.h"
#include "platform/common/local_clock.h"

namespace chroma80 {
namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;

constexpr char kEnterSequence[] =
    "\x1b[?1049h"  // alternate screen
    "\x1b[?25l"    // hide the cursor
    "\x1b[?7l"     // no autowrap: column 80 of the last row must not scroll
    "\x1b[0m\x1b[2J";
constexpr char kKittyQuery[] = "\x1b[?u\x1b[c";  // kitty protocol flags, then DA1 as a fence
constexpr char kKittyPush[] = "\x1b[>1u";        // disambiguate escape codes
constexpr char kKittyPop[] = "\x1b[<u";
constexpr char kLeaveSequence[] = "\x1b[0m\x1b[2J\x1b[?7h\x1b[?25h\x1b[?1049l";

// What the signal handlers need: they can only reach file-level state.
int signal_pipe[2] = {-1, -1};
termios saved_modes{};
volatile std::sig_atomic_t modes_taken = 0;
volatile std::sig_atomic_t kitty_pushed = 0;

void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd out{fd, POLLOUT, 0};
        ::poll(&out, 1, 100);
        continue;
      }
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Only async-signal-safe calls: write and tcsetattr.
void restoreModesFromSignal() {
  if (!modes_taken) return;
  if (kitty_pushed) writeAll(kOutput, kKittyPop, sizeof kKittyPop - 1);
  writeAll(kOutput, kLeaveSequence, sizeof kLeaveSequence - 1);
  ::tcsetattr(kInput, TCSAFLUSH, &saved_modes);
}

extern "C" void onSignal(int signal_number) {
  const int saved_errno = errno;
  const auto byte = static_cast<char>(signal_number);
  [[maybe_unused]] const ssize_t ignored = ::write(signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

extern "C" void onCrash(int signal_number) {
  restoreModesFromSignal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

constexpr int kForwardedSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGTSTP, SIGWINCH, SIGCONT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void installHandlers() {
  if (signal_pipe[0] < 0) {
    if (::pipe2(signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
      throw TerminalError(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
  }
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = onSignal;
  for (int signal_number : kForwardedSignals) ::sigaction(signal_number, &action, nullptr);
  action.sa_handler = onCrash;
  action.sa_flags = SA_RESETHAND;
  for (int signal_number : kCrashSignals) ::sigaction(signal_number, &action, nullptr);
}

void removeHandlers() {
  for (int signal_number : kForwardedSignals) std::signal(signal_number, SIG_DFL);
  for (int signal_number : kCrashSignals) std::signal(signal_number, SIG_DFL);
}

std::string cursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

TerminalSettings TerminalSettings::fromEnvironment() {
  TerminalSettings settings;
  const char* term = std::getenv("TERM");
  settings.family = familyOfTerm(term ? term : "");
  settings.colours = colourModeOf(std::getenv("COLORTERM"));
  if (const char* delay = std::getenv("ESCDELAY")) {
    char* end = nullptr;
    const long value = std::strtol(delay, &end, 10);
    if (end != delay && *end == '\0' && value >= 0 && value <= 10000) {
      settings.escape_delay_ms = value;
    }
  }
  return settings;
}

TerminalPlatform::TerminalPlatform(const TerminalSettings& settings)
    : decoder_(settings.family, settings.escape_delay_ms), renderer_(settings.colours) {
  if (!::isatty(kInput)) {
    throw TerminalError("standard input is not a terminal (use --script for a scripted run)");
  }
  if (!::isatty(kOutput)) {
    throw TerminalError("standard output is not a terminal (use --script for a scripted run)");
  }
  if (::tcgetattr(kInput, &saved_modes) != 0) {
    throw TerminalError(std::string("cannot read the terminal's modes: ") + std::strerror(errno));
  }
  installHandlers();
  enter();
  write(kKittyQuery);
}

TerminalPlatform::~TerminalPlatform() {
  leave();
  removeHandlers();
}

void TerminalPlatform::enter() {
  termios raw = saved_modes;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  // Signals stay on for Ctrl+Z, which gives the shell back; Ctrl+C and Ctrl+\ are keys.
  raw.c_lflag |= ISIG;
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(kInput, TCSAFLUSH, &raw);
  modes_taken = 1;
  write(kEnterSequence);
  if (kitty_on_) {
    write(kKittyPush);
    kitty_pushed = 1;
  }
  readSize();  // also forgets what the terminal showed, so the next frame redraws it all
}

void TerminalPlatform::leave() {
  if (kitty_on_) write(kKittyPop);
  kitty_pushed = 0;
  write(kLeaveSequence);
  ::tcsetattr(kInput, TCSAFLUSH, &saved_modes);
  modes_taken = 0;
}

void TerminalPlatform::write(const std::string& bytes) {
  writeAll(kOutput, bytes.data(), bytes.size());
}

std::int64_t TerminalPlatform::nowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock_::now() - started_).count();
}

void TerminalPlatform::readSize() {
  winsize size{};
  if (::ioctl(kOutput, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) {
    size.ws_row = kRows;  // not known: assume it fits
    size.ws_col = kColumns;
  }
  const int rows = size.ws_row, columns = size.ws_col;
  const bool small = rows < kRows || columns < kColumns;
  write("\x1b[0m\x1b[2J");
  renderer_.invalidate();
  if (small) {
    const std::string message = "chroma80 needs 80x25; this terminal is " +
                                std::to_string(columns) + "x" + std::to_string(rows);
    const int column = std::max(1, (columns - static_cast<int>(message.size())) / 2 + 1);
    write(cursorTo((rows + 1) / 2, column) + message);
  }
  small_ = small;
  frame_pending_ = have_latest_ && !small_;
}

void TerminalPlatform::show(const ScreenBuffer& buffer) {
  if (!have_latest_ || buffer != latest_) {
    latest_ = buffer;
    have_latest_ = true;
    blinking_ = anyCellBlinks(buffer);
    frame_pending_ = true;
  }
}

void TerminalPlatform::present() {
  if (!frame_pending_ || small_) return;
  const std::int64_t now = nowMs();
  if (now < nextFrameAllowed(last_frame_ms_)) return;
  blink_shown_ = blinkVisibleAt(now);
  write(renderer_.render(latest_, blink_shown_));
  last_frame_ms_ = now;
  frame_pending_ = false;
}

int TerminalPlatform::timeoutMs() {
  const std::int64_t now = nowMs();
  WakeReasons reasons;
  // Until just past the next clock tick, so the caller sees every tick.
  reasons.next_tick = now + millisecondsToNextTick();
  if (frame_pending_ && !small_) reasons.frame_due = nextFrameAllowed(last_frame_ms_);
  if (blinking_ && !small_) reasons.blink_change = nextBlinkChange(now);
  reasons.key_deadline = decoder_.deadline();
  const std::optional<Millis> wait = waitBeforeWaking(now, reasons);
  return static_cast<int>(std::clamp<std::int64_t>(wait.value_or(1000), 0, 1000));
}

void TerminalPlatform::handleSignals() {
  char signals[16];
  ssize_t count;
  while ((count = ::read(signal_pipe[0], signals, sizeof signals)) > 0) {
    for (ssize_t i = 0; i < count; ++i) {
      switch (signals[i]) {
        case SIGTERM:
        case SIGHUP:
        case SIGINT:
          throw ProgramEnd{signalExitCode(signals[i])};
        case SIGTSTP:
          leave();
          ::kill(::getpid(), SIGSTOP);  // the shell has the terminal until fg
          enter();
          break;
        case SIGWINCH:
          readSize();
          break;
        default:
          break;
      }
    }
  }
}

void TerminalPlatform::readInput() {
  std::uint8_t bytes[256];
  const ssize_t count = ::read(kInput, bytes, sizeof bytes);
  if (count > 0) decoder_.feed(std::span(bytes, static_cast<std::size_t>(count)), nowMs());
  if (count == 0) throw ProgramEnd{statusCode(ExitStatus::CannotStart)};  // the terminal went away
}

KeyString TerminalPlatform::pollKey() {
  if (const auto key = decoder_.nextKey()) return *key;
  present();
  pollfd fds[2] = {{kInput, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
  if (::poll(fds, 2, timeoutMs()) > 0) {
    if (fds[1].revents & POLLIN) handleSignals();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) readInput();
  }
  decoder_.expire(nowMs());
  if (decoder_.kittyProtocolReported() && !kitty_on_) {
    write(kKittyPush);
    kitty_on_ = true;
    kitty_pushed = 1;
  }
  if (blinking_ && blinkVisibleAt(nowMs()) != blink_shown_) frame_pending_ = true;
  present();
  return decoder_.nextKey().value_or(KeyString{});
}

std::uint32_t TerminalPlatform::ticksSinceMidnight() {
  return localTicksSinceMidnight();
}

}  // namespace chroma80
