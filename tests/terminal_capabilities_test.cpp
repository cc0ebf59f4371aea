// What the terminal front-end concludes from the environment, terminfo and the terminal's answers.
#include "platform/terminal/terminal_capabilities.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace chroma80 {
namespace {

// The rows fix which clue wins. A COLORTERM of truecolor or 24bit outranks a terminfo entry with
// only 8 colours, while another value such as "yes" is passed over and the entry decides. A name
// ending in -direct is enough even with no terminfo facts, and with no clue at all the answer is
// the 16 colours.
TEST(TerminalCapabilities, ColourModeFromTheClues) {
  const TerminfoFacts none{};
  const TerminfoFacts eight{8, false, true, false};
  const TerminfoFacts two_five_six{256, false, true, true};
  const TerminfoFacts direct{16777216, true, true, true};
  const struct {
    const char* name;
    // Null stands for an unset COLORTERM; a missing TERM is given as an empty string instead.
    const char* colorterm;
    const char* term;
    TerminfoFacts terminfo;
    ColourMode mode;
  } cases[] = {
      {"COLORTERM truecolor", "truecolor", "xterm", eight, ColourMode::TrueColour},
      {"COLORTERM 24bit", "24bit", "xterm", eight, ColourMode::TrueColour},
      {"COLORTERM of another kind", "yes", "xterm", eight, ColourMode::Ansi16},
      {"terminfo RGB or Tc", nullptr, "xterm-kitty", direct, ColourMode::TrueColour},
      {"TERM ending in -direct", nullptr, "foot-direct", none, ColourMode::TrueColour},
      {"256 colours in terminfo", nullptr, "xterm-256color", two_five_six, ColourMode::Ansi256},
      {"a lost COLORTERM over SSH", nullptr, "tmux-256color", two_five_six, ColourMode::Ansi256},
      {"8 colours", nullptr, "xterm", eight, ColourMode::Ansi16},
      {"no terminfo entry", nullptr, "no-such-terminal", none, ColourMode::Ansi16},
      {"no TERM", nullptr, "", none, ColourMode::Ansi16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(guessColourMode({c.colorterm, c.term, c.terminfo}), c.mode) << c.name;
  }
}

// Reads the terminfo database of the machine running the test, so the named entries must be
// installed there.
TEST(TerminalCapabilities, TerminfoOfRealEntries) {
  const TerminfoFacts xterm = readTerminfo("xterm-256color", STDERR_FILENO);
  EXPECT_EQ(xterm.colours, 256);
  EXPECT_TRUE(xterm.erase_uses_background);
  EXPECT_TRUE(xterm.has_repeat);
  EXPECT_FALSE(xterm.direct_colour);
  const TerminfoFacts tmux = readTerminfo("tmux-256color", STDERR_FILENO);
  EXPECT_EQ(tmux.colours, 256);
  EXPECT_FALSE(tmux.erase_uses_background) << "tmux-256color has no bce";
  EXPECT_TRUE(readTerminfo("xterm-direct", STDERR_FILENO).direct_colour) << "RGB";
  EXPECT_EQ(readTerminfo("linux", STDERR_FILENO).colours, 8);
  // An unknown name is no error: it gives 0 colours, which the table above turns into Ansi16.
  const TerminfoFacts unknown = readTerminfo("no-such-terminal", STDERR_FILENO);
  EXPECT_EQ(unknown.colours, 0);
  EXPECT_FALSE(unknown.erase_uses_background);
}

// The background asked about is 1, 2, 3. The answer ending in 1;2;30m matches it up to the digit
// 3, so the comparison has to run through to the closing m to turn it down.
TEST(TerminalCapabilities, TheStatusStringAnswerTellsA24BitColourFromAPaletteOne) {
  const struct {
    const char* answer;
    bool true_colour;
  } cases[] = {
      {"1$r0;48;2;1;2;3m", true},    // xterm
      {"1$r48:2::1:2:3m", true},     // an empty colour space id
      {"1$r48:2:1:2:3m", true},      // libvterm
      {"1$r0;48:2:0:1:2:3m", true},  // a colour space id
      {"1$r0;48;5;16m", false},      // mapped to the palette
      {"1$r0;48;2;1;2;30m", false},  // not the colour set
      {"1$r0;38;2;1;2;3m", false},   // a foreground
      {"0$r", false},                // not understood
      {"1$r0;48;2;1;2;3", false},    // no final m
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(answersTrueColour(c.answer), c.true_colour) << c.answer;
}

// A value out of range is not clamped: 10000 is kept, but 10001 and -1 give the default of 50. The
// whole string must be a number, so 12x gives 50 too, while 0 is a valid delay of its own.
TEST(TerminalCapabilities, EscapeDelayAsNcursesReadsIt) {
  const struct {
    const char* value;
    KeyDecoder::Millis delay;
  } cases[] = {{nullptr, 50}, {"0", 0}, {"25", 25},  {"10000", 10000}, {"10001", 50},
               {"-1", 50},    {"", 50}, {"abc", 50}, {"12x", 50}};
  for (const auto& c : cases) {
    EXPECT_EQ(escapeDelayOf(c.value), c.delay) << (c.value ? c.value : "(unset)");
  }
}

// LC_ALL goes before LC_CTYPE, and that before LANG; an empty value counts as unset, so the search
// moves on. The language code must match whole: jam_JM begins with ja but is not Japanese.
TEST(TerminalCapabilities, TheLocaleSaysWhereLineDrawingMayBeWide) {
  const struct {
    LocaleClues clues;
    bool cjk;
  } cases[] = {
      {{nullptr, nullptr, nullptr}, false},
      {{nullptr, nullptr, "C.UTF-8"}, false},
      {{nullptr, nullptr, "en_GB.UTF-8"}, false},
      {{nullptr, nullptr, "ja_JP.UTF-8"}, true},
      {{nullptr, nullptr, "ko_KR.UTF-8"}, true},
      {{nullptr, nullptr, "zh_TW.UTF-8@radical"}, true},
      {{nullptr, nullptr, "zh"}, true},
      {{nullptr, "ja_JP.UTF-8", "en_US.UTF-8"}, true},
      {{"en_US.UTF-8", "ja_JP.UTF-8", nullptr}, false},
      {{"", "", "ko_KR.UTF-8"}, true},
      {{nullptr, nullptr, "jam_JM.UTF-8"}, false},
  };
  for (const auto& c : cases) {
    // Keeps an unset variable apart from an empty one in the failure message, since the two are
    // separate cases here.
    const auto shown = [](const char* value) { return value ? value : "(unset)"; };
    EXPECT_EQ(cjkLocale(c.clues), c.cjk)
        << shown(c.clues.lc_all) << " " << shown(c.clues.lc_ctype) << " " << shown(c.clues.lang);
  }
}

}  // namespace
}  // namespace chroma80
