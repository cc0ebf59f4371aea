// What the window draws again when the screen changes: the changed cells, in few boxes.
#include "platform/vga/cell_damage.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "console/colour.h"

namespace chroma80 {
namespace {

// Glyph g's scanline s holds (g + s) | 1, so every glyph has pixels; 0, ' ' and 255 have none.
Font testFont() {
  Font font;
  font.height = 16;
  for (int g = 0; g < 256; ++g) {
    for (int s = 0; s < font.height; ++s)
      font.glyphs[g][s] = static_cast<std::uint8_t>((g + s) | 1);
  }
  // A glyph without pixels looks the same in both blink phases, which the phase tests below rely
  // on.
  for (const int blank : {0, int{' '}, 255}) font.glyphs[blank] = {};
  return font;
}

// Row and column count from 0 here, while cellOffset counts from 1, hence the two + 1. Row 2,
// column 3 is cell 2 * 80 + 3 = 163, with its character at byte 326 and its attribute at 327.
void put(ScreenBuffer& buffer, int row, int column, std::uint8_t character,
         std::uint8_t attribute) {
  buffer[cellOffset(row + 1, column + 1)] = character;
  buffer[cellOffset(row + 1, column + 1) + 1] = attribute;
}

// Lists the set cells in ascending order, so an expected list must run row by row from the top
// left.
std::vector<int> cellsOf(const CellSet& cells) {
  std::vector<int> found;
  for (int cell = 0; cell < kCells; ++cell) {
    if (cells[cell]) found.push_back(cell);
  }
  return found;
}

constexpr std::uint8_t kBlinkingWhiteOnBlue = attribute(Colour::White, Colour::Blue, Blink::On);

TEST(ChangedCells, BytesThatDifferAndBlinkLooksThatChange) {
  const Font font = testFont();
  struct Case {
    const char* what;
    std::uint8_t character, attribute;  // put at row 2, column 3 (cell 163) of the later frame
    bool phase_changes;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"nothing", 0, 0, false, {}},
      {"the phase alone, nothing blinks", 0, 0, true, {}},
      {"a character", 'A', 0, false, {163}},
      {"an attribute alone", 0, attribute(Colour::Red, Colour::Black), false, {163}},
      {"a blinking glyph, same phase", 'A', kBlinkingWhiteOnBlue, false, {163}},
      {"a blinking glyph, next phase", 'A', kBlinkingWhiteOnBlue, true, {163}},
  };
  for (const Case& c : cases) {
    ShownFrame before, after;
    // A new ShownFrame is in the visible phase, so false here is what makes the phase change.
    after.blink_visible = !c.phase_changes;
    put(after.buffer, 2, 3, c.character, c.attribute);
    EXPECT_EQ(cellsOf(changedCells(before, after, font)), c.expected) << c.what;
  }
}

TEST(ChangedCells, APhaseRedrawsOnlyTheCellsWhoseLookBlinks) {
  const Font font = testFont();
  ShownFrame before;
  put(before.buffer, 0, 0, 'A', kBlinkingWhiteOnBlue);                              // cell 0
  put(before.buffer, 0, 1, ' ', kBlinkingWhiteOnBlue);                              // a blank
  put(before.buffer, 0, 2, 255, kBlinkingWhiteOnBlue);                              // a blank glyph
  put(before.buffer, 0, 3, 'B', attribute(Colour::Blue, Colour::Blue, Blink::On));  // own colour
  put(before.buffer, 0, 4, 'C', attribute(Colour::White, Colour::Blue));            // steady
  put(before.buffer, 24, 79, 0xDB, attribute(Colour::Yellow, Colour::Red, Blink::On));  // 1999
  ShownFrame after = before;
  // Both frames hold the same bytes, so a cell is reported here only because its blink shows.
  // Cells 1 and 2 have no pixels to hide, cell 3 draws blue on blue and cell 4 has no blink bit,
  // which leaves 0 and 24 * 80 + 79 = 1999.
  after.blink_visible = false;
  EXPECT_EQ(cellsOf(changedCells(before, after, font)), (std::vector<int>{0, 1999}));
  EXPECT_TRUE(anyBlinkChangesLook(before.buffer, font));
  // Takes away the two visible blinkers in different ways: cell 0 loses its blink bit, while cell
  // 1999 keeps the bit but gets a glyph without pixels.
  put(before.buffer, 0, 0, 'A', attribute(Colour::White, Colour::Blue));
  put(before.buffer, 24, 79, ' ', attribute(Colour::Yellow, Colour::Red, Blink::On));
  EXPECT_FALSE(anyBlinkChangesLook(before.buffer, font)) << "nothing left that blinks visibly";
}

// The fault this guards against: a frame drawn from the changed cells alone that differs from the
// same frame drawn whole (a cell missed, a blink phase left behind).
TEST(ChangedCells, DrawingOnlyThemGivesTheWholeNewPicture) {
  const Font font = testFont();
  std::mt19937 random(80);
  const std::uint8_t glyphs[] = {'A', ' ', 255, 0, 0xDB, 0xC4};
  // One cell may be hit twice, so changes is an upper bound on the cells that differ. The
  // attribute is a full random byte, so blink bits and equal colours can turn up.
  const auto randomFrame = [&](const ShownFrame& from, int changes) {
    ShownFrame frame = from;
    frame.blink_visible = random() % 2 == 0;
    for (int i = 0; i < changes; ++i) {
      const int cell = static_cast<int>(random() % kCells);
      frame.buffer[cell * 2] = glyphs[random() % std::size(glyphs)];
      frame.buffer[cell * 2 + 1] = static_cast<std::uint8_t>(random());
    }
    return frame;
  };
  const std::size_t size = static_cast<std::size_t>(kPictureWidth) * kRows * font.height;
  ShownFrame shown = randomFrame({}, 2000);
  std::vector<std::uint32_t> picture(size), whole(size);
  drawPictureInto(shown.buffer, font, shown.blink_visible, picture);
  for (int step = 0; step < 60; ++step) {
    const ShownFrame next = randomFrame(shown, step % 7 == 0 ? 300 : 3);
    // The picture is carried from step to step and gets just the changed cells, so a cell missed
    // once stays wrong until something redraws it.
    drawCellsInto(next.buffer, font, next.blink_visible, changedCells(shown, next, font), picture);
    drawPictureInto(next.buffer, font, next.blink_visible, whole);
    ASSERT_EQ(picture, whole) << "step " << step;
    shown = next;
  }
}

CellSet setOf(std::initializer_list<std::pair<int, int>> row_columns) {
  CellSet cells;
  for (const auto& [row, column] : row_columns) cells.set(row * kColumns + column);
  return cells;
}

// Boxes are compared in order, by top row and then from the left. Runs join downwards when they
// span the same columns in adjacent rows: the L has one column over two and stays two boxes, and
// the empty row 1 keeps the cells in rows 0 and 2 apart.
TEST(CellBoxes, RunsAlongRowsJoinedDownTheRows) {
  struct Case {
    const char* what;
    CellSet cells;
    std::vector<CellBox> expected;  // column, row, columns, rows
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"one cell", setOf({{3, 5}}), {{5, 3, 1, 1}}},
      {"a run", setOf({{0, 77}, {0, 78}, {0, 79}}), {{77, 0, 3, 1}}},
      {"a block", setOf({{4, 1}, {4, 2}, {5, 1}, {5, 2}, {6, 1}, {6, 2}}), {{1, 4, 2, 3}}},
      {"two runs in a row", setOf({{2, 0}, {2, 1}, {2, 9}}), {{0, 2, 2, 1}, {9, 2, 1, 1}}},
      {"an L", setOf({{0, 0}, {1, 0}, {1, 1}}), {{0, 0, 1, 1}, {0, 1, 2, 1}}},
      {"lined up but not adjacent", setOf({{0, 4}, {2, 4}}), {{4, 0, 1, 1}, {4, 2, 1, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(cellBoxes(c.cells), c.expected) << c.what;
}

// Every changed cell in exactly one box, however scattered the cells; few boxes for many cells.
TEST(CellBoxes, CoverEveryCellOnceAndStayFew) {
  std::mt19937 random(25);
  for (const int count : {1, 10, 40, 200, 1000, 2000}) {
    CellSet cells;
    for (int i = 0; i < count; ++i) cells.set(random() % kCells);
    const std::vector<CellBox> boxes = cellBoxes(cells);
    EXPECT_LE(static_cast<int>(boxes.size()), std::max(kMaxCellBoxes, kRows)) << count;
    // Counts the boxes over each cell. A box may take in unchanged cells, for which 0 or 1 passes;
    // a changed cell needs exactly 1, as 0 would leave it stale.
    std::vector<int> covered(kCells, 0);
    for (const CellBox& box : boxes) {
      for (int row = box.row; row < box.row + box.rows; ++row) {
        for (int column = box.column; column < box.column + box.columns; ++column) {
          ++covered[row * kColumns + column];
        }
      }
    }
    for (int cell = 0; cell < kCells; ++cell) {
      ASSERT_LE(covered[cell], 1) << "cell " << cell << " in two boxes, " << count << " cells";
      if (cells[cell]) {
        ASSERT_EQ(covered[cell], 1) << "cell " << cell << ", " << count << " cells";
      }
    }
  }
}

// Cells are 9 pixels wide and as tall as the font: column 5, row 3 starts at 5 * 9 = 45 and 3 * 16
// = 48. With the 14-line font the last row starts at 24 * 14 = 336, where a fixed height of 16
// would give 384.
TEST(CellBoxes, PictureRegionIsTheCellsPixels) {
  const Font font = testFont();
  EXPECT_EQ(pictureRegion({5, 3, 2, 4}, font), (PixelBox{45, 48, 18, 64}));
  Font short_font = font;
  short_font.height = 14;
  EXPECT_EQ(pictureRegion({79, 24, 1, 1}, short_font), (PixelBox{711, 336, 9, 14}));
}

}  // namespace
}  // namespace chroma80
