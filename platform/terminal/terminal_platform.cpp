#include "platform/terminal/terminal_platform.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/common/local_clock.h"

namespace chroma80 {
namespace {

constexpr char kKittyQuery[] = "\x1b[?u\x1b[c";  // kitty protocol flags, then DA1 as a fence
constexpr char kKittyPush[] = "\x1b[>1u";        // disambiguate escape codes
constexpr char kKittyPop[] = "\x1b[<u";
constexpr char kClear[] = "\x1b[0m\x1b[2J";
constexpr char kTerminalGone[] = "the terminal went away";

std::string cursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string smallTerminalNotice(int columns, int rows) {
  const std::string message = "chroma80 needs 80x25; this terminal is " + std::to_string(columns) +
                              "x" + std::to_string(rows);
  const int column = std::max(1, (columns - static_cast<int>(message.size())) / 2 + 1);
  return cursorTo((rows + 1) / 2, column) + message;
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
  guard_.setBeforeStop([this] { takeInput(); });
  write(kKittyQuery);
  readSize();
}

void TerminalPlatform::write(const std::string& bytes) {
  if (!guard_.write(bytes)) throw TerminalError(kTerminalGone);
}

Millis TerminalPlatform::nowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - started_)
      .count();
}

void TerminalPlatform::readSize() {
  winsize size{};
  if (::ioctl(guard_.outputFd(), TIOCGWINSZ, &size) != 0 || size.ws_row == 0) {
    size.ws_row = kRows;  // not known: assume it fits
    size.ws_col = kColumns;
  }
  rows_ = size.ws_row;
  columns_ = size.ws_col;
  small_ = rows_ < kRows || columns_ < kColumns;
}

void TerminalPlatform::actOn(const TerminalEvents& events) {
  if (!events.resized && !events.resumed) return;
  readSize();
  // What the terminal shows is not known any more: clear it and draw every cell.
  needs_clear_ = true;
  renderer_.invalidate();
  frame_pending_ = true;
}

void TerminalPlatform::show(const ScreenBuffer& buffer) {
  if (have_latest_ && buffer == latest_) return;
  latest_ = buffer;
  have_latest_ = true;
  blink_changes_look_ = anyCellBlinks(buffer);
  frame_pending_ = true;
}

void TerminalPlatform::present() {
  if (!frame_pending_) return;
  const Millis now = nowMs();
  if (now < nextFrameAllowed(last_frame_ms_)) return;
  std::string out;
  if (needs_clear_) {
    out = kClear;
    if (small_) out += smallTerminalNotice(columns_, rows_);
    needs_clear_ = false;
  }
  if (have_latest_ && !small_) {
    blink_shown_ = blinkVisibleAt(now);
    out += renderer_.render(latest_, blink_shown_);
  }
  frame_pending_ = false;
  if (out.empty()) return;
  write(out);  // the whole frame in one write
  last_frame_ms_ = now;
}

int TerminalPlatform::timeoutMs() const {
  const Millis now = nowMs();
  WakeReasons reasons;
  if (frame_pending_) reasons.frame_due = nextFrameAllowed(last_frame_ms_);
  reasons.key_deadline = decoder_.deadline();
  // Only a screen that reads the clock changes with it.
  if (clock_read_) reasons.next_tick = now + millisecondsToNextTick();
  if (blink_changes_look_ && !small_) reasons.blink_change = nextBlinkChange(now);
  const std::optional<Millis> wait = waitBeforeWaking(now, reasons);
  if (!wait) return -1;
  return static_cast<int>(std::min<Millis>(*wait, INT_MAX));
}

void TerminalPlatform::moveDecodedKeys() {
  // Keys decoded while the buffer is full are dropped, as a PC drops keys typed while 15 wait.
  while (const auto key = decoder_.nextKey()) keys_.push(*key);
  if (decoder_.kittyProtocolReported() && !kitty_on_) {
    kitty_on_ = true;
    guard_.setExtraMode(ExtraMode::Keyboard, kKittyPush, kKittyPop);
    write(kKittyPush);
  }
}

bool TerminalPlatform::takeInput() {
  // All that has come, so that a paste is counted against the keyboard buffer at once.
  std::uint8_t bytes[4096];
  for (bool first = true;; first = false) {
    const ssize_t count = ::read(guard_.inputFd(), bytes, sizeof bytes);
    if (count > 0) {
      decoder_.feed(std::span(bytes, static_cast<std::size_t>(count)), nowMs());
      moveDecodedKeys();
      if (static_cast<std::size_t>(count) < sizeof bytes) return true;
    } else if (count == 0) {
      if (!first) return true;
      // Nothing, though poll may have said "ready" (before a stop whose mode change moved the
      // input): only a hang-up makes an empty read the end.
      pollfd input{guard_.inputFd(), POLLIN, 0};
      return !(::poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)));
    } else if (errno == EAGAIN) {
      return true;
    } else if (errno != EINTR) {
      return false;  // EIO: the terminal hung up
    }
  }
}

void TerminalPlatform::serviceInput(int timeout_ms) {
  pollfd fds[2] = {{guard_.inputFd(), POLLIN, 0}, {guard_.signalFd(), POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeout_ms);
  if (ready > 0 && (fds[1].revents & POLLIN)) actOn(guard_.takeEvents());
  if (ready > 0 && fds[0].revents != 0 && !takeInput()) throw TerminalError(kTerminalGone);
  decoder_.expire(nowMs());
  moveDecodedKeys();
}

KeyString TerminalPlatform::pollKey() {
  if (!keys_.empty()) return keys_.pop();
  present();
  serviceInput(timeoutMs());
  clock_read_ = false;
  if (blink_changes_look_ && blinkVisibleAt(nowMs()) != blink_shown_) frame_pending_ = true;
  present();
  return keys_.pop();
}

void TerminalPlatform::takeWaitingKeys() {
  serviceInput(0);
}

std::uint32_t TerminalPlatform::ticksSinceMidnight() {
  clock_read_ = true;
  return localTicksSinceMidnight();
}

}  // namespace chroma80
