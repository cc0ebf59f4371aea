#include "platform/terminal/terminal_platform.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/small_terminal_notice.h"
#include "platform/terminal/terminal_capabilities.h"

namespace chroma80 {
namespace {

constexpr char kKittyQuery[] = "\x1b[?u";      // kitty keyboard protocol flags
constexpr char kAttributesQuery[] = "\x1b[c";  // DA1: every terminal answers, so asked last
constexpr char kKittyPush[] = "\x1b[>1u";      // disambiguate escape codes
constexpr char kKittyPop[] = "\x1b[<u";
constexpr char kTerminalGone[] = "the terminal went away";

// At the end, answers still on their way are waited for this long at most.
constexpr Millis kEndWaitMs = 400;

// The columns a cursor report to the width probe can give: its glyphs all drawn narrow, to all of
// them drawn two columns wide; no further right than the terminal reaches.
std::pair<int, int> probeColumns(int terminal_columns) {
  int narrow = 1;
  while (TerminalRenderer::drawnWide(narrow)) ++narrow;
  return {std::min(narrow, terminal_columns), std::min(2 * narrow - 1, terminal_columns)};
}

// xterm's window-size request (CSI 8 ; rows ; columns t), which many terminals honour.
std::string sizeRequest(int rows, int columns) {
  return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
}

// The size worked with: a terminal may claim up to 65535x65535, but the border beyond the 80x25
// screen needs no more than this, and the clear of a larger one would take gigabytes.
constexpr int kLargestSide = 1000;

// OSC 2: the window's title; xterm's title stack keeps the user's own (CSI 22 ; 0 t pushes it,
// CSI 23 ; 0 t pops it).
constexpr char kPushTitle[] = "\x1b[22;0t";
constexpr char kPopTitle[] = "\x1b[23;0t";
std::string titleSequence(const std::string& title) {
  return "\x1b]2;" + title + "\x07";
}

}  // namespace

TerminalSettings TerminalSettings::fromEnvironment(std::optional<ColourMode> colours,
                                                   bool blink_by_terminal) {
  TerminalSettings settings;
  const char* term = std::getenv("TERM");
  settings.family = familyOfTerm(term ? term : "");
  const TerminfoFacts terminfo = readTerminfo(term, STDOUT_FILENO);
  if (const std::optional<std::string> why =
          whyCannotShow(term ? term : "", terminfo, colours.has_value())) {
    throw TerminalError(*why);
  }
  settings.titles = takesTitles(term ? term : "", terminfo);
  settings.renderer.colours =
      colours.value_or(guessColourMode({std::getenv("COLORTERM"), term ? term : "", terminfo}));
  settings.colours_settled = colours || settings.renderer.colours == ColourMode::TrueColour;
  settings.renderer.erase_uses_background = terminfo.erase_uses_background;
  settings.renderer.has_repeat = terminfo.has_repeat;
  settings.renderer.blink_by_terminal = blink_by_terminal;
  settings.renderer.boxes_may_be_wide =
      cjkLocale({std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")});
  settings.escape_delay_ms = escapeDelayOf(std::getenv("ESCDELAY"));
  return settings;
}

TerminalPlatform::TerminalPlatform(const TerminalSettings& settings)
    : FrontEnd(static_cast<DisplayDevice&>(*this)),
      decoder_(settings.family, settings.escape_delay_ms,
               {// Keys decoded while the buffer is full are dropped, as a PC drops keys typed
                // while 15 wait.
                .key = [this](const KeyString& key) { keys().push(key); },
                .reply = [this](const TerminalReply& reply) { onReply(reply); }}),
      renderer_settings_(settings.renderer),
      renderer_(settings.renderer),
      titles_(settings.titles) {
  guard_.setBeforeStop([this] { takeInput(); });
  descriptors_.watch(guard_.signalFd(), [this](short revents) {
    if (revents & POLLIN) actOn(guard_.takeEvents());
  });
  descriptors_.watch(guard_.inputFd(), [this](short) {
    if (!takeInput()) throw TerminalError(kTerminalGone, ExitStatus::FrontEndGone);
  });
  readSize();
  const auto [first_column, last_column] = probeColumns(columns_);
  decoder_.setProbeColumns(first_column, last_column);
  if (small_) askToGrow();
  // Before the first clear, which wipes what the probes leave on the screen.
  std::string queries = TerminalRenderer::widthProbe();
  if (!settings.colours_settled) queries += kTrueColourQuery;
  queries += kKittyQuery;
  queries += kAttributesQuery;
  write(queries);
  // The first frame goes out at once with the safe assumptions; what the answers teach is applied
  // as they come.
  decoder_.expectReplies(nowMs());
  link_.questionsSent(nowMs(), queries.size());
}

TerminalPlatform::~TerminalPlatform() {
  // Then the guard discards what came and was not read, and gives the terminal back.
  ending_ = true;
  try {
    const Millis until = nowMs() + kEndWaitMs;
    for (Millis now = nowMs();
         (decoder_.fenceOutstanding() || link_.framesHeldUntil(now)) && now < until;
         now = nowMs()) {
      awaitInput(static_cast<int>(until - now));
    }
  } catch (const TerminalError&) {
    // Gone: nothing more will come.
  }
}

void TerminalPlatform::write(const std::string& bytes) {
  if (!guard_.write(bytes)) throw TerminalError(kTerminalGone, ExitStatus::FrontEndGone);
}

void TerminalPlatform::readSize() {
  winsize size{};
  if (::ioctl(guard_.outputFd(), TIOCGWINSZ, &size) != 0 || size.ws_row == 0) {
    size.ws_row = kRows;  // not known: assume it fits
    size.ws_col = kColumns;
  }
  rows_ = std::min<int>(size.ws_row, kLargestSide);
  columns_ = std::min<int>(size.ws_col, kLargestSide);
  small_ = rows_ < kRows || columns_ < kColumns;
  blinkRuleChanged();  // a notice does not blink
}

// Once, at the start: the old size is asked back at the end (and around a stop).
void TerminalPlatform::askToGrow() {
  const std::string grow = sizeRequest(kRows, kColumns);
  guard_.setExtraMode(ExtraMode::WindowSize, grow, sizeRequest(rows_, columns_));
  size_asked_ = true;
  write(grow);
}

void TerminalPlatform::setTitle(const std::string& title) {
  if (!titles_ || title == title_) return;
  if (title_.empty()) {
    guard_.setExtraMode(ExtraMode::Title, kPushTitle, kPopTitle);
    title_out_ = kPushTitle;
  }
  title_ = title;
  // Goes out with the next frame, in the same write; moves no cursor and sets no colour, so the
  // renderer's picture holds.
  title_out_ += titleSequence(title_);
  redrawNeeded();
}

void TerminalPlatform::showingScreen(const NoticeScreen& screen) {
  if (screen.name == notice_screen_.name) return;
  notice_screen_ = screen;
  if (!small_) return;
  needs_clear_ = true;  // the notice drawn again, naming it
  redrawNeeded();
}

void TerminalPlatform::actOn(const TerminalEvents& events) {
  if (!events.resized && !events.resumed) return;
  // Back from a stop the title was given back with the terminal (and pushed again): name the
  // screen again.
  if (events.resumed && !title_.empty()) title_out_ += titleSequence(title_);
  readSize();
  // Resized to a size other than the one asked for: the user's own, which stays at the end.
  if (events.resized && size_asked_ && (rows_ != kRows || columns_ != kColumns)) {
    guard_.setExtraMode(ExtraMode::WindowSize, "", "");
    size_asked_ = false;
  }
  // What the terminal shows and its colours are not known any more: clear it and draw it all.
  renderer_.invalidate();
  needs_clear_ = true;
  redrawNeeded();
}

bool TerminalPlatform::blinkChangesLook(const ScreenBuffer& screen) const {
  return !renderer_settings_.blink_by_terminal && !small_ &&
         TerminalRenderer::blinkChangesLook(screen);
}

bool TerminalPlatform::putFrame(const FrameToShow& frame) {
  const Millis now = frame.now_ms;
  std::string out = std::move(title_out_);
  title_out_.clear();
  if (needs_clear_) {
    // Black to the terminal's edges, as a monitor's border where it is larger than the screen.
    out += renderer_.clearScreen(rows_, columns_);
    if (small_) {
      out += smallTerminalNotice(columns_, rows_, notice_screen_);
      renderer_.invalidate();  // the notice's colours and text are not the renderer's
    }
    needs_clear_ = false;
  }
  // Over a slow link a large frame goes in pieces, each with its fence: a key typed meanwhile is
  // answered by the next piece, drawn from the newest screen against what the pieces left.
  piece_pending_ = false;
  if (frame.screen && !small_) {
    out += renderer_.render(*frame.screen, frame.blink_visible, link_.pieceBytes());
    piece_pending_ = renderer_.partial();
  }
  if (out.empty()) return false;
  if (link_.fenceFrame(now)) {
    out += kAttributesQuery;
    link_.fenceSent(now, out.size());
    holdFramesUntil(*link_.framesHeldUntil(now));
  }
  write(out);  // the whole frame in one write
  return true;
}

std::optional<Millis> TerminalPlatform::deadline(Millis now_ms) {
  const std::optional<Millis> keys = decoder_.deadline();
  // The rest of a frame in pieces goes when its fence is answered, or given up on.
  const std::optional<Millis> piece = piece_pending_ ? link_.framesHeldUntil(now_ms) : std::nullopt;
  if (keys && piece) return std::min(*keys, *piece);
  return keys ? keys : piece;
}

void TerminalPlatform::beforeFrame() {
  if (piece_pending_ && !link_.framesHeldUntil(nowMs())) redrawNeeded();
}

// Each answer is acted on the first time it comes, however late; a repeated one changes nothing.
void TerminalPlatform::onReply(const TerminalReply& reply) {
  if (std::holds_alternative<DeviceAttributes>(reply)) {
    // The terminal has read all that came before the query: the frame waiting goes out.
    link_.answered(nowMs());
    releaseFrames();
  }
  if (ending_) return;
  if (const auto* report = std::get_if<CursorReport>(&reply)) {
    if (report->row != 1 || ambiguous_wide_) return;
    ambiguous_wide_ = TerminalRenderer::drawnWide(report->column);
    renderer_.setAmbiguousWide(*ambiguous_wide_);
    if (*ambiguous_wide_) {
      renderer_.invalidate();  // what was drawn took the glyphs as narrow
      needs_clear_ = true;
      redrawNeeded();
    }
  } else if (const auto* status = std::get_if<StatusString>(&reply)) {
    if (status_answered_) return;
    status_answered_ = true;
    if (!answersTrueColour(status->text) || renderer_settings_.colours == ColourMode::TrueColour) {
      return;
    }
    renderer_settings_.colours = ColourMode::TrueColour;
    renderer_ = TerminalRenderer(renderer_settings_);
    if (ambiguous_wide_) renderer_.setAmbiguousWide(*ambiguous_wide_);
    needs_clear_ = true;  // drawn again in the exact colours
    redrawNeeded();
  } else if (std::holds_alternative<KeyboardProtocolFlags>(reply) && !kitty_on_) {
    kitty_on_ = true;
    guard_.setExtraMode(ExtraMode::Keyboard, kKittyPush, kKittyPop);
    write(kKittyPush);  // moves no cursor and sets no colour: the renderer's picture holds
  }
}

bool TerminalPlatform::takeInput() {
  // All that has come, so that a paste is counted against the keyboard buffer at once.
  std::uint8_t bytes[4096];
  for (bool first = true;; first = false) {
    const ssize_t count = ::read(guard_.inputFd(), bytes, sizeof bytes);
    if (count > 0) {
      decoder_.feed(std::span(bytes, static_cast<std::size_t>(count)), nowMs());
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

void TerminalPlatform::awaitInput(int timeout_ms) {
  descriptors_.wait(timeout_ms);
  decoder_.expire(nowMs());
}

}  // namespace chroma80
