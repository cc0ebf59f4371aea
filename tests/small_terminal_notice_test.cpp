// What a terminal too small for the screen shows: the whole notice, wrapped at word boundaries to
// every size from 20x5 up, and how to end first below that.
#include "platform/terminal/small_terminal_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chroma80 {
namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  // Undoes the wrapping with one space per line break, so a word that was cut, lost or repeated
  // makes the result differ from the whole notice. An empty line after the first text would show
  // too, as a double space.
  for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
  return text;
}

std::string sizeText(int columns, int rows) {
  return std::to_string(columns) + "x" + std::to_string(rows);
}

// The screens the notice is shown over: none yet, the menu, a pattern.
const NoticeScreen kNoScreen{}, kMenu{"Main menu", true}, kBars{"Colour bars", false};

// The two wordings, each complete.
std::vector<std::string> wholeNotices(int columns, int rows, const NoticeScreen& screen) {
  const std::string size = sizeText(columns, rows);
  // An empty name means that no screen is known, so the text has to explain Esc for both the menu
  // and a pattern. With a name, the menu flag picks the one meaning that applies. The long wording
  // comes first in the result and the short one second.
  if (screen.name.empty()) {
    return {"chroma80 needs 80x25; this terminal is " + size +
                ". Enlarge it, or press Esc to end (Esc twice from a pattern). chroma80 --window "
                "needs no terminal size.",
            "chroma80 needs 80x25 (this is " + size +
                ") Esc ends it (twice from a pattern) or chroma80 --window"};
  }
  const std::string now = "now: " + screen.name;
  return {"chroma80 needs 80x25; this terminal is " + size + ". " + now +
              ". Enlarge it, or press " + (screen.menu ? "Esc to end." : "Esc for the menu.") +
              " chroma80 --window needs no terminal size.",
          "chroma80 needs 80x25 (this is " + size + ") " + now + " " +
              (screen.menu ? "Esc ends it" : "Esc: back to menu") + " or chroma80 --window"};
}

TEST(SmallTerminalNotice, IsWholeAndUncutFromTwentyByFiveUp) {
  for (const NoticeScreen& screen : {kNoScreen, kMenu, kBars}) {
    // The sweep goes on past 80x25, so the notice has to be whole at sizes where the screen itself
    // would fit.
    for (int rows = 5; rows < 30; ++rows) {
      for (int columns = 20; columns < 100; ++columns) {
        const std::vector<std::string> lines = smallTerminalLines(columns, rows, screen);
        const std::string where = "in " + sizeText(columns, rows) + " over " + screen.name;
        ASSERT_LE(lines.size(), static_cast<std::size_t>(rows)) << where;
        for (const std::string& line : lines) {
          // Bytes can be compared with columns because the notice is plain ASCII.
          ASSERT_LE(line.size(), static_cast<std::size_t>(columns)) << where << ": " << line;
        }
        const std::vector<std::string> whole = wholeNotices(columns, rows, screen);
        // Either wording passes at any size here; the next test pins down which one is used.
        ASSERT_TRUE(joined(lines) == whole[0] || joined(lines) == whole[1])
            << where << ": " << joined(lines);
      }
    }
  }
}

TEST(SmallTerminalNotice, UsesTheLongWordingWhereItFits) {
  // Each sentence starts a line of its own: "Enlarge it," would still fit after "40x20." but goes
  // below it.
  EXPECT_EQ(
      smallTerminalLines(40, 20),
      (std::vector<std::string>{"chroma80 needs 80x25; this terminal is", "40x20.",
                                "Enlarge it, or press Esc to end (Esc", "twice from a pattern).",
                                "chroma80 --window needs no terminal", "size."}));
  // The smallest size that holds everything. "chroma80 needs 80x25" and "or chroma80 --window" are
  // both exactly 20 characters wide, and the short wording fills all five rows.
  EXPECT_EQ(
      smallTerminalLines(20, 5),
      (std::vector<std::string>{"chroma80 needs 80x25", "(this is 20x5)", "Esc ends it (twice",
                                "from a pattern)", "or chroma80 --window"}));
}

TEST(SmallTerminalNotice, NamesTheScreenAndWhatEscDoesThere) {
  EXPECT_EQ(smallTerminalLines(80, 24, kBars),
            (std::vector<std::string>{"chroma80 needs 80x25; this terminal is 80x24.",
                                      "now: Colour bars.", "Enlarge it, or press Esc for the menu.",
                                      "chroma80 --window needs no terminal size."}));
  EXPECT_EQ(smallTerminalLines(20, 5, kMenu),
            (std::vector<std::string>{"chroma80 needs 80x25", "(this is 20x5)", "now: Main menu",
                                      "Esc ends it", "or chroma80 --window"}));
  // With two rows, what Esc does comes first and the screen's name second; the size needed is left
  // out.
  EXPECT_EQ(smallTerminalLines(20, 2, kBars),
            (std::vector<std::string>{"Esc: back to menu", "now: Colour bars"}));
}

// One row or one column less is enough to change the order, as 20x4 and 19x5 show. Lines that
// don't fit are dropped from the end: 12x2 stops after "(twice from", and 20x4 has no room for the
// --window hint. With no rows the result is an empty list.
TEST(SmallTerminalNotice, BelowTwentyByFiveSaysHowToEndFirst) {
  const struct {
    int columns, rows;
    std::vector<std::string> lines;
  } cases[] = {
      {20, 4, {"Esc ends it (twice", "from a pattern)", "chroma80 needs 80x25", "(this is 20x4)"}},
      {19,
       5,
       {"Esc ends it (twice", "from a pattern)", "chroma80 needs", "80x25 (this is", "19x5)"}},
      {12, 2, {"Esc ends it", "(twice from"}},
      {40, 1, {"Esc ends it (twice from a pattern)"}},
      {3, 2, {"Esc", "end"}},  // a word wider than the terminal is cut: nothing else can show it
      {10, 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(smallTerminalLines(c.columns, c.rows), c.lines) << sizeText(c.columns, c.rows);
  }
}

}  // namespace
}  // namespace chroma80
