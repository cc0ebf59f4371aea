/*
 * Checks where text lands in an 80-column screen buffer, when rows 1-24 scroll and what row 25
 * keeps. Most cases fill the 24 text rows through the cursor, which leaves a scroll pending, and
 * then do one more thing to see whether that scroll is carried out or dropped. Writing or ending a
 * line carries it out first; moving the cursor discards it. Since every filled row has its own
 * letter, the letter found at a position tells how many rows the picture has moved.
 */
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace chroma80 {
namespace {

// Rows and columns count from 1. The character byte sits at the cell's offset and its attribute in
// the byte after it.
std::uint8_t characterAt(const TextScreen& screen, int row, int column) {
  return screen.buffer()[cellOffset(row, column)];
}

// Writes rows 1-24 full, each row made of its own letter, through the cursor.
void fillTextRows(TextScreen& screen) {
  // Row 1 gets 'A' and row 24 gets 'X'. The last character lands in row 24, column 80, so the
  // screen is left with its scroll held back and the cursor at row 24, column 1.
  for (int row = 1; row <= 24; ++row) {
    screen.writeText(std::string(80, static_cast<char>('A' + row - 1)));
  }
}

TEST(TextScreen, ClearFillsSpacesInTheCurrentAttributeAndHomesTheCursor) {
  TextScreen screen;
  screen.setAttribute(0x1E);
  screen.moveCursor(7, 9);
  screen.clear();
  for (int offset = 0; offset < kScreenBytes; offset += 2) {
    // ASSERT ends the test at the first wrong cell instead of reporting every later one.
    ASSERT_EQ(screen.buffer()[offset], ' ');
    ASSERT_EQ(screen.buffer()[offset + 1], 0x1E);
  }
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);
}

TEST(TextScreen, PictureEndingAtRow24Column80StaysWholeUntilMoreGoesOut) {
  TextScreen screen;
  fillTextRows(screen);
  // store writes to the buffer without going through the cursor, so the pending scroll stays
  // pending.
  screen.store(cellOffset(25, 80), '!');
  EXPECT_TRUE(screen.scrollHeldBack());
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(characterAt(screen, 1, 1), 'A');
  EXPECT_EQ(characterAt(screen, 24, 80), 'X');

  screen.writeText("z");
  EXPECT_EQ(characterAt(screen, 1, 1), 'B') << "rows 1-24 scroll up by one";
  EXPECT_EQ(characterAt(screen, 23, 80), 'X');
  EXPECT_EQ(characterAt(screen, 24, 1), 'z');
  EXPECT_EQ(characterAt(screen, 24, 2), ' ');
  EXPECT_EQ(characterAt(screen, 25, 80), '!') << "row 25 never scrolls";
  EXPECT_EQ(screen.column(), 2);
}

TEST(TextScreen, EndLineOnRow24ScrollsAtOnceAndKeepsRow25) {
  TextScreen screen;
  fillTextRows(screen);
  screen.store(cellOffset(25, 1), '#');
  // Without this move endLine would scroll twice, once for the held-back scroll and once for
  // itself.
  screen.moveCursor(24, 5);  // drops the held-back scroll
  screen.endLine();
  EXPECT_EQ(characterAt(screen, 1, 1), 'B');
  EXPECT_EQ(characterAt(screen, 24, 1), ' ');
  EXPECT_EQ(characterAt(screen, 25, 1), '#');
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.column(), 1);
}

TEST(TextScreen, EndLineAfterAHeldBackScrollScrollsTwice) {
  TextScreen screen;
  fillTextRows(screen);
  // One scroll is the held-back one, the other the line end's own: 'X' goes from row 24 to row 22
  // and row 23 is blank.
  screen.endLine();
  EXPECT_EQ(characterAt(screen, 1, 1), 'C');
  EXPECT_EQ(characterAt(screen, 22, 1), 'X');
  EXPECT_EQ(characterAt(screen, 23, 1), ' ');
}

TEST(TextScreen, EndLineAboveRow24MovesDownWithoutScrolling) {
  TextScreen screen;
  screen.writeText("abc");
  screen.endLine();
  EXPECT_EQ(screen.row(), 2);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(characterAt(screen, 1, 1), 'a');
}

TEST(TextScreen, WritingIntoRow25Column80ScrollsTheTextRows) {
  TextScreen screen;
  screen.moveCursor(1, 1);
  screen.writeText("top");
  screen.moveCursor(25, 80);
  screen.writeText("x");
  screen.writeText("y");  // releases the scroll the wrap asked for
  EXPECT_EQ(characterAt(screen, 25, 80), 'x');
  EXPECT_EQ(characterAt(screen, 1, 1), ' ') << "row 1 scrolled away";
  EXPECT_EQ(characterAt(screen, 24, 1), 'y');
}

struct FitCase {
  int length;
  int expected_row;
  int expected_column;
};

class FitRule : public ::testing::TestWithParam<FitCase> {};

// From column 75 six cells remain, 75 to 80. A text of 6 stays on row 3, while one of 7 moves
// whole to row 4, column 1.
TEST_P(FitRule, TextThatDoesNotFitTheRestOfTheRowStartsOnTheNext) {
  TextScreen screen;
  screen.moveCursor(3, 75);
  screen.writeText(std::string(GetParam().length, '*'));
  EXPECT_EQ(characterAt(screen, GetParam().expected_row, GetParam().expected_column), '*');
  // When the text moved down, its old starting cell must still be blank, which shows that it was
  // not split over two rows.
  EXPECT_EQ(characterAt(screen, 3, 75), GetParam().expected_row == 3 ? '*' : ' ');
}

INSTANTIATE_TEST_SUITE_P(AtColumn75, FitRule,
                         ::testing::Values(FitCase{6, 3, 75}, FitCase{7, 4, 1}, FitCase{1, 3, 75}));

TEST(TextScreen, AHeldBackScrollCountsAsColumn1ForTheFitRule) {
  TextScreen screen;
  fillTextRows(screen);
  // Eighty characters fit a row only from column 1. Judged from any other column, the text would
  // add a line end and 'X' would rise to row 22.
  screen.writeText(std::string(80, '='));
  EXPECT_EQ(characterAt(screen, 24, 1), '=');
  EXPECT_EQ(characterAt(screen, 24, 80), '=');
  EXPECT_EQ(characterAt(screen, 23, 1), 'X') << "one scroll only, no extra line end";
}

TEST(TextScreen, MoveCursorDropsAHeldBackScroll) {
  TextScreen screen;
  fillTextRows(screen);
  screen.moveCursor(24, 1);
  screen.writeText("q");
  EXPECT_EQ(characterAt(screen, 1, 1), 'A');
  EXPECT_EQ(characterAt(screen, 24, 1), 'q');
}

}  // namespace
}  // namespace chroma80
