#include "platform/terminal/renderer.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "console/cp437.h"
#include "console/utf8.h"
#include "platform/terminal/colour_encoder.h"
#include "platform/terminal/cp437_widths.h"
#include "platform/terminal/cursor_moves.h"
#include "platform/terminal/terminal_cells.h"

namespace chroma80 {
namespace {

using terminal::appendCsi;
using terminal::axisCost;
using terminal::backgroundOfLook;
using terminal::blankLook;
using terminal::blinkOfLook;
using terminal::csiLength;
using terminal::Cursor;
using terminal::foregroundOfLook;
using terminal::glyphOf;
using terminal::isBlank;
using terminal::isBlankCharacter;
using terminal::kCells;
using terminal::kNever;
using terminal::kUnknownLook;
using terminal::Layer;
using terminal::Look;
using terminal::lookOf;
using terminal::Looks;
using terminal::moveCost;
using terminal::Pen;
constexpr std::uint8_t kUnknown = Pen::kUnknown;

// Each glyph's UTF-8 bytes (the blanks as a space), worked out when compiling.
struct Utf8Glyph {
  char bytes[3];
  std::uint8_t length;
};
constexpr std::array<Utf8Glyph, 256> utf8GlyphTable() {
  std::array<Utf8Glyph, 256> table{};
  for (int code = 0; code < 256; ++code) {
    const char32_t point =
        isBlankCharacter(static_cast<std::uint8_t>(code)) ? U' ' : kCp437ToUnicode[code];
    Utf8Glyph& glyph = table[code];
    if (point < 0x80) {
      glyph = {{static_cast<char>(point)}, 1};
    } else if (point < 0x800) {
      glyph = {{static_cast<char>(0xC0 | point >> 6), static_cast<char>(0x80 | (point & 0x3F))}, 2};
    } else {
      glyph = {
          {static_cast<char>(0xE0 | point >> 12), static_cast<char>(0x80 | (point >> 6 & 0x3F)),
           static_cast<char>(0x80 | (point & 0x3F))},
          3};
    }
  }
  return table;
}
constexpr std::array<Utf8Glyph, 256> kUtf8Glyphs = utf8GlyphTable();
static_assert(kUtf8Glyphs[0xC5].length == 3 && kUtf8Glyphs[0x82].length == 2);

constexpr int cellIndex(int row, int column) {
  return (row - 1) * kColumns + column - 1;
}

// Cells by index, in screen order.
using Cells = std::span<const std::uint16_t>;

// The cells that differ between what the terminal shows and the frame: all of them, and by the
// background they are to have.
class Changes {
 public:
  Changes(const Looks& shown, const Looks& target) {
    for (int cell = 0; cell < kRows * kColumns; ++cell) {
      all_[count_] = static_cast<std::uint16_t>(cell);
      count_ += shown[cell] != target[cell] ? 1 : 0;
    }
    std::array<int, 8> count_of{};
    for (int k = 0; k < count_; ++k) {
      ++count_of[backgroundOfLook(target[all_[k]])];
      if (k > 0 && all_[k] % kColumns == 0 && all_[k - 1] + 1 == all_[k]) ++row_ends_;
    }
    for (int background = 0; background < 8; ++background) {
      start_[background + 1] = start_[background] + count_of[background];
      if (count_of[background] != 0) ++backgrounds_;
    }
    std::array<int, 8> next{};
    std::copy(start_.begin(), start_.end() - 1, next.begin());
    for (int k = 0; k < count_; ++k) {
      by_background_[next[backgroundOfLook(target[all_[k]])]++] = all_[k];
    }
  }

  Cells all() const { return {all_.data(), static_cast<std::size_t>(count_)}; }
  Cells onBackground(int background) const {
    return {by_background_.data() + start_[background],
            static_cast<std::size_t>(start_[background + 1] - start_[background])};
  }
  int size() const { return count_; }
  // How many of them are to become this blank next to another that is.
  int inBlankRuns(const Looks& target, Look blank) const {
    int cells = 0;
    for (int k = 1; k < count_; ++k) {
      if (all_[k] == all_[k - 1] + 1 && all_[k] % kColumns != 0 && target[all_[k]] == blank &&
          target[all_[k - 1]] == blank) {
        ++cells;
      }
    }
    return cells;
  }
  int backgrounds() const { return backgrounds_; }  // how many backgrounds they have
  int commonestBackground() const {  // how many of them are to have the commonest background
    int most = 0;
    for (int background = 0; background < 8; ++background) {
      most = std::max(most, start_[background + 1] - start_[background]);
    }
    return most;
  }
  int rowEnds() const { return row_ends_; }  // rows whose last cell changes and the next's first

 private:
  std::array<std::uint16_t, kRows * kColumns> all_, by_background_;
  std::array<int, 9> start_{};
  int count_ = 0, backgrounds_ = 0, row_ends_ = 0;
};

// Line-drawing and block glyphs (U+2500-U+259F): one column wide wherever the locale is not CJK.
constexpr bool isBoxOrBlock(int code) {
  return kCp437ToUnicode[code] >= 0x2500 && kCp437ToUnicode[code] <= 0x259F;
}

using WidthDoubt = TerminalRenderer::WidthDoubt;
constexpr WidthDoubt doubtOf(bool boxes_too) {
  WidthDoubt doubt{};
  for (int code = 0; code < 256; ++code) {
    doubt[code] = kCp437MayBeWide[code] != 0 && (boxes_too || !isBoxOrBlock(code));
  }
  return doubt;
}
constexpr WidthDoubt kAllAmbiguousInDoubt = doubtOf(true);
constexpr WidthDoubt kBoxesNarrow = doubtOf(false);
constexpr WidthDoubt kNoneInDoubt{};
static_assert(!kBoxesNarrow[0xC5] && kBoxesNarrow[0xE0] && kAllAmbiguousInDoubt[0xDB]);

// What one way of drawing a frame needs to know, shared by all the ways tried.
struct FrameContext {
  const RendererSettings& settings;
  const Looks& target;
  const WidthDoubt& doubt;
  bool screen_only;    // the terminal is exactly 80x25
  int blank_tail = 0;  // from this cell on, every cell of the frame looks like the last

  FrameContext(const RendererSettings& settings_, const Looks& target_, const WidthDoubt& doubt_,
               bool screen_only_)
      : settings(settings_), target(target_), doubt(doubt_), screen_only(screen_only_) {
    blank_tail = kRows * kColumns - 1;
    while (blank_tail > 0 && target[blank_tail - 1] == target.back()) --blank_tail;
  }

  bool mayBeWide(int glyph) const { return doubt[glyph]; }
};

// Draws a frame one way into its own bytes, keeping what the terminal shows, its pen and cursor.
class Painter {
 public:
  Painter(const FrameContext& frame, const Looks& shown, const Pen& pen)
      : frame_(&frame), shown_(shown.begin(), shown.end()), pen_(pen) {
    out_.reserve(kScreenBytes);
  }

  // What the terminal shows once these bytes are written.
  const std::vector<Look>& shown() const { return shown_; }

  const std::string& bytes() const { return out_; }
  const Pen& pen() const { return pen_; }

  // Stops painting once the bytes are more than this: another way is already shorter.
  void giveUpPast(std::size_t bytes) { give_up_past_ = bytes; }
  bool gaveUp() const { return out_.size() > give_up_past_; }
  // Stops at the first cell past this many bytes: the rest of the frame is left undrawn.
  void stopAfter(std::size_t bytes) { stop_after_ = bytes; }
  bool stopped() const { return out_.size() >= stop_after_; }

  // Lets the cells printed at the end of a row run on to the next row with no move between; the
  // last cell of the screen is printed with autowrap off, so that it cannot scroll. finish() sets
  // it off again.
  void wrapRows() {
    out_ += "\x1b[?7h";
    wrap_on_ = true;
  }
  void finish() { stopWrapping(); }

  // These cells (all that change, or those on one background when the frame is drawn one
  // background colour after another, each colour set once however many rows it spans), in
  // screen order, skipping those an erase or REP has already drawn.
  void paint(Cells cells) {
    for (std::size_t k = 0; k < cells.size() && !gaveUp() && !stopped(); ++k) {
      const int cell = cells[k];
      if (shown_[cell] == frame_->target[cell]) continue;
      const int row = cell / kColumns + 1, column = cell % kColumns + 1;
      if (isBlank(frame_->target[cell])) {
        if (!paintBlanks(row, column, cells, k)) return;  // erased to the end of the screen
      } else {
        paintGlyphs(row, column);
      }
    }
  }

  // Clears the whole terminal to one background (ED 2 fills with it where bce).
  void clearTo(int background) {
    setBackground(background);
    out_ += "\x1b[2J";
    std::fill(shown_.begin(), shown_.end(), blankLook(background));
  }

  // Paints every cell of a terminal of this size black with spaces, for terminals whose erase
  // does not take the background.
  void paintBlackSpaces(int rows, int columns) {
    for (int row = 1; row <= rows; ++row) {
      out_ += "\x1b[";
      out_ += std::to_string(row);
      out_ += 'H';
      setBackground(0);
      if (frame_->settings.has_repeat && columns > 1) {
        out_ += ' ';
        appendCsi(out_, columns - 1, 'b');
      } else {
        out_.append(static_cast<std::size_t>(columns), ' ');
      }
    }
    cursor_ = {};
    std::fill(shown_.begin(), shown_.end(), blankLook(0));
  }

 private:
  enum class Way : std::uint8_t { Spaces, Repeat, EraseCharacters, EraseLine, EraseBelow };

  Look target(int row, int column) const { return frame_->target[cellIndex(row, column)]; }
  Look shown(int row, int column) const { return shown_[cellIndex(row, column)]; }
  bool changed(int row, int column) const { return shown(row, column) != target(row, column); }

  // The column of the next cell of the list in this row, past a column, still to be drawn; 0 if
  // there is none.
  int nextChange(Cells cells, std::size_t k, int row, int past) const {
    for (; k < cells.size() && cells[k] < cellIndex(row + 1, 1); ++k) {
      if (cells[k] >= cellIndex(row, past + 1) && shown_[cells[k]] != frame_->target[cells[k]]) {
        return cells[k] % kColumns + 1;
      }
    }
    return 0;
  }

  // A run of blanks in one colour: spaces, REP of a space, ECH, EL or ED, whichever costs least
  // counting the move to the next change. False after ED, which leaves nothing more to draw.
  bool paintBlanks(int row, int column, Cells cells, std::size_t k) {
    const Look look = target(row, column);
    int end = column;
    while (end < kColumns && target(row, end + 1) == look) ++end;
    int last = column;
    for (int c = column; c <= end; ++c) {
      if (changed(row, c)) last = c;
    }
    const int count = last - column + 1;
    const Cursor after_run{row, last < kColumns ? last + 1 : 0};
    const bool to_line_end =
        frame_->settings.erase_uses_background && end == kColumns && frame_->screen_only;
    Way way = Way::Spaces;
    // One or two spaces cost less than any other way, but for ED where it clears rows below.
    if (count > 2 || (to_line_end && blankBelow(row, look))) {
      way = cheapestWayForBlanks(row, column, last, to_line_end, cells, k);
    }

    const bool printing = way == Way::Spaces || way == Way::Repeat;
    moveTo(row, column, printing);
    setBackground(backgroundOfLook(look));
    if (printing) beforePrinting(row, last);
    switch (way) {
      case Way::Spaces:
        out_.append(static_cast<std::size_t>(count), ' ');
        cursor_ = last < kColumns ? after_run : afterRowEnd(row);
        break;
      case Way::Repeat:
        out_ += ' ';
        appendCsi(out_, count - 1, 'b');
        cursor_ = last < kColumns ? after_run : afterRowEnd(row);
        break;
      case Way::EraseCharacters:
        appendCsi(out_, count, 'X');
        break;
      case Way::EraseLine:
        out_ += "\x1b[K";
        last = kColumns;
        break;
      case Way::EraseBelow:
        out_ += "\x1b[J";
        std::fill(shown_.begin() + cellIndex(row, column), shown_.end(), look);
        return false;
    }
    std::fill(shown_.begin() + cellIndex(row, column), shown_.begin() + cellIndex(row, last) + 1,
              look);
    return true;
  }

  // The cheapest way to draw the blanks from a column to the last that changes, counting the move
  // to the next change in the row.
  Way cheapestWayForBlanks(int row, int column, int last, bool to_line_end, Cells cells,
                           std::size_t k) const {
    const int count = last - column + 1;
    const int next = nextChange(cells, k + 1, row, last);
    const Cursor after_run{row, last < kColumns ? last + 1 : 0};
    Way way = Way::Spaces;
    int best = count + moveCost(after_run, row, next);
    const auto consider = [&](Way candidate, int cost) {
      if (cost < best) {
        best = cost;
        way = candidate;
      }
    };
    if (mayRepeat() && count > 1) {
      consider(Way::Repeat, 1 + csiLength(count - 1) + moveCost(after_run, row, next));
    }
    if (frame_->settings.erase_uses_background) {
      consider(Way::EraseCharacters, csiLength(count) + moveCost({row, column}, row, next));
    }
    if (to_line_end) {
      consider(Way::EraseLine, 3);
      // ED costs what EL does and also clears every row below, where they are to be this blank.
      const bool change_below = cells.back() >= cellIndex(row + 1, 1);
      if (blankBelow(row, target(row, column)) && (best == 3 || change_below)) {
        way = Way::EraseBelow;
      }
    }
    return way;
  }

  // Whether every cell after this row is to show nothing but this blank.
  bool blankBelow(int row, Look look) const {
    return look == frame_->target.back() && frame_->blank_tail <= cellIndex(row + 1, 1);
  }

  // One glyph, then REP for as many more of it as follow, where that is shorter.
  void paintGlyphs(int row, int column) {
    const Look look = target(row, column);
    moveTo(row, column, true);
    setPen(look);
    beforePrinting(row, column);
    put(row, column, look);
    const int glyph = glyphOf(look);
    if (!mayRepeat() || frame_->mayBeWide(glyph)) return;
    int last = column;
    for (int c = column + 1; c <= kColumns && target(row, c) == look; ++c) {
      if (changed(row, c)) last = c;
    }
    const int repeats = last - column;
    if (repeats == 0 || csiLength(repeats) >= repeats * kUtf8Glyphs[glyph].length) return;
    beforePrinting(row, last);
    appendCsi(out_, repeats, 'b');
    std::fill(shown_.begin() + cellIndex(row, column + 1),
              shown_.begin() + cellIndex(row, last) + 1, look);
    cursor_ = last < kColumns ? Cursor{row, last + 1} : afterRowEnd(row);
  }

  // Terminals differ in where REP leaves the cursor near the right margin with autowrap on
  // (libvterm wraps after a REP that ends one column short of it), so not while it is on.
  bool mayRepeat() const { return frame_->settings.has_repeat && !wrap_on_; }

  // Writes one cell where the cursor is.
  void put(int row, int column, Look look) {
    const Utf8Glyph& glyph = kUtf8Glyphs[glyphOf(look)];
    out_.append(glyph.bytes, glyph.length);
    shown_[cellIndex(row, column)] = look;
    // A glyph that may be drawn wide leaves the cursor somewhere not known; past column 80 of a
    // wider terminal the cursor moves on, on an 80-column one it stays.
    if (column == kColumns) {
      cursor_ = afterRowEnd(row);
    } else {
      cursor_ = {row, frame_->mayBeWide(glyphOf(look)) ? 0 : column + 1};
    }
  }

  // Where the cursor is after printing the last column of a row.
  Cursor afterRowEnd(int row) const { return {row, 0, wrap_on_ && row < kRows}; }

  // Before printing up to a column: the last cell of the screen only with autowrap off.
  void beforePrinting(int row, int last_column) {
    if (row == kRows && last_column == kColumns) stopWrapping();
  }
  void stopWrapping() {
    if (!wrap_on_) return;
    out_ += "\x1b[?7l";
    wrap_on_ = false;
  }

  // Whether a cell can be written again as it is with the pen as it stands, for going over it.
  bool writableWithPen(Look look) const {
    if (look == kUnknownLook) return false;
    if (isBlank(look)) return backgroundOfLook(look) == pen_.background;
    return foregroundOfLook(look) == pen_.foreground && backgroundOfLook(look) == pen_.background &&
           (!frame_->settings.blink_by_terminal || blinkOfLook(look) == pen_.blink) &&
           !frame_->mayBeWide(glyphOf(look));
  }

  // Bytes to write the cells from the cursor up to a column as they are, or kNever.
  int rewriteCost(int row, int column, int limit) const {
    int cost = 0;
    for (int c = cursor_.column; c < column && cost < limit; ++c) {
      const Look look = shown(row, c);
      if (!writableWithPen(look)) return kNever;
      cost += kUtf8Glyphs[glyphOf(look)].length;
    }
    return cost;
  }

  // printing: what follows is a glyph or a space, which autowrap may carry to the next row.
  void moveTo(int row, int column, bool printing) {
    if (cursor_.row == row && cursor_.column == column) return;
    // Not onto the last row: its last cell is printed with autowrap off, and a terminal whose
    // autowrap is turned off before the glyph that was to wrap prints it over column 80 instead.
    if (printing && cursor_.wraps && cursor_.row + 1 == row && row < kRows && column == 1) {
      cursor_ = {row, 1};
      return;
    }
    const int move = moveCost(cursor_, row, column);
    if (cursor_.row == row && cursor_.column != 0 && cursor_.column < column &&
        rewriteCost(row, column, move) < move) {
      for (int c = cursor_.column; c < column; ++c) {
        const Utf8Glyph& glyph = kUtf8Glyphs[glyphOf(shown(row, c))];
        out_.append(glyph.bytes, glyph.length);
      }
      cursor_.column = column;
      return;
    }
    terminal::appendMove(out_, cursor_, row, column, move);
    cursor_ = {row, column};
  }

  void appendColour(Layer layer, int colour) {
    terminal::appendColour(out_, frame_->settings.colours, layer, colour);
  }

  void setBackground(int background) {
    if (pen_.background == background) return;
    out_ += "\x1b[";
    appendColour(Layer::Background, background);
    out_ += 'm';
    pen_.background = static_cast<std::uint8_t>(background);
  }

  void setPen(Look look) {
    const std::uint8_t foreground = foregroundOfLook(look), background = backgroundOfLook(look);
    const std::uint8_t blink = blinkOfLook(look);
    const bool set_blink = frame_->settings.blink_by_terminal && pen_.blink != blink;
    if (pen_.foreground == foreground && pen_.background == background && !set_blink) return;
    out_ += "\x1b[";
    bool first = true;
    const auto separate = [&] {
      if (!first) out_ += ';';
      first = false;
    };
    if (pen_.foreground != foreground) {
      separate();
      appendColour(Layer::Foreground, foreground);
    }
    if (pen_.background != background) {
      separate();
      appendColour(Layer::Background, background);
    }
    if (set_blink) {
      separate();
      out_ += blink ? "5" : "25";
    }
    out_ += 'm';
    pen_ = {foreground, background, set_blink ? blink : pen_.blink};
  }

  const FrameContext* frame_;
  std::vector<Look> shown_;
  Pen pen_;
  Cursor cursor_{};
  bool wrap_on_ = false;
  std::size_t give_up_past_ = std::numeric_limits<std::size_t>::max();
  std::size_t stop_after_ = std::numeric_limits<std::size_t>::max();
  std::string out_;
};

// The glyphs of the width probe, one from each kind of ambiguous-width glyph the screens use:
// box drawing, shade, Greek, Latin-1 sign, card suit, arrow, maths, accented letter.
constexpr std::array<std::uint8_t, 8> kProbeGlyphs{0xC5, 0xB1, 0xE0, 0xF8, 0x03, 0x18, 0xEC, 0x82};
constexpr bool allMayBeWide() {
  for (std::uint8_t code : kProbeGlyphs) {
    if (kCp437MayBeWide[code] == 0) return false;
  }
  return true;
}
static_assert(allMayBeWide(), "the probe must use ambiguous-width glyphs");

}  // namespace

// What the terminal shows and its pen, and room for the frame being worked out: on the heap, as
// the program runs in a small stack.
struct TerminalRenderer::Terminal {
  Looks shown;
  Pen pen;
  Looks target;
  Looks blank;
};

TerminalRenderer::TerminalRenderer(const RendererSettings& settings)
    : settings_(settings), terminal_(std::make_unique<Terminal>()) {
  invalidate();
}

TerminalRenderer::~TerminalRenderer() = default;
TerminalRenderer::TerminalRenderer(TerminalRenderer&&) noexcept = default;
TerminalRenderer& TerminalRenderer::operator=(TerminalRenderer&&) noexcept = default;

void TerminalRenderer::invalidate() {
  terminal_->shown.fill(kUnknownLook);
  terminal_->pen = {kUnknown, kUnknown, kUnknown};
}

void TerminalRenderer::setAmbiguousWide(bool wide) {
  ambiguous_wide_ = wide;
}

const TerminalRenderer::WidthDoubt& TerminalRenderer::widthDoubt() const {
  if (ambiguous_wide_) return *ambiguous_wide_ ? kAllAmbiguousInDoubt : kNoneInDoubt;
  return settings_.boxes_may_be_wide ? kAllAmbiguousInDoubt : kBoxesNarrow;
}

std::string TerminalRenderer::widthProbe() {
  std::string probe = "\x1b[1;1H";
  for (std::uint8_t code : kProbeGlyphs) appendUtf8(probe, kCp437ToUnicode[code]);
  return probe + "\x1b[6n";
}

bool TerminalRenderer::drawnWide(int reported_column) {
  return reported_column != 1 + static_cast<int>(kProbeGlyphs.size());
}

bool TerminalRenderer::blinkChangesLook(const ScreenBuffer& buffer) {
  for (int offset = 0; offset < kScreenBytes; offset += 2) {
    const std::uint8_t character = buffer[offset], attribute = buffer[offset + 1];
    if (blinks(attribute) && !isBlankCharacter(character) &&
        foregroundOf(attribute) != backgroundOf(attribute)) {
      return true;
    }
  }
  return false;
}

std::string TerminalRenderer::clearScreen(int terminal_rows, int terminal_columns) {
  screen_only_ = terminal_rows == kRows && terminal_columns == kColumns;
  Looks& black = terminal_->target;
  black.fill(blankLook(0));
  const FrameContext frame(settings_, black, widthDoubt(), screen_only_);
  Painter painter(frame, terminal_->shown, terminal_->pen);
  if (settings_.erase_uses_background) {
    painter.clearTo(0);
  } else {
    painter.paintBlackSpaces(terminal_rows, terminal_columns);
  }
  terminal_->shown = black;
  terminal_->pen = painter.pen();
  return painter.bytes();
}

std::string TerminalRenderer::render(const ScreenBuffer& buffer, bool blink_visible,
                                     std::optional<std::size_t> most_bytes) {
  partial_ = false;
  Looks& target = terminal_->target;
  const Looks& shown = terminal_->shown;
  std::array<int, 8> blanks_of{};
  for (int cell = 0; cell < kRows * kColumns; ++cell) {
    target[cell] =
        lookOf(buffer[cell * 2], buffer[cell * 2 + 1], blink_visible, settings_.blink_by_terminal);
    if (isBlank(target[cell])) ++blanks_of[backgroundOfLook(target[cell])];
  }
  if (target == shown) return {};

  const FrameContext frame(settings_, target, widthDoubt(), screen_only_);
  const Painter start(frame, shown, terminal_->pen);
  const auto changes = std::make_unique<Changes>(shown, target);
  // The frame is drawn several ways and the shortest is sent: row by row, or one background after
  // another; on what the terminal shows, or on a screen first cleared to the commonest blank; with
  // rows running on into each other by autowrap where the terminal's width and the glyphs' widths
  // are known and more than two rows' ends change. Only the ways that can win are tried.
  const WidthDoubt& doubt = widthDoubt();
  const bool may_wrap = screen_only_ && std::none_of(target.begin(), target.end(), [&](Look look) {
                          return doubt[glyphOf(look)];
                        });
  const auto paint = [&](Painter& painter, const Changes& cells, bool row_by_row) {
    if (row_by_row && may_wrap && cells.rowEnds() > 2) painter.wrapRows();
    if (row_by_row) {
      painter.paint(cells.all());
    } else {
      const std::uint8_t first = painter.pen().background;
      if (first != kUnknown) painter.paint(cells.onBackground(first));
      for (int background = 0; background < 8; ++background) {
        if (background != first) painter.paint(cells.onBackground(background));
      }
    }
    painter.finish();
  };
  struct Way {
    const Painter* from;
    const Changes* cells;
    bool row_by_row;
  };
  std::optional<Painter> best;
  std::optional<Way> best_way;
  const auto consider = [&](const Painter& from, const Changes& cells, bool row_by_row) {
    Painter candidate = from;
    if (best) candidate.giveUpPast(best->bytes().size());
    paint(candidate, cells, row_by_row);
    if (!candidate.gaveUp() && (!best || candidate.bytes().size() < best->bytes().size())) {
      best = std::move(candidate);
      best_way = Way{&from, &cells, row_by_row};
    }
  };
  // The ways likely to be shortest go first, so that the others can give up early: one background
  // after another where much of the change is on other backgrounds than the commonest.
  const auto considerBoth = [&](const Painter& from, const Changes& cells) {
    if (cells.backgrounds() < 2) return consider(from, cells, true);
    const bool backgrounds_first = cells.commonestBackground() * 5 < cells.size() * 4;
    consider(from, cells, !backgrounds_first);
    consider(from, cells, backgrounds_first);
  };
  const int commonest =
      static_cast<int>(std::max_element(blanks_of.begin(), blanks_of.end()) - blanks_of.begin());
  // A clear pays where runs of cells are to become that blank, and more cells change than it
  // leaves to draw.
  const int left_after_clear = kRows * kColumns - blanks_of[commonest];
  std::optional<Painter> cleared;
  std::unique_ptr<Changes> after_clear;
  if (settings_.erase_uses_background && (screen_only_ || commonest == 0) &&
      left_after_clear < changes->size() &&
      changes->inBlankRuns(target, blankLook(commonest)) >= kColumns / 4) {
    cleared = start;
    cleared->clearTo(commonest);
    terminal_->blank.fill(blankLook(commonest));
    after_clear = std::make_unique<Changes>(terminal_->blank, target);
    considerBoth(*cleared, *after_clear);
  }
  considerBoth(start, *changes);
  partial_ = most_bytes && best->bytes().size() > *most_bytes;
  if (partial_) {
    // The same way, as far as the bytes allowed go: what the terminal is then to show is known
    // cell by cell, so the next frame is drawn against it.
    Painter piece = *best_way->from;
    piece.stopAfter(*most_bytes);
    paint(piece, *best_way->cells, best_way->row_by_row);
    std::copy(piece.shown().begin(), piece.shown().end(), terminal_->shown.begin());
    terminal_->pen = piece.pen();
    return piece.bytes();
  }
  terminal_->shown = target;
  terminal_->pen = best->pen();
  return best->bytes();
}

}  // namespace chroma80
