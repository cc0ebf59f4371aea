// The terminal renderer's bytes, fed into a real terminal emulator (libvterm) and read back cell by
// cell: every change of screen ends on the exact picture, whatever the terminal offers (erase in
// the background colour or not, REP or not, ambiguous-width glyphs drawn one or two columns wide),
// and the bytes use only what it offers.
#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "console/console.h"
#include "console/cp437.h"
#include "console/palette.h"
#include "console/utf8.h"
#include "fake_platform.h"
#include "golden_screens.h"
#include "menu/screen_loop.h"
#include "screen_looks.h"

namespace chroma80 {
namespace {

// Whether a terminal may draw a code point two columns wide, from Unicode's East Asian Width data
// as Debian ships it: class A (ambiguous), W or F.
bool mayBeWide(char32_t point) {
  // Both ends are included, and a line of the data that gives a single code point becomes a range
  // whose first and last are equal.
  struct Range {
    char32_t first, last;
  };
  // The file is parsed once, on the first call. Keeping the ranges static matters because this
  // runs for the non-ASCII glyphs of thousands of redraws.
  static const std::vector<Range> ranges = [] {
    std::vector<Range> wide;
    std::ifstream data("/usr/share/unicode/EastAsianWidth.txt");
    std::string line;
    while (std::getline(data, line)) {
      // Cuts the trailing remark. Where there is no '#', find gives npos and substr keeps the
      // whole line. A line that was all remark is then empty and is dropped by the semicolon test
      // below.
      line = line.substr(0, line.find('#'));
      const auto semicolon = line.find(';');
      if (semicolon == std::string::npos) continue;
      std::istringstream width(line.substr(semicolon + 1));
      std::string kind;
      width >> kind;
      if (kind != "A" && kind != "W" && kind != "F") continue;
      const std::string range = line.substr(0, semicolon);
      const auto dots = range.find("..");
      // Works for both forms of the field: with no "..", dots is npos and substr takes it all.
      // stoul stops at the first character that is no hex digit, so blanks before the semicolon do
      // no harm.
      const auto first = static_cast<char32_t>(std::stoul(range.substr(0, dots), nullptr, 16));
      wide.push_back(
          {first, dots == std::string::npos
                      ? first
                      : static_cast<char32_t>(std::stoul(range.substr(dots + 2), nullptr, 16))});
    }
    // Without the data no glyph would count as wide, and the wide setups would quietly test a
    // narrow terminal. The failure is recorded against whichever test called first, since the
    // lambda does not run again.
    if (wide.empty()) ADD_FAILURE() << "no East Asian Width data: install unicode-data";
    return wide;
  }();
  // Remembers the answer per code point, so the ranges are searched once for each. try_emplace
  // puts in a placeholder false, and added tells whether the real answer still has to be worked
  // out.
  static std::map<char32_t, bool> known;
  const auto [place, added] = known.try_emplace(point, false);
  if (added) {
    place->second = std::any_of(ranges.begin(), ranges.end(), [point](const Range& range) {
      return range.first <= point && point <= range.last;
    });
  }
  return place->second;
}

bool isBoxOrBlock(char32_t point) {
  return point >= 0x2500 && point <= 0x259F;
}

// Rewrites bytes for a terminal that draws ambiguous-width glyphs two columns wide (all, or all
// but line drawing and blocks): the cursor steps one column further after each of them (REP of
// one steps as far for each repeat).
std::string asWideTerminalSees(const std::string& bytes, bool boxes_wide = true) {
  std::string out;
  std::string last_glyph;
  bool last_wide = false;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    if (data[i] == 0x1B && i + 1 < bytes.size() && data[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && (data[end] < 0x40 || data[end] > 0x7E)) ++end;
      const std::string sequence = bytes.substr(i, end + 1 - i);
      if (data[end] == 'b' && last_wide) {
        const std::string count = sequence.substr(2, sequence.size() - 3);
        for (int n = count.empty() ? 1 : std::stoi(count); n > 0; --n) out += last_glyph + "\x1b[C";
      } else {
        out += sequence;
      }
      i = end + 1;
      continue;
    }
    const Utf8Result glyph = decodeUtf8(std::span(data + i, bytes.size() - i));
    const std::size_t length = glyph.status == Utf8Result::Status::CodePoint ? glyph.length : 1;
    last_glyph = bytes.substr(i, length);
    out += last_glyph;
    last_wide = data[i] >= 0x80 && mayBeWide(glyph.code_point) &&
                (boxes_wide || !isBoxOrBlock(glyph.code_point));
    if (last_wide) out += "\x1b[C";
    i += length;
  }
  return out;
}

// A colour no palette has, for what the terminal draws in its default colours.
constexpr Rgb kThemeForeground{0x12, 0x34, 0x56}, kThemeBackground{0x65, 0x43, 0x21};

// WideButBoxes: the worst a terminal in a locale other than CJK is taken to do.
enum class Widths { Narrow, Wide, WideButBoxes };

// A terminal emulator that has had our bytes; its default colours are none of the PC's.
class EmulatedTerminal {
 public:
  explicit EmulatedTerminal(Widths widths = Widths::Narrow, int rows = kRows,
                            int columns = kColumns)
      : vt_(vterm_new(rows, columns), vterm_free), widths_(widths) {
    vterm_set_utf8(vt_.get(), 1);
    VTermColor foreground, background;
    vterm_color_rgb(&foreground, kThemeForeground.r, kThemeForeground.g, kThemeForeground.b);
    vterm_color_rgb(&background, kThemeBackground.r, kThemeBackground.g, kThemeBackground.b);
    vterm_state_set_default_colors(vterm_obtain_state(vt_.get()), &foreground, &background);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
    feed("\x1b[?7l");  // as the front-end sets it
  }
  void feed(const std::string& bytes) {
    const std::string seen =
        widths_ == Widths::Narrow ? bytes : asWideTerminalSees(bytes, widths_ == Widths::Wide);
    vterm_input_write(vt_.get(), seen.data(), seen.size());
  }

  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell cell{};
    // Rows and columns are 1-based throughout these tests, as in cursor sequences, while libvterm
    // counts from 0: cell(1, 1) reads position {0, 0}.
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  // Taken by value because libvterm converts the colour in place.
  Rgb rgb(VTermColor colour) const {
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
  }
  int cursorColumn() const {
    VTermPos position;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &position);
    return position.col + 1;
  }
  std::string answers() {
    // Reading takes the replies out of the emulator's queue. A call returns at most 64 bytes,
    // ample for one cursor report.
    char reply[64];
    return std::string(reply, vterm_output_read(vt_.get(), reply, sizeof reply));
  }

 private:
  // Owns the emulator. screen_ points into it and goes when it is freed.
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_;
  Widths widths_;
};

// Reads cells back as PC colours, in the way the colour mode draws them.
class Reader {
 public:
  Reader(const EmulatedTerminal& terminal, ColourMode mode) : terminal_(terminal), mode_(mode) {
    // True colour needs no table: cells are then matched by their RGB values, and numbers_ stays
    // zero and unread.
    if (mode == ColourMode::Ansi16) numbers_ = sixteenColourNumbers();
    if (mode == ColourMode::Ansi256) numbers_ = nearestOf256();
  }

  CellLook look(int row, int column) const {
    const VTermScreenCell cell = terminal_.cell(row, column);
    const int foreground = pcColour(cell.fg, numbers_.foreground);
    const int background = pcColour(cell.bg, numbers_.background);
    // An erased cell holds no character (0) and looks just like a written space, so both become a
    // space here. The renderer is free to choose either.
    const char32_t glyph = cell.chars[0] == 0 ? U' ' : cell.chars[0];
    // Reduces cells that look alike to one form: a blank, or a glyph in its own background colour,
    // keeps just its background. The foreground >= 0 test stops two unknown colours, both -1, from
    // counting as equal and hiding a glyph drawn in the terminal's defaults.
    if (glyph == U' ' || (foreground == background && foreground >= 0)) {
      return {U' ', -1, background, false};
    }
    return {glyph, foreground, background, cell.attrs.blink != 0};
  }

 private:
  // The PC colour a cell's colour stands for; -1 for one that is none of them (a default colour,
  // or a number of 0-15 in 256-colour mode).
  int pcColour(VTermColor colour, const std::array<int, 16>& numbers) const {
    // The type of colour is part of the check: a palette number in true-colour mode, or an RGB
    // value in the other two, gives -1 and so fails the cell even if it would look right.
    if (mode_ == ColourMode::TrueColour) {
      if (!VTERM_COLOR_IS_RGB(&colour)) return -1;
      return pcColourOfRgb({colour.rgb.red, colour.rgb.green, colour.rgb.blue});
    }
    if (!VTERM_COLOR_IS_INDEXED(&colour)) return -1;
    return pcColourOfNumber(colour.indexed.idx, numbers);
  }

  const EmulatedTerminal& terminal_;
  ColourMode mode_;
  ColourNumbers numbers_{};
};

::testing::AssertionResult showsScreen(const EmulatedTerminal& terminal, ColourMode mode,
                                       const ScreenBuffer& buffer, bool blink_visible,
                                       bool blink_by_terminal = false) {
  const Reader reader(terminal, mode);
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const int offset = cellOffset(row, column);
      // A cell takes two bytes in the buffer, the character and then its attribute. The comparison
      // is of looks, not bytes, so characters 0, 32 and 255 all match a blank.
      const CellLook want =
          expectedLook(buffer[offset], buffer[offset + 1], blink_visible, blink_by_terminal);
      const CellLook have = reader.look(row, column);
      // Stops at the first cell that differs, since one misplaced cursor usually spoils all that
      // follows and the first position tells the most.
      if (want != have) {
        return ::testing::AssertionFailure()
               << "row " << row << " column " << column << ": character " << int{buffer[offset]}
               << " attribute " << int{buffer[offset + 1]} << " should show " << want
               << " but shows " << have;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The CSI sequences in bytes that end in a final byte.
int countCsi(const std::string& bytes, char final) {
  int count = 0;
  // Tries every position, but a sequence is counted just where its ESC [ begins. In ESC [ 5 ; 1 0
  // H ESC [ 3 b, the count for 'b' is 1 and for 'H' is 1. A sequence cut off before its final byte
  // counts for nothing.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
    std::size_t end = i + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
    if (end < bytes.size() && bytes[end] == final) ++count;
  }
  return count;
}

// Only what the terminal offers: no erase without bce, no REP without rep; autowrap left off;
// no control byte but ESC (code page 437's pictures 1-31 are sent as their Unicode glyphs).
::testing::AssertionResult usesOnlyWhatTheTerminalHas(const std::string& bytes,
                                                      const RendererSettings& settings) {
  if (!settings.erase_uses_background) {
    // The erases of characters, of the line and of the display. Without bce they leave the
    // terminal's default background, so the renderer has to write blanks instead.
    for (char erase : {'X', 'K', 'J'}) {
      if (countCsi(bytes, erase) != 0) {
        return ::testing::AssertionFailure() << "an erase (" << erase << ") without bce";
      }
    }
  }
  if (!settings.has_repeat && countCsi(bytes, 'b') != 0) {
    return ::testing::AssertionFailure() << "REP without rep";
  }
  // Looking at the last switch-on is enough: if a switch-off follows it, the bytes end with
  // autowrap off however often it was turned on before.
  const auto wrap_on = bytes.rfind("\x1b[?7h");
  if (wrap_on != std::string::npos && bytes.find("\x1b[?7l", wrap_on) == std::string::npos) {
    return ::testing::AssertionFailure() << "autowrap left on";
  }
  for (char byte : bytes) {
    // The cast matters where char is signed: the UTF-8 byte 0xE2 would be negative and so below
    // 0x20. Carriage return, line feed and backspace are refused too, which leaves escape
    // sequences as the way to move the cursor.
    const auto b = static_cast<std::uint8_t>(byte);
    if (b < 0x20 && b != 0x1B) {
      return ::testing::AssertionFailure() << "control byte " << int{b} << " reached the terminal";
    }
  }
  return ::testing::AssertionSuccess();
}

// NoneOutsideCjk: not answered, in a locale whose line-drawing and block glyphs are narrow.
enum class WidthAnswer { None, Narrow, Wide, NoneOutsideCjk };

struct Setup {
  RendererSettings settings;
  WidthAnswer width;
};

std::string setupName(const ::testing::TestParamInfo<Setup>& info) {
  const RendererSettings& s = info.param.settings;
  const char* colours[] = {"TrueColour", "Ansi256", "Ansi16"};
  const char* widths[] = {"WidthNotAnswered", "Narrow", "Wide", "WidthNotAnsweredOutsideCjk"};
  return std::string(colours[static_cast<int>(s.colours)]) +
         (s.erase_uses_background ? "_Bce" : "_NoBce") + (s.has_repeat ? "_Rep" : "_NoRep") +
         (s.blink_by_terminal ? "_TerminalBlinks" : "") + "_" +
         widths[static_cast<int>(info.param.width)];
}

RendererSettings withLocale(RendererSettings settings, WidthAnswer width) {
  settings.boxes_may_be_wide = width != WidthAnswer::NoneOutsideCjk;
  return settings;
}

Widths terminalWidths(WidthAnswer width) {
  switch (width) {
    case WidthAnswer::Narrow:
      return Widths::Narrow;
    case WidthAnswer::NoneOutsideCjk:
      return Widths::WideButBoxes;
    default:
      return Widths::Wide;
  }
}

// A renderer on an emulated terminal that draws as the probe's answer says (wide where it was
// not answered, but for line drawing outside CJK locales: the renderer must then be right either
// way).
class Drawing {
 public:
  explicit Drawing(const Setup& setup)
      : setup_(setup),
        renderer_(withLocale(setup.settings, setup.width)),
        terminal_(terminalWidths(setup.width)) {
    if (setup.width == WidthAnswer::Narrow || setup.width == WidthAnswer::Wide)
      renderer_.setAmbiguousWide(setup.width == WidthAnswer::Wide);
    send(renderer_.clearScreen());
  }

  ::testing::AssertionResult draw(const ScreenBuffer& buffer, bool blink_visible = true) {
    // Draws on top of whatever earlier calls left, so a sequence of calls tests the changes
    // between screens. The bytes are judged before the picture, as a forbidden sequence may still
    // give the right picture on this emulator.
    send(renderer_.render(buffer, blink_visible));
    auto bytes_ok = usesOnlyWhatTheTerminalHas(last_, setup_.settings);
    if (!bytes_ok) return bytes_ok;
    return showsScreen(terminal_, setup_.settings.colours, buffer, blink_visible,
                       setup_.settings.blink_by_terminal);
  }
  // Feeds the terminal without telling the renderer, so a test can also use it to write behind the
  // renderer's back. It then has to call invalidate before the next draw.
  void send(const std::string& bytes) {
    last_ = bytes;
    terminal_.feed(bytes);
  }
  TerminalRenderer& renderer() { return renderer_; }
  EmulatedTerminal& terminal() { return terminal_; }
  const std::string& lastBytes() const { return last_; }

 private:
  Setup setup_;
  TerminalRenderer renderer_;
  EmulatedTerminal terminal_;
  std::string last_;
};

// One console walks through the screens in the order of kAllScreens, and the tests rely on that
// order to name screens[i]. Each buffer is copied, because the console draws the next screen over
// it.
std::array<ScreenBuffer, 10> allScreens() {
  testing::FakePlatform fake;
  Console console{fake.platform()};
  std::array<ScreenBuffer, 10> screens{};
  for (std::size_t i = 0; i < screens.size(); ++i) {
    enterScreen(console, testing::kAllScreens[i], testing::kTestCredits);
    screens[i] = console.screen().buffer();
  }
  return screens;
}

// Screens of runs: blanks of each kind, one glyph repeated, any glyph, in any attribute (some
// blinking), and now and then only a few cells changed from the last.
class RandomScreens {
 public:
  // The fixed seed makes a failing step come up again on the next run.
  explicit RandomScreens(unsigned seed) : random_(seed) {}

  ScreenBuffer next(const ScreenBuffer& last) {
    ScreenBuffer buffer = last;
    // About one call in four changes 1 to 12 cells and keeps the rest, which exercises short moves
    // between cells. The same cell may be picked twice, so fewer may really differ.
    if (pick(4) == 0) {
      for (int changes = 1 + pick(12); changes > 0; --changes) {
        const int cell = pick(kRows * kColumns);
        buffer[cell * 2] = static_cast<std::uint8_t>(pick(256));
        buffer[cell * 2 + 1] = attribute();
      }
      return buffer;
    }
    for (int cell = 0; cell < kRows * kColumns;) {
      // A run is 1 to 12 cells long, or in a third of the cases 1 to 90, longer than a row, so
      // that runs cross line ends. The cap keeps the last one inside the buffer: at cell 1995 of
      // 2000, at most 5 remain.
      const int length = std::min(1 + pick(pick(3) == 0 ? 90 : 12), kRows * kColumns - cell);
      const int kind = pick(4);
      const std::uint8_t attr = attribute();
      const std::uint8_t same = static_cast<std::uint8_t>(pick(256));
      for (int i = 0; i < length; ++i, ++cell) {
        const std::uint8_t blanks[] = {0, ' ', 255};
        // Kind 0 mixes the three blank characters, which should look like one run; kind 1 repeats
        // one character, a chance for REP; kinds 2 and 3 take any character, and 3 also changes
        // the attribute from cell to cell.
        buffer[cell * 2] = kind == 0   ? blanks[pick(3)]
                           : kind == 1 ? same
                                       : static_cast<std::uint8_t>(pick(256));
        buffer[cell * 2 + 1] = kind == 3 ? attribute() : attr;
      }
    }
    return buffer;
  }

 private:
  // Gives 0 to below - 1. The distribution includes both ends, so below must be at least 1.
  int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }
  std::uint8_t attribute() {
    const int blink = pick(4) == 0 ? 0x80 : 0;
    const int background = pick(3) == 0 ? 0 : pick(8);
    // Blink is bit 7, the background bits 4-6 and the foreground bits 0-3: blink, background 1 and
    // foreground 14 make 0x9E. Black backgrounds are made commoner by the extra pick.
    return static_cast<std::uint8_t>(blink | background << 4 | pick(16));
  }
  std::mt19937 random_;
};

// Tests of this suite run once for each entry of everySetup: 3 colour modes x 2 x 2 x 3 width
// answers, and 2 with terminal blink, 38 in all.
class EveryTerminal : public ::testing::TestWithParam<Setup> {};

TEST_P(EveryTerminal, EveryPairOfScreensEndsOnTheSecond) {
  const auto screens = allScreens();
  for (std::size_t first = 0; first < screens.size(); ++first) {
    // A fresh terminal for each first screen. Within the inner loop every pair ends back on the
    // first screen, so the next pair starts from it, and the way back is tested as well.
    Drawing drawing(GetParam());
    ASSERT_TRUE(drawing.draw(screens[first])) << screenName(testing::kAllScreens[first]);
    for (std::size_t second = 0; second < screens.size(); ++second) {
      const std::string pair = std::string(screenName(testing::kAllScreens[first])) + " then " +
                               std::string(screenName(testing::kAllScreens[second]));
      ASSERT_TRUE(drawing.draw(screens[second])) << pair;
      ASSERT_TRUE(drawing.draw(screens[first])) << pair << " and back";
    }
  }
}

TEST_P(EveryTerminal, RandomScreensOneAfterAnotherInBothBlinkPhases) {
  RandomScreens random(12345);
  Drawing drawing(GetParam());
  ScreenBuffer buffer = testing::expectedScreen(ScreenId::RandomFill, {});
  for (int step = 0; step < 40; ++step) {
    buffer = random.next(buffer);
    // The first draw changes the picture, the second and third just the blink phase. Ending on
    // visible means the next step changes the cells without changing the phase.
    for (bool visible : {true, false, true}) {
      ASSERT_TRUE(drawing.draw(buffer, visible)) << "step " << step << " visible " << visible;
    }
  }
}

TEST_P(EveryTerminal, RedrawsEverythingAfterInvalidateWhateverWasWrittenBehindItsBack) {
  const auto screens = allScreens();
  RandomScreens random(99);
  Drawing drawing(GetParam());
  ScreenBuffer buffer = screens[0];
  for (int step = 0; step < 15; ++step) {
    ASSERT_TRUE(drawing.draw(buffer)) << "step " << step;
    // Someone else resets the colours, clears the screen in the theme's colours and moves the
    // cursor, as a suspended shell or another program would.
    drawing.send("\x1b[0m\x1b[2J\x1b[7;7Hjunk");
    // Without this the renderer would compare the buffer with its own record, find nothing changed
    // and leave the junk on the screen.
    drawing.renderer().invalidate();
    ASSERT_TRUE(drawing.draw(buffer)) << "the same screen again, step " << step;
    // Steps 0, 3, 6, 9 and 12 go to screens 0, 3, 6, 9 and 2; the others go to a random screen
    // built on the current one.
    buffer = step % 3 == 0 ? screens[static_cast<std::size_t>(step) % screens.size()]
                           : random.next(buffer);
  }
}

TEST_P(EveryTerminal, OnlySgrZeroBehindItsBackNeedsTheColoursForgotten) {
  // The cells stay as they were; only the colours the terminal draws with are reset.
  for (const ScreenBuffer& buffer : allScreens()) {
    Drawing drawing(GetParam());
    ASSERT_TRUE(drawing.draw(buffer));
    ScreenBuffer changed = buffer;
    // Nine cells, from row 1 column 3 to row 25 column 75, with just the character changed. If the
    // renderer still believed its old colours were set, the Q would come out in the terminal's
    // defaults.
    for (int row = 1; row <= kRows; row += 3) changed[cellOffset(row, row * 3)] = 'Q';
    drawing.send("\x1b[0m");
    drawing.renderer().invalidate();
    ASSERT_TRUE(drawing.draw(changed));
  }
}

std::vector<Setup> everySetup() {
  std::vector<Setup> setups;
  for (ColourMode colours : {ColourMode::TrueColour, ColourMode::Ansi256, ColourMode::Ansi16}) {
    for (bool bce : {false, true}) {
      for (bool rep : {false, true}) {
        for (WidthAnswer width : {WidthAnswer::None, WidthAnswer::Narrow, WidthAnswer::Wide,
                                  WidthAnswer::NoneOutsideCjk}) {
          setups.push_back({{colours, bce, rep, false}, width});
        }
      }
    }
  }
  for (bool bce : {false, true}) {
    setups.push_back({{ColourMode::Ansi16, bce, true, true}, WidthAnswer::Narrow});
  }
  return setups;
}
INSTANTIATE_TEST_SUITE_P(Renderer, EveryTerminal, ::testing::ValuesIn(everySetup()), setupName);

// The terminal the byte counts are measured on; changing any of these settings changes what the
// limits below mean.
constexpr Setup kXterm{{ColourMode::Ansi16, true, true, false}, WidthAnswer::Narrow};

// A guard against the bytes growing back: each change of the benchmark's run on an xterm (bce,
// rep, 16 colours, ambiguous-width glyphs narrow) sends no more than ncurses 6.4 sends for it,
// and all of them together at most 0.8 of its total. The ncurses figures are those the terminal
// benchmark measured (make bench: its curses peer in an 80x25 pseudo-terminal,
// TERM=xterm-256color).
TEST(TerminalRenderer, TheBenchmarkRunSendsNoMoreThanNcurses) {
  // The order is part of the measurement, since each figure is the cost of going from the screen
  // before: the main menu is 698 bytes at the start and 631 after the random fill.
  const struct {
    ScreenId screen;
    std::size_t ncurses_bytes;
  } run[] = {{ScreenId::MainMenu, 698},  {ScreenId::ColourBars, 4048}, {ScreenId::Crosshatch, 4208},
             {ScreenId::Dots, 4224},     {ScreenId::RedField, 45},     {ScreenId::GreenField, 45},
             {ScreenId::BlueField, 45},  {ScreenId::WhiteField, 45},   {ScreenId::TextMode, 2852},
             {ScreenId::RandomFill, 83}, {ScreenId::MainMenu, 631}};
  testing::FakePlatform fake;
  Console console{fake.platform()};
  Drawing drawing(kXterm);
  // Has to be read before the first draw, which replaces the last bytes.
  const std::size_t clear_bytes = drawing.lastBytes().size();  // the start counts the clear
  std::size_t total = 0, ncurses_total = 0;
  for (const auto& step : run) {
    enterScreen(console, step.screen, testing::kTestCredits);
    ASSERT_TRUE(drawing.draw(console.screen().buffer())) << screenName(step.screen);
    // total is 0 only on the first step, so the clear is charged once, to the first menu.
    const std::size_t bytes = drawing.lastBytes().size() + (total == 0 ? clear_bytes : 0);
    EXPECT_LE(bytes, step.ncurses_bytes) << screenName(step.screen);
    total += bytes;
    ncurses_total += step.ncurses_bytes;
  }
  // Compares in whole numbers. The ncurses figures add up to 16924, so the run may take at most
  // 13539 bytes.
  EXPECT_LE(total * 10, ncurses_total * 8) << total << " bytes against ncurses' " << ncurses_total;
}

TEST(TerminalRenderer, AllCharactersAndAttributesInBothBlinkPhases) {
  ScreenBuffer buffer{};
  // Both sequences wrap at 256 as they are stored. The attribute climbs by 2 or 3 a cell and is
  // shifted on each wrap, so the 2000 cells reach all 256 attributes as well as all characters,
  // though not every pairing. Cell 300 gets character 44 and attribute 700 - 512 = 188 (0xBC):
  // blinking, colour 12 on 3.
  for (int cell = 0; cell < kRows * kColumns; ++cell) {
    buffer[cell * 2] = static_cast<std::uint8_t>(cell);
    buffer[cell * 2 + 1] = static_cast<std::uint8_t>(cell * 7 / 3);
  }
  for (ColourMode colours : {ColourMode::TrueColour, ColourMode::Ansi256, ColourMode::Ansi16}) {
    for (bool visible : {true, false}) {
      Drawing drawing({{colours, true, true, false}, WidthAnswer::None});
      EXPECT_TRUE(drawing.draw(buffer, visible)) << "blink visible " << visible;
    }
  }
}

TEST(TerminalRenderer, SixteenColoursUseTheAnsiNumbersOfThePcColours) {
  ScreenBuffer buffer = testing::expectedScreen(ScreenId::RandomFill, {});
  const std::uint8_t attributes[] = {0x1E, 0x4F, 0x62, 0x07, 0x38};
  // The first five cells of row 1, which are read back below as columns 1 to 5.
  for (int i = 0; i < 5; ++i) buffer[i * 2] = 'A', buffer[i * 2 + 1] = attributes[i];
  TerminalRenderer renderer(ColourMode::Ansi16);
  EmulatedTerminal terminal;
  terminal.feed(renderer.render(buffer, true));
  // PC blue is ANSI 4, PC yellow (14) is bright ANSI 3, PC red is ANSI 1, PC brown is ANSI 3.
  const struct { int fg, bg; } expected[] = {{11, 4}, {15, 1}, {2, 3}, {7, 0}, {8, 6}};
  // The PC has blue in bit 0 and red in bit 2, ANSI the other way round, and bit 3 is bright in
  // both. Attribute 0x1E is foreground 14 (1110), which becomes 11 (1011), on background 1, which
  // becomes 4.
  for (int i = 0; i < 5; ++i) {
    const VTermScreenCell cell = terminal.cell(1, i + 1);
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg));
    EXPECT_EQ(cell.fg.indexed.idx, expected[i].fg) << i;
    EXPECT_EQ(cell.bg.indexed.idx, expected[i].bg) << i;
  }
}

TEST(TerminalRenderer, TwoHundredFiftySixColoursAreTheNearestOfTheThemeFreeOnes) {
  // Each foreground on each background, as glyphs.
  ScreenBuffer buffer{};
  // The cell number serves as the attribute. Stopping at 128 keeps the blink bit clear while
  // covering 16 foregrounds on 8 backgrounds.
  for (int cell = 0; cell < 128; ++cell) {
    buffer[cell * 2] = 'A';
    buffer[cell * 2 + 1] = static_cast<std::uint8_t>(cell);
  }
  TerminalRenderer renderer(ColourMode::Ansi256);
  EmulatedTerminal terminal;
  terminal.feed(renderer.render(buffer, true));
  const ColourNumbers nearest = nearestOf256();
  std::set<int> used;
  for (int cell = 0; cell < 128; ++cell) {
    // The 128 cells spill into a second row: cell 93 is row 2, column 14, and holds attribute
    // 0x5D, foreground 13 on background 5.
    const VTermScreenCell shown = terminal.cell(1 + cell / kColumns, 1 + cell % kColumns);
    const int foreground = cell & 0x0F, background = cell >> 4;
    if (foreground == background) continue;  // drawn as a blank: its foreground never shows
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&shown.fg) && VTERM_COLOR_IS_INDEXED(&shown.bg)) << cell;
    EXPECT_EQ(shown.fg.indexed.idx, nearest.foreground[foreground]) << "foreground " << foreground;
    EXPECT_EQ(shown.bg.indexed.idx, nearest.background[background]) << "background " << background;
    EXPECT_GE(shown.fg.indexed.idx, 16) << "colours 0-15 follow the theme";
    used.insert(shown.fg.indexed.idx);
  }
  // The set holds distinct numbers, so 16 means no two PC colours share one. The skipped cells
  // cost nothing here, as each dark foreground still shows on seven other backgrounds.
  EXPECT_EQ(used.size(), 16u) << "the sixteen PC colours stay sixteen colours";
}

TEST(TerminalRenderer, SendsOnlyWhatChanged) {
  TerminalRenderer renderer(ColourMode::TrueColour);
  ScreenBuffer buffer = testing::expectedScreen(ScreenId::RandomFill, {});
  EXPECT_FALSE(renderer.render(buffer, true).empty());
  // The renderer counts a frame as shown as soon as render returns, so its bytes must all reach
  // the terminal. Each expectation below also depends on the cursor and colours left by the one
  // before.
  EXPECT_EQ(renderer.render(buffer, true), "") << "an unchanged frame sends nothing";
  EXPECT_EQ(renderer.render(buffer, false), "") << "nothing blinks, so the phase changes nothing";
  buffer[cellOffset(5, 10)] = 'X';
  EXPECT_EQ(renderer.render(buffer, true), "\x1b[5;10H\x1b[38;2;170;170;170mX")
      << "the blanks set only the background";
  buffer[cellOffset(5, 9)] = 'U';
  EXPECT_EQ(renderer.render(buffer, true), "\x1b[5;9HU") << "no colour change where it holds";
  buffer[cellOffset(5, 11)] = 'Y';
  buffer[cellOffset(5, 12)] = 'Z';
  buffer[cellOffset(5, 14)] = 'W';
  buffer[cellOffset(5, 30)] = 'V';
  // After Z in column 12 the cursor is in 13, where one blank is shorter than a move. After W it
  // is in 15, and 15 columns on is 30, where V goes.
  EXPECT_EQ(renderer.render(buffer, true), "\x1b[5;11HYZ W\x1b[15CV")
      << "a blank between is written over, a longer gap moved past";
  buffer[cellOffset(5, 11)] = 197;
  buffer[cellOffset(5, 12)] = '-';
  EXPECT_EQ(renderer.render(buffer, true), "\x1b[5;11H\u253c\x1b[12G-")
      << "until the terminal answers, the cell after an ambiguous-width glyph is placed by column";
  buffer[cellOffset(5, 12)] = 0;
  buffer[cellOffset(5, 12) + 1] = 0x17;  // a blank's foreground never shows
  EXPECT_EQ(renderer.render(buffer, true), "\x1b[5;12H\x1b[48;2;0;0;170m ")
      << "a blank sets only its background";
}

TEST(TerminalRenderer, LineDrawingRunsOnWithoutMovesAfterANarrowAnswerOrOutsideCjk) {
  testing::FakePlatform fake;
  Console console{fake.platform()};
  enterScreen(console, ScreenId::Crosshatch, testing::kTestCredits);
  const ScreenBuffer& crosshatch = console.screen().buffer();
  for (WidthAnswer answer :
       {WidthAnswer::None, WidthAnswer::Narrow, WidthAnswer::Wide, WidthAnswer::NoneOutsideCjk}) {
    Drawing drawing({{ColourMode::Ansi16, true, true, false}, answer});
    ASSERT_TRUE(drawing.draw(crosshatch));
    const int column_moves = countCsi(drawing.lastBytes(), 'G');
    if (answer == WidthAnswer::Narrow || answer == WidthAnswer::NoneOutsideCjk) {
      EXPECT_EQ(column_moves, 0) << drawing.lastBytes().size() << " bytes";
      EXPECT_LT(drawing.lastBytes().size(), 2u * kRows * kColumns + 100);
    } else {
      EXPECT_GE(column_moves, kRows * kColumns / 2 - kRows) << "one after every box-drawing glyph";
    }
  }
}

// A frame drawn in pieces of a few hundred bytes, as over a slow link, ends on the picture; and
// where the screen changes before the old frame's rest went out, the new screen is drawn against
// what the pieces left, with nothing of the old frame's rest.
const Setup kPieceSetups[] = {
    kXterm, {{ColourMode::Ansi256, false, false, false}, WidthAnswer::NoneOutsideCjk}};

TEST(TerminalRenderer, AFrameInPiecesEndsOnTheLatestScreen) {
  const std::array<ScreenBuffer, 10> screens = allScreens();
  constexpr std::size_t kPiece = 300;
  constexpr std::size_t kLongestCell = 64;  // a move, both colours and a glyph, with room
  int partial_frames = 0;
  for (const auto& setup : kPieceSetups) {
    for (std::size_t first = 0; first < screens.size(); ++first) {
      const ScreenBuffer& old_screen = screens[first];
      const ScreenBuffer& new_screen = screens[(first + 2) % screens.size()];
      Drawing drawing(setup);
      drawing.send(drawing.renderer().render(old_screen, true, kPiece));
      EXPECT_LE(drawing.lastBytes().size(), kPiece + kLongestCell) << first;
      const bool was_partial = drawing.renderer().partial();
      partial_frames += was_partial ? 1 : 0;
      int pieces = 1;
      for (; drawing.renderer().partial(); ++pieces) {
        ASSERT_LT(pieces, 200) << "no progress";
        drawing.send(drawing.renderer().render(new_screen, true, kPiece));
        EXPECT_LE(drawing.lastBytes().size(), kPiece + kLongestCell) << first;
      }
      const ScreenBuffer& last = was_partial ? new_screen : old_screen;
      EXPECT_TRUE(drawing.draw(last)) << first << " after " << pieces << " pieces";
      EXPECT_TRUE(drawing.lastBytes().empty()) << "the pieces drew it all";
    }
  }
  EXPECT_GT(partial_frames, 10) << "the first screens of most pairs need more than a piece";
}

TEST(TerminalRenderer, WidthProbeReadsTheColumnTheTerminalReports) {
  for (Widths widths : {Widths::Narrow, Widths::Wide}) {
    EmulatedTerminal terminal(widths);
    terminal.feed(TerminalRenderer::widthProbe());
    const std::string report = terminal.answers();
    ASSERT_EQ(report.substr(0, 4), "\x1b[1;") << "a cursor position report from row 1";
    ASSERT_EQ(report.back(), 'R');
    // Skips the four characters checked above, and stoi stops at the R. The checks are assertions
    // because an empty report would make substr throw here.
    const int column = std::stoi(report.substr(4));
    EXPECT_EQ(column, terminal.cursorColumn());
    // The message leaves out the ESC, which would otherwise reach the terminal of whoever runs the
    // test.
    EXPECT_EQ(TerminalRenderer::drawnWide(column), widths == Widths::Wide) << report.substr(1);
  }
  EXPECT_TRUE(TerminalRenderer::drawnWide(0)) << "an answer that makes no sense is taken as wide";
}

TEST(TerminalRenderer, ClearScreenPaintsTheWholeTerminalBlackAndKnowsIt) {
  for (bool bce : {false, true}) {
    for (bool rep : {false, true}) {
      const RendererSettings settings{ColourMode::TrueColour, bce, rep, false};
      // Larger than the PC screen both ways, so that there is a border below it and to its right.
      constexpr int kTallRows = 31, kWideColumns = 97;
      TerminalRenderer renderer(settings);
      EmulatedTerminal terminal(Widths::Narrow, kTallRows, kWideColumns);
      const std::string clear = renderer.clearScreen(kTallRows, kWideColumns);
      EXPECT_TRUE(usesOnlyWhatTheTerminalHas(clear, settings));
      terminal.feed(clear);
      ScreenBuffer black{};  // character 0 on black everywhere
      // The cleared cells already look like character 0 on black, so a first frame that is all
      // black costs nothing.
      EXPECT_EQ(renderer.render(black, true), "") << "the renderer knows the screen is black";
      // A red field, then the menu: the border stays black all the while.
      for (ScreenId screen : {ScreenId::RedField, ScreenId::MainMenu, ScreenId::WhiteField}) {
        // The console is new for each screen, but the renderer and the terminal carry on, so the
        // changes from red to the menu and from the menu to white are what is tested.
        testing::FakePlatform fake;
        Console console{fake.platform()};
        enterScreen(console, screen, testing::kTestCredits);
        const std::string bytes = renderer.render(console.screen().buffer(), true);
        EXPECT_TRUE(usesOnlyWhatTheTerminalHas(bytes, settings));
        terminal.feed(bytes);
        EXPECT_TRUE(showsScreen(terminal, ColourMode::TrueColour, console.screen().buffer(), true));
        for (int row = 1; row <= kTallRows; ++row) {
          // Beside the picture the border starts in column 81; from row 26 down it is the whole
          // row. An erase to the end of a line or of the display reaches it, so a field erased
          // carelessly would show here.
          for (int column = row <= kRows ? kColumns + 1 : 1; column <= kWideColumns; ++column) {
            const VTermScreenCell cell = terminal.cell(row, column);
            // Compares real RGB values, so a border left in the terminal's default background
            // fails, though it too is blank.
            ASSERT_TRUE(terminal.rgb(cell.bg) == kPcPalette[0] &&
                        (cell.chars[0] == 0 || cell.chars[0] == ' '))
                << screenName(screen) << " bce " << bce << ": border row " << row << " column "
                << column;
          }
        }
      }
    }
  }
}

TEST(TerminalRenderer, FieldsAfterAClearCostAnEraseInTheirColour) {
  Drawing drawing(kXterm);
  for (ScreenId field : {ScreenId::RedField, ScreenId::GreenField, ScreenId::BlueField}) {
    ASSERT_TRUE(drawing.draw(testing::expectedScreen(field, {})));
    // A single erase of the display paints the field in the current background. Writing it as
    // blanks would pass the picture check but not these limits.
    EXPECT_EQ(countCsi(drawing.lastBytes(), 'J'), 1) << drawing.lastBytes().size() << " bytes";
    EXPECT_LT(drawing.lastBytes().size(), 16u);
  }
}

// Blink phases: only the cells whose look changes.
ScreenBuffer blinkingScreen() {
  ScreenBuffer buffer = testing::expectedScreen(ScreenId::RandomFill, {});
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const int offset = cellOffset(row, column);
      // Blinking blanks of every kind and glyphs in their own background colour everywhere.
      const std::uint8_t blanks[] = {0, ' ', 255, 'x'};
      // The sum of row and column mod 4 picks the character, so the kinds alternate along rows and
      // down columns. The x has 0xA2, colour 2 on 2, and cannot be seen; the blanks have 0x9E,
      // whose foreground has nothing to show.
      buffer[offset] = blanks[(row + column) % 4];
      buffer[offset + 1] = blanks[(row + column) % 4] == 'x' ? 0xA2 : 0x9E;
    }
  }
  return buffer;
}

TEST(TerminalRenderer, BlinkingBlanksSendNothingOnAPhaseChange) {
  const ScreenBuffer buffer = blinkingScreen();
  // The blink bit is set in all cells, yet none changes its look, so the answer has to come from
  // the looks and not from the bit.
  EXPECT_FALSE(TerminalRenderer::blinkChangesLook(buffer));
  Drawing drawing(kXterm);
  ASSERT_TRUE(drawing.draw(buffer, true));
  for (bool visible : {false, true, false}) {
    ASSERT_TRUE(drawing.draw(buffer, visible));
    EXPECT_EQ(drawing.lastBytes(), "") << "visible " << visible;
  }
}

TEST(TerminalRenderer, APhaseChangeSendsOnlyTheCellsWhoseLookChanges) {
  ScreenBuffer buffer = blinkingScreen();
  // A few blinking glyphs that show, apart from each other, among still text.
  const struct { int row, column; } blinking[] = {{1, 1}, {3, 40}, {3, 60}, {25, 80}, {12, 7}};
  for (const auto& cell : blinking) {
    buffer[cellOffset(cell.row, cell.column)] = 'B';
    buffer[cellOffset(cell.row, cell.column) + 1] = 0x9E;
  }
  // In the same colours as the blinking glyphs but without the blink bit, so a phase change must
  // leave it alone.
  buffer[cellOffset(20, 30)] = 'S';
  buffer[cellOffset(20, 30) + 1] = 0x1E;
  EXPECT_TRUE(TerminalRenderer::blinkChangesLook(buffer));
  Drawing drawing(kXterm);
  ASSERT_TRUE(drawing.draw(buffer, true));
  for (bool visible : {false, true}) {
    ASSERT_TRUE(drawing.draw(buffer, visible));
    // Which cells the phase's bytes touch: fed to a terminal full of a mark.
    EmulatedTerminal marked;
    // Moves and colour changes leave an M in place, while a written or erased cell loses it.
    // Whatever is no longer M afterwards is what the phase touched, even where it wrote a blank
    // over a glyph going dark.
    std::string marks = "\x1b[45m";
    for (int row = 1; row <= kRows; ++row) {
      marks += "\x1b[" + std::to_string(row) + "H" + std::string(kColumns, 'M');
    }
    marked.feed(marks);
    marked.feed(drawing.lastBytes());
    int touched = 0;
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        if (marked.cell(row, column).chars[0] == 'M') continue;
        ++touched;
        EXPECT_EQ(buffer[cellOffset(row, column)], 'B') << "row " << row << " column " << column;
      }
    }
    // The check inside the loop shows that nothing else was touched; this one shows that none of
    // the five was missed.
    EXPECT_EQ(touched, 5) << "visible " << visible;
  }
}

TEST(TerminalRenderer, TerminalBlinkSendsNothingPerPhase) {
  ScreenBuffer buffer = testing::expectedScreen(ScreenId::TextMode, {});
  // Every third cell from the first blinks, so column 1 of row 1 does and column 2 does not, as is
  // checked below.
  for (int cell = 0; cell < kRows * kColumns; cell += 3) buffer[cell * 2 + 1] = 0x9E;
  Drawing drawing({{ColourMode::Ansi16, true, true, true}, WidthAnswer::Narrow});
  ASSERT_TRUE(drawing.draw(buffer, true));
  EXPECT_EQ(drawing.terminal().cell(1, 1).attrs.blink, 1u);
  EXPECT_EQ(drawing.terminal().cell(1, 2).attrs.blink, 0u);
  // The terminal does the blinking from the attribute it was sent, so the phase passed to render
  // has to make no difference.
  for (bool visible : {false, true}) {
    ASSERT_TRUE(drawing.draw(buffer, visible));
    EXPECT_EQ(drawing.lastBytes(), "");
  }
}

}  // namespace
}  // namespace chroma80
