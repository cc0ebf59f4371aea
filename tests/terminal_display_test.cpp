// How the screens reach a terminal through the real binary: the colours each kind of terminal
// gets, the black border of a larger terminal, a terminal too small, the glyph-width probe and the
// start-up, read back through libvterm.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/credits.h"
#include "console/palette.h"
#include "golden_screens.h"
#include "pty_session.h"
#include "run_binary.h"

namespace chroma80 {
namespace {

using testing::ColourIndices;
using testing::PtyOptions;
using testing::PtySession;

// The PC colours in the 16 ANSI colours (PC blue is 1, ANSI blue 4; the bright half adds 8).
constexpr ColourIndices kAnsi16{0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
// The nearest of xterm's fixed colours 16-255 (the cube's levels 0, 95, 135, 175, 215, 255 and
// the greys 8, 18 ... 238): PC light grey AAAAAA is the grey 168 (248), dark grey 555555 the grey
// 88 (240), brown AA5500 the cube's (175, 95, 0) (130).
constexpr ColourIndices kXterm256{16,  19, 34, 37, 124, 127, 130, 248,
                                  240, 63, 83, 87, 203, 207, 227, 231};

PtyOptions withTerm(const char* term, std::vector<std::string> arguments = {}) {
  PtyOptions options;
  options.environment = {{"TERM", term}};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  return options;
}

std::function<bool()> showing(const PtySession& session, ScreenId screen,
                              const ColourIndices& indices) {
  return [&session, screen, &indices] {
    return static_cast<bool>(
        testing::showsScreen(session, testing::expectedScreen(screen, kCreditLines), indices));
  };
}

struct StillScreen {
  ScreenId screen;
  const char* key;  // from the menu; none for the menu itself
};
constexpr StillScreen kStillScreens[] = {
    {ScreenId::MainMenu, ""},   {ScreenId::ColourBars, "c"}, {ScreenId::Crosshatch, "x"},
    {ScreenId::Dots, "d"},      {ScreenId::RedField, "r"},   {ScreenId::GreenField, "g"},
    {ScreenId::BlueField, "b"}, {ScreenId::WhiteField, "w"}, {ScreenId::TextMode, "t"},
};

struct ColourCase {
  const char* name;
  PtyOptions options;
  const ColourIndices* indices;
};

class ColourModes : public ::testing::TestWithParam<ColourCase> {};

// Every screen, cell for cell, with the colour indices of the mode the terminal gets.
TEST_P(ColourModes, DrawEveryScreenWithTheModesColourIndices) {
  const ColourIndices& indices = *GetParam().indices;
  PtySession session(GetParam().options);
  for (const StillScreen& still : kStillScreens) {
    if (*still.key != '\0') session.type(still.key);
    EXPECT_TRUE(session.waitUntil(showing(session, still.screen, indices), 5000))
        << screenName(still.screen) << ": "
        << testing::showsScreen(session, testing::expectedScreen(still.screen, kCreditLines),
                                indices)
               .message();
    if (still.screen == ScreenId::MainMenu) continue;
    session.type("\x1b");
    ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu, indices), 5000));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ColourModes,
    ::testing::Values(ColourCase{"Xterm256", withTerm("xterm-256color"), &kXterm256},
                      ColourCase{"Tmux256NoBce", withTerm("tmux-256color"), &kXterm256},
                      ColourCase{"Xterm8Colours", withTerm("xterm"), &kAnsi16},
                      ColourCase{"LinuxConsole", withTerm("linux"), &kAnsi16},
                      ColourCase{"Asked16On256", withTerm("xterm-256color", {"--colours=16"}),
                                 &kAnsi16},
                      ColourCase{"Asked256On8", withTerm("xterm", {"--colours=256"}), &kXterm256}),
    [](const auto& test) { return std::string(test.param.name); });

// Whether the emulator shows every cell of the screen in the PC palette's exact colours.
::testing::AssertionResult inExactColours(const PtySession& session) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const VTermColor background = session.cell(row, column).bg;
      if (!VTERM_COLOR_IS_RGB(&background)) {
        return ::testing::AssertionFailure()
               << "row " << row << " column " << column << " has an indexed colour";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

struct TrueColourCase {
  const char* name;
  PtyOptions options;
};

class TrueColour : public ::testing::TestWithParam<TrueColourCase> {};

TEST_P(TrueColour, WhereTheTerminalTakesIt) {
  PtySession session(GetParam().options);
  ASSERT_TRUE(session.waitForText("PRESS A KEY"));
  session.type("c");
  ASSERT_TRUE(session.waitUntil([&] {
    const VTermColor red = session.cell(1, 1).bg;
    return VTERM_COLOR_IS_RGB(&red) && red.rgb.red == kPcPalette[4].r &&
           red.rgb.green == kPcPalette[4].g && red.rgb.blue == kPcPalette[4].b;
  })) << "the colour bars start in PC red";
  EXPECT_TRUE(inExactColours(session));
}

PtyOptions answeringStatusStrings() {
  PtyOptions options = withTerm("xterm");
  options.answer_status_strings = true;  // libvterm keeps 24-bit colour and says so
  return options;
}

PtyOptions withColorterm() {
  PtyOptions options = withTerm("xterm-256color");
  options.environment.push_back({"COLORTERM", "truecolor"});
  return options;
}

INSTANTIATE_TEST_SUITE_P(
    Clues, TrueColour,
    ::testing::Values(TrueColourCase{"Colorterm", withColorterm()},
                      TrueColourCase{"TermDirect", withTerm("xterm-direct")},
                      TrueColourCase{"TheTerminalsAnswer", answeringStatusStrings()},
                      TrueColourCase{"Asked", withTerm("xterm", {"--colours=24bit"})}),
    [](const auto& test) { return std::string(test.param.name); });

// Outside the 80x25 screen every cell is a black blank, whatever the screen's own erases did.
::testing::AssertionResult blackOutside(const PtySession& session, int black_index) {
  for (int row = 1; row <= session.rows(); ++row) {
    for (int column = 1; column <= session.columns(); ++column) {
      if (row <= kRows && column <= kColumns) continue;
      const VTermScreenCell cell = session.cell(row, column);
      const int background = testing::shownColours(cell).background;
      if ((cell.chars[0] != 0 && cell.chars[0] != U' ') || background != black_index) {
        return ::testing::AssertionFailure()
               << "row " << row << " column " << column << ": U+" << std::hex << cell.chars[0]
               << std::dec << " on colour " << background;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(TerminalDisplay, ALargerTerminalIsBlackOutsideTheScreen) {
  for (const char* term : {"xterm-256color", "tmux-256color"}) {  // with bce and without
    PtyOptions options = withTerm(term);
    options.columns = 100;
    options.rows = 30;
    PtySession session(options);
    for (const StillScreen& still :
         {kStillScreens[0], kStillScreens[4], kStillScreens[7], kStillScreens[2]}) {
      session.type(still.key);
      ASSERT_TRUE(session.waitUntil(showing(session, still.screen, kXterm256)))
          << term << " " << screenName(still.screen);
      EXPECT_TRUE(blackOutside(session, kXterm256[0])) << term << " " << screenName(still.screen);
    }
    session.resize(120, 40);  // grown while running
    ASSERT_TRUE(session.waitUntil([&] { return static_cast<bool>(blackOutside(session, 16)); }))
        << term << " after a resize: " << blackOutside(session, 16).message();
    EXPECT_TRUE(showing(session, ScreenId::Crosshatch, kXterm256)()) << term;
  }
}

TEST(TerminalDisplay, ATooSmallTerminalIsToldWhatIsUpHowToEndAndWhatNeedsNoSize) {
  PtyOptions options = withTerm("xterm-256color");
  options.rows = 24;  // the common default
  PtySession session(options);
  ASSERT_TRUE(session.waitForText("chroma80 needs 80x25; this terminal is 80x24"))
      << session.screenText();
  EXPECT_TRUE(session.waitForText("now: Main menu"));
  EXPECT_TRUE(session.waitForText("press Esc to end"));
  EXPECT_TRUE(session.waitForText("chroma80 --window needs no terminal size"));
  // Keys still act: the notice follows them, and says what Esc does where the user is.
  session.type("c");
  EXPECT_TRUE(session.waitForText("now: Colour bars")) << session.screenText();
  EXPECT_TRUE(session.waitForText("press Esc for the menu")) << session.screenText();
  EXPECT_EQ(session.screenText().find("PRESS A KEY"), std::string::npos) << "drawn cut off";
  session.type("\x1b");
  EXPECT_TRUE(session.waitForText("now: Main menu")) << session.screenText();
  EXPECT_TRUE(session.waitForText("press Esc to end")) << session.screenText();
  session.resize(80, 25);  // the user enlarges it
  EXPECT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu, kXterm256)));
  session.type("\x1b");
  const std::optional<int> status = session.waitForEnd();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST(TerminalDisplay, ATerminalThatGrowsOnRequestGetsItsOldSizeBackAtTheEnd) {
  PtyOptions options = withTerm("xterm-256color");
  options.rows = 24;
  options.honour_size_requests = true;  // as xterm does
  PtySession session(options);
  EXPECT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu, kXterm256)))
      << session.screenText();
  EXPECT_EQ(session.rows(), 25);
  session.type("\x1b");
  ASSERT_TRUE(session.waitForEnd());
  EXPECT_EQ(session.rows(), 24) << "the old size asked back";
  const std::string& output = session.output();
  EXPECT_EQ(output.find("\x1b[8;25;80t"), output.rfind("\x1b[8;25;80t")) << "asked once";
}

struct IncapableTerminal {
  const char* name;
  const char* term;
  const char* why;  // in the one line it says
};

class IncapableTerminals : public ::testing::TestWithParam<IncapableTerminal> {};

// A terminal that cannot show the screen is told so in one line, pointed at --window, and left
// untouched: not a byte is written to it.
TEST_P(IncapableTerminals, AreToldWhyAndLeftUntouched) {
  const std::string dir = testing::makeTempDir();
  PtyOptions options = withTerm(GetParam().term);
  options.stderr_path = dir + "/err";
  PtySession session(options);
  const std::optional<int> status = session.waitForEnd();
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << *status;
  EXPECT_EQ(session.output(), "");
  const std::string err = testing::readFile(dir + "/err");
  EXPECT_NE(err.find(GetParam().why), std::string::npos) << err;
  EXPECT_NE(err.find("chroma80 --window"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Terms, IncapableTerminals,
    ::testing::Values(
        IncapableTerminal{"Dumb", "dumb", "(TERM=dumb) cannot place the cursor"},
        IncapableTerminal{"Empty", "", "(TERM is not set) cannot place the cursor"},
        IncapableTerminal{"Vt100", "vt100", "(TERM=vt100) shows no colours (no setaf"},
        IncapableTerminal{"Vt220", "vt220", "(TERM=vt220) shows no colours (no setaf"}),
    [](const auto& test) { return std::string(test.param.name); });

// Told the colours, a terminal without them in terminfo is tried.
TEST(TerminalDisplay, AColourlessEntryIsTriedWhenTheColoursAreGiven) {
  PtySession session(withTerm("vt100", {"--colours=16"}));
  EXPECT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu, kAnsi16)))
      << session.screenText();
}

// The terminal's title names the screen shown.
TEST(TerminalDisplay, TheTitleNamesTheScreen) {
  PtySession session(withTerm("xterm-256color"));
  ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu, kXterm256)));
  EXPECT_EQ(session.title(), "chroma80 - Main menu");
  session.type("c");
  EXPECT_TRUE(session.waitUntil([&] { return session.title() == "chroma80 - Colour bars"; }))
      << session.title();
  const std::string& output = session.output();
  EXPECT_LT(output.find("\x1b[22;0t"), output.find("\x1b]2;")) << "the user's title kept first";
  session.type("\x1b\x1b");
  ASSERT_TRUE(session.waitForEnd());
  EXPECT_NE(session.output().find("\x1b[23;0t"), std::string::npos) << "and given back";
}

// The linux console has no title.
TEST(TerminalDisplay, ATerminalWithoutTitlesGetsNone) {
  PtySession session(withTerm("linux"));
  ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu, kAnsi16)));
  EXPECT_EQ(session.output().find("\x1b]2;"), std::string::npos);
  EXPECT_EQ(session.output().find("\x1b[22;"), std::string::npos);
}

// The probe's answer tells the renderer whether a box-drawing glyph takes one column; where no
// answer comes the picture is the same, placed cell by cell.
// Where the terminal does not answer the width probe, only glyphs whose width is in doubt cost a
// cursor move after them: all ambiguous-width ones in a CJK locale, none of the crosshatch's line
// drawing elsewhere.
TEST(TerminalDisplay, TheGlyphWidthAnswerSavesTheCursorMovesAndNoAnswerStillDrawsRight) {
  const struct {
    const char* locale;
    bool answered;
  } runs[] = {{"C.UTF-8", true}, {"ja_JP.UTF-8", false}, {"C.UTF-8", false}};
  std::vector<std::size_t> crosshatch_bytes;
  for (const auto& run : runs) {
    PtyOptions options = withTerm("xterm-256color");
    options.environment.emplace_back("LC_ALL", run.locale);
    options.answer_queries = run.answered;
    PtySession session(options);
    ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu, kXterm256)));
    const std::size_t before = session.output().size();
    session.type("x");
    EXPECT_TRUE(session.waitUntil(showing(session, ScreenId::Crosshatch, kXterm256)))
        << run.locale << " answered " << run.answered;
    session.pump(200);
    crosshatch_bytes.push_back(session.output().size() - before);
  }
  EXPECT_LT(crosshatch_bytes[0], crosshatch_bytes[1] * 3 / 4)
      << "narrow glyphs known: " << crosshatch_bytes[0] << " bytes, not known in a CJK locale "
      << crosshatch_bytes[1];
  EXPECT_LT(crosshatch_bytes[2], crosshatch_bytes[0] * 11 / 10)
      << "not known outside CJK: " << crosshatch_bytes[2] << " bytes, known "
      << crosshatch_bytes[0];
}

// The program's writes to its terminal, as strace saw them (one line each).
std::vector<std::string> terminalWrites(const std::string& trace_path) {
  std::ifstream trace(trace_path);
  std::vector<std::string> writes;
  for (std::string line; std::getline(trace, line);) {
    if (line.rfind("write(1, ", 0) == 0) writes.push_back(line);
  }
  return writes;
}

// Changes that come faster than the display's refresh share frames: a window dragged larger sends
// a stream of resizes, each of which would cost a whole redraw. Each frame is one write; how far
// apart they go is the benchmark's to measure.
TEST(TerminalDisplay, ResizesFasterThanTheFrameIntervalShareFrames) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  const std::string dir = testing::makeTempDir();
  PtyOptions options = withTerm("xterm-256color");
  options.wrapper = {"strace", "-e", "trace=write", "-o", dir + "/trace"};
  PtySession session(options);
  ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu, kXterm256)));
  const std::size_t frames_before = terminalWrites(dir + "/trace").size();
  constexpr int kResizes = 40;
  for (int i = 1; i <= kResizes; ++i) session.resize(kColumns + i % 2, kRows + i % 2);
  ASSERT_TRUE(session.waitUntil([&] { return static_cast<bool>(blackOutside(session, 16)); }));
  ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu, kXterm256)));
  session.type("\x1b");
  ASSERT_TRUE(session.waitForEnd());
  const std::size_t frames =
      terminalWrites(dir + "/trace").size() - frames_before - 1;  // the end's
  EXPECT_GE(frames, 1u);
  EXPECT_LT(frames * 2, static_cast<std::size_t>(kResizes))
      << frames << " frames for " << kResizes << " resizes";
  std::filesystem::remove_all(dir);
}

TEST(TerminalDisplay, TheStartClearsOnceAndTheFirstFrameIsOneWrite) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  const std::string dir = testing::makeTempDir();
  PtyOptions options = withTerm("xterm-256color");
  options.wrapper = {"strace", "-e", "trace=write", "-s", "100000", "-o", dir + "/trace"};
  PtySession session(options);
  ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu, kXterm256)));
  session.pump(300);
  const std::vector<std::string> writes = terminalWrites(dir + "/trace");
  // The modes, the questions, then the clear and the whole menu together.
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_NE(writes[2].find("2J"), std::string::npos) << writes[2];
  EXPECT_NE(writes[2].find("PRESS A KEY"), std::string::npos) << writes[2];
  const std::string& output = session.output();
  EXPECT_EQ(output.find("\x1b[2J"), output.rfind("\x1b[2J")) << "cleared more than once";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace chroma80
