// The one rule by which the picture of cells is placed on a display, and the pixels it draws there.
#include "platform/vga/picture_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "console/screen_buffer.h"
#include "platform/vga/scaled_picture.h"
#include "platform/vga/vga_picture.h"
#include "tests/golden_screens.h"

namespace chroma80 {
namespace {

constexpr PixelSize kVgaCell{9, 16};
constexpr FitRule kFill = FitRule::Fill;          // full screen, the default
constexpr FitRule kCrt = FitRule::Crt;            // --aspect 4:3
constexpr FitRule kWhole = FitRule::Whole;        // --integer, and the window
constexpr FitRule kWholeCrt = FitRule::WholeCrt;  // the window with --aspect 4:3 --integer
constexpr FitRule kSquare = FitRule::Square;      // the web page

// Gives a box as width x height + x + y, for instance 960x750+32+9, so that two boxes can be
// compared as text and a failure shows both readably.
std::string describe(const PixelBox& box) {
  return std::to_string(box.width) + "x" + std::to_string(box.height) + "+" +
         std::to_string(box.x) + "+" + std::to_string(box.y);
}

std::string describe(PixelSize display, FitRule rule) {
  const char* shapes[] = {"display", "picture", "crt"};
  return std::to_string(display.width) + "x" + std::to_string(display.height) + " " +
         shapes[static_cast<int>(fitShapeOf(rule))] + (byWholeNumbers(rule) ? " whole" : "");
}

// The display sizes the rule must serve: from VGA to 4K, and a phone held upright.
constexpr PixelSize kDisplays[] = {{640, 480},   {720, 400},   {800, 600},  {1024, 768},
                                   {1280, 1024}, {1366, 768},  {1440, 900}, {1920, 1080},
                                   {2560, 1440}, {3840, 2160}, {1170, 2532}};
// Five of the six pairings of shape and flag; Display with whole numbers is the one left out.
constexpr FitRule kRules[] = {kFill, kCrt, kWhole, kWholeCrt, kSquare};

// One row of the table: the display and rule go in, the rest is what fitCells must give back. The
// cell is the size of a character cell on the display, not in the font, and both boxes are in
// display pixels from the top left corner. For 1920x1080 under kFill: 1920 / 80 = 24 and 1080 / 25
// = 43, so the picture is 25 * 43 = 1075 high and the 5 pixels left over put it at y = 2.
struct Case {
  PixelSize display;
  FitRule rule;
  PixelSize cell;
  PixelBox picture;
  PixelBox frame;
};

// Worked out by hand: the largest cells that fit (the CRT's and the picture's shapes to the
// nearest pixel of a cell), centred on the display; the frame, outside which the display is black:
// the whole display, or the largest box of the shape joined with the cells.
const Case kCases[] = {
    {{640, 480}, kFill, {8, 19}, {0, 2, 640, 475}, {0, 0, 640, 480}},
    {{720, 400}, kFill, {9, 16}, {0, 0, 720, 400}, {0, 0, 720, 400}},
    {{800, 600}, kFill, {10, 24}, {0, 0, 800, 600}, {0, 0, 800, 600}},
    {{1024, 768}, kFill, {12, 30}, {32, 9, 960, 750}, {0, 0, 1024, 768}},
    {{1280, 1024}, kFill, {16, 40}, {0, 12, 1280, 1000}, {0, 0, 1280, 1024}},
    {{1366, 768}, kFill, {17, 30}, {3, 9, 1360, 750}, {0, 0, 1366, 768}},
    {{1440, 900}, kFill, {18, 36}, {0, 0, 1440, 900}, {0, 0, 1440, 900}},
    {{1920, 1080}, kFill, {24, 43}, {0, 2, 1920, 1075}, {0, 0, 1920, 1080}},
    {{2560, 1440}, kFill, {32, 57}, {0, 7, 2560, 1425}, {0, 0, 2560, 1440}},
    {{3840, 2160}, kFill, {48, 86}, {0, 5, 3840, 2150}, {0, 0, 3840, 2160}},
    {{1170, 2532}, kFill, {14, 101}, {25, 3, 1120, 2525}, {0, 0, 1170, 2532}},
    // 4:3 inside the largest 4:3 frame; black beside it.
    {{1920, 1080}, kCrt, {18, 43}, {240, 2, 1440, 1075}, {240, 0, 1440, 1080}},
    {{1366, 768}, kCrt, {13, 30}, {163, 9, 1040, 750}, {163, 0, 1040, 768}},
    {{1024, 768}, kCrt, {12, 29}, {32, 21, 960, 725}, {0, 0, 1024, 768}},
    {{1440, 900}, kCrt, {15, 36}, {120, 0, 1200, 900}, {120, 0, 1200, 900}},
    {{1280, 1024}, kCrt, {16, 38}, {0, 37, 1280, 950}, {0, 32, 1280, 960}},
    {{2560, 1440}, kCrt, {24, 57}, {320, 7, 1920, 1425}, {320, 0, 1920, 1440}},
    {{3840, 2160}, kCrt, {36, 86}, {480, 5, 2880, 2150}, {480, 0, 2880, 2160}},
    {{1170, 2532}, kCrt, {14, 34}, {25, 841, 1120, 850}, {0, 827, 1170, 877}},
    // Whole multiples of 720x400, black around.
    {{720, 400}, kWhole, {9, 16}, {0, 0, 720, 400}, {0, 0, 720, 400}},
    {{1024, 768}, kWhole, {9, 16}, {152, 184, 720, 400}, {152, 184, 720, 400}},
    {{1366, 768}, kWhole, {9, 16}, {323, 184, 720, 400}, {323, 184, 720, 400}},
    {{1440, 900}, kWhole, {18, 32}, {0, 50, 1440, 800}, {0, 50, 1440, 800}},
    {{1920, 1080}, kWhole, {18, 32}, {240, 140, 1440, 800}, {240, 140, 1440, 800}},
    {{2560, 1440}, kWhole, {27, 48}, {200, 120, 2160, 1200}, {200, 120, 2160, 1200}},
    {{3840, 2160}, kWhole, {45, 80}, {120, 80, 3600, 2000}, {120, 80, 3600, 2000}},
    {{1170, 2532}, kWhole, {9, 16}, {225, 1066, 720, 400}, {225, 1066, 720, 400}},
    // Too small for a whole multiple: as without, in the picture's shape.
    {{640, 480}, kWhole, {8, 14}, {0, 65, 640, 350}, {0, 62, 640, 355}},
    // Whole multiples across, the rows stretched to the CRT's shape.
    {{1920, 1080}, kWholeCrt, {18, 43}, {240, 2, 1440, 1075}, {240, 0, 1440, 1080}},
    {{1024, 768}, kWholeCrt, {9, 22}, {152, 109, 720, 550}, {152, 109, 720, 550}},
    {{3840, 2160}, kWholeCrt, {36, 86}, {480, 5, 2880, 2150}, {480, 0, 2880, 2160}},
    // The picture's shape by cells: a phone fills its width.
    {{1170, 2532}, kSquare, {14, 25}, {25, 953, 1120, 625}, {0, 941, 1170, 650}},
    {{1688, 708}, kSquare, {16, 28}, {204, 4, 1280, 700}, {204, 0, 1280, 708}},
    {{780, 1600}, kSquare, {9, 16}, {30, 600, 720, 400}, {0, 583, 780, 433}},
};

TEST(FitCells, CellsAndBoxesOnCommonDisplays) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(describe(c.display, c.rule));
    // The font's cell is the same in every case, so the results differ by display and rule alone.
    const CellFit fit = fitCells(c.display, kVgaCell, c.rule);
    EXPECT_EQ(fit.cell, c.cell) << fit.cell.width << "x" << fit.cell.height;
    EXPECT_EQ(describe(fit.picture), describe(c.picture));
    EXPECT_EQ(describe(fit.frame), describe(c.frame));
  }
}

// Each cell pixel takes the floor or the ceiling of its share, every display pixel showing the cell
// pixel under its centre; where the cell is narrower than its pixels, the ninth column shows none.
void expectEvenSpread(const std::vector<int>& edges, int pixels, int spread) {
  // Cell pixel i covers the display pixels from edges[i] up to but not including edges[i + 1], so
  // there is one edge more than there are pixels. The assertion leaves this helper on a wrong
  // count, before the edges are indexed.
  ASSERT_EQ(static_cast<int>(edges.size()), pixels + 1);
  EXPECT_EQ(edges.front(), 0);
  EXPECT_EQ(edges.back(), spread);
  // Nine columns on a cell 8 wide: used is 8, so each of the first eight columns gets one display
  // pixel and the ninth gets none. Rows have no such exception: 16 rows on 14 pixels are still
  // spread as 16.
  const int used = spread < pixels && pixels == kCellWidth ? pixels - 1 : pixels;
  for (int d = 0; d < spread; ++d) {
    // Finds the cell pixel whose span holds d. A pixel with two equal edges has an empty span and
    // is stepped over; the last edge, at spread, lies beyond every d and ends the search.
    int shown = 0;
    while (edges[shown + 1] <= d) ++shown;
    // Adding 0.5 takes the centre of the display pixel. With 9 columns on 24 pixels, d = 2 gives
    // 2.5 * 9 / 24 = 0.94, column 0, and d = 3 gives 1.31, column 1.
    EXPECT_EQ(shown, static_cast<int>(std::floor((d + 0.5) * used / spread)))
        << "display pixel " << d << " of " << spread;
  }
}

TEST(FitCells, EveryRuleOnEveryDisplayKeepsItsPromises) {
  for (const PixelSize display : kDisplays) {
    for (const FitRule rule : kRules) {
      SCOPED_TRACE(describe(display, rule));
      const CellFit fit = fitCells(display, kVgaCell, rule);
      const PixelBox& p = fit.picture;
      const PixelBox& f = fit.frame;
      // The cells tile the picture, the picture sits centred in the frame, the frame on the
      // display.
      EXPECT_EQ(p.width, kColumns * fit.cell.width);
      EXPECT_EQ(p.height, kRows * fit.cell.height);
      EXPECT_GE(p.x, f.x);
      EXPECT_GE(p.y, f.y);
      EXPECT_LE(std::abs((p.x - f.x) - (f.x + f.width - p.x - p.width)), 1);
      EXPECT_LE(std::abs((p.y - f.y) - (f.y + f.height - p.y - p.height)), 1);
      EXPECT_GE(f.x, 0);
      EXPECT_GE(f.y, 0);
      EXPECT_LE(f.x + f.width, display.width);
      EXPECT_LE(f.y + f.height, display.height);
      expectEvenSpread(fit.column_edges, kVgaCell.width, fit.cell.width);
      expectEvenSpread(fit.row_edges, kVgaCell.height, fit.cell.height);
      const PixelSize least = leastWholeSize(kVgaCell, rule);
      const FitShape shape = fitShapeOf(rule);
      const bool whole =
          byWholeNumbers(rule) && display.width >= least.width && display.height >= least.height;
      if (shape == FitShape::Display) {
        // Fills the display: one pixel more a cell would not fit, either way.
        EXPECT_EQ(f, (PixelBox{0, 0, display.width, display.height}));
        EXPECT_GT(kColumns * (fit.cell.width + 1), display.width);
        EXPECT_GT(kRows * (fit.cell.height + 1), display.height);
      } else if (whole) {
        EXPECT_EQ(fit.cell.width % kVgaCell.width, 0);
        const int next = fit.cell.width / kVgaCell.width + 1;
        const int next_height = shape == FitShape::Crt
                                    ? static_cast<int>(std::lround(kVgaCell.width * next * 2.4))
                                    : kVgaCell.height * next;
        EXPECT_TRUE(kColumns * kVgaCell.width * next > display.width ||
                    kRows * next_height > display.height)
            << "the next multiple would fit";
        if (shape != FitShape::Crt) {
          EXPECT_EQ(fit.cell.height * kVgaCell.width, kVgaCell.height * fit.cell.width);
          EXPECT_EQ(f, p) << "black all around";
        }
      }
      if (shape != FitShape::Display && !whole) {
        // The shape to the nearest pixel of a cell, across or down.
        const double across_per_down =
            shape == FitShape::Crt ? 4.0 * kRows / 3 / kColumns : 9.0 / 16.0;
        EXPECT_TRUE(fit.cell.height == std::lround(fit.cell.width / across_per_down) ||
                    fit.cell.width == std::lround(fit.cell.height * across_per_down))
            << fit.cell.width << "x" << fit.cell.height;
      }
      if (shape == FitShape::Crt && whole) {
        EXPECT_EQ(fit.cell.height, std::lround(fit.cell.width * 2.4));
      }
    }
  }
}

// 80 * 9 = 720 across; down, 25 * 16 = 400, 25 * 14 = 350 for the lower font, and 25 * 22 = 550
// for the CRT. The loop then checks that a display of just that size is filled exactly, with the
// picture at its corner.
TEST(FitCells, TheLeastWholeSizeIsTheOneToOnePicture) {
  EXPECT_EQ(leastWholeSize(kVgaCell, kWhole), (PixelSize{720, 400}));
  EXPECT_EQ(leastWholeSize(kVgaCell, kWholeCrt), (PixelSize{720, 550}));
  EXPECT_EQ(leastWholeSize({9, 14}, kWhole), (PixelSize{720, 350}));
  for (const FitRule rule : {kWhole, kWholeCrt}) {
    const PixelSize least = leastWholeSize(kVgaCell, rule);
    EXPECT_EQ(fitCells(least, kVgaCell, rule).picture, (PixelBox{0, 0, least.width, least.height}));
  }
}

// 79 pixels cannot give 80 columns one pixel each, so the cell becomes 0x0 in both directions,
// although 400 rows of pixels would be enough for the height. The frame is still the whole
// display, and drawing must cope with the empty cell.
TEST(FitCells, ADisplayTooSmallForACellPixelShowsBlack) {
  const CellFit fit = fitCells({79, 400}, kVgaCell, kFill);
  EXPECT_EQ(fit.cell, (PixelSize{0, 0}));
  EXPECT_EQ(fit.frame, (PixelBox{0, 0, 79, 400}));
  // The display starts in a colour other than black, so a black pixel at the end proves that it
  // was written.
  std::vector<std::uint32_t> display(79 * 400, 0x123456);
  const std::vector<std::uint32_t> picture(720 * 400, 0xFFFFFF);
  drawWholeDisplay(picture, ScreenBuffer{}, fit, {79, 400}, {display.data(), 79, 0});
  EXPECT_TRUE(std::all_of(display.begin(), display.end(), [](auto p) { return p == 0; }));
}

// Each column's share is 24 / 9 = 2.67 pixels, and the edges fall at 0, 3, 5, 8, 11, 13, 16, 19,
// 21 and 24. The pattern repeats every three columns, because three shares make exactly 8 pixels.
TEST(Spread, OnTwentyFourPixelsNineColumnsTakeThreeTwoThree) {
  const std::vector<int> edges = spreadEdges(9, 24);
  std::vector<int> widths;
  for (int i = 0; i < 9; ++i) widths.push_back(edges[i + 1] - edges[i]);
  EXPECT_EQ(widths, (std::vector<int>{3, 2, 3, 3, 2, 3, 3, 2, 3}));
}

// A display drawn by the rule, to measure.
struct DrawnDisplay {
  PixelSize size;
  CellFit fit;
  // Rows from top to bottom without padding, size.width entries to a row.
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * size.width + x]; }
};

Font testFont() {
  return loadFont(std::nullopt);
}

// Draws a screen all the way from its expected buffer, through the picture at the font's own size,
// to the display. The buffer does not come from the console, so a failure here points at the
// fitting or drawing.
DrawnDisplay drawn(ScreenId screen, PixelSize size, FitRule rule) {
  const Font font = testFont();
  const ScreenBuffer buffer = testing::expectedScreen(screen, testing::kTestCredits);
  // The height comes from the font loaded, because the fit must divide the same cell that
  // drawPicture draws.
  DrawnDisplay out{size, fitCells(size, {kCellWidth, font.height}, rule), {}};
  // The filling is neither black nor a colour the tests look for, so a pixel that drawing leaves
  // out is counted as wrong.
  out.pixels.assign(std::size_t(size.width) * size.height, 0xDEAD00);
  const Picture picture = drawPicture(buffer, font, true);
  drawWholeDisplay(picture.pixels, buffer, out.fit, size, {out.pixels.data(), size.width, 0});
  return out;
}

// The lengths of the runs of lit entries.
std::vector<int> runLengths(const std::vector<char>& lit) {
  // A lit entry at the start or after an unlit one opens a run, and each lit entry lengthens the
  // last: 1 1 0 1 gives 2, 1.
  std::vector<int> runs;
  for (std::size_t i = 0; i < lit.size(); ++i) {
    if (!lit[i]) continue;
    if (i == 0 || !lit[i - 1]) runs.push_back(0);
    ++runs.back();
  }
  return runs;
}

// The pixels outside the box that are not `outside`, and those inside that are not `inside` (or
// any colour, where inside is null).
long wrongPixels(const DrawnDisplay& d, PixelBox box, std::uint32_t outside,
                 const std::uint32_t* inside) {
  long wrong = 0;
  for (int y = 0; y < d.size.height; ++y) {
    const std::uint32_t* row = d.pixels.data() + std::size_t(y) * d.size.width;
    const bool row_in = y >= box.y && y < box.y + box.height;
    for (int x = 0; x < d.size.width; ++x) {
      const bool in = row_in && x >= box.x && x < box.x + box.width;
      if (!in) {
        // Each comparison adds 1 for a mismatch and 0 for a match. Inside the box nothing is
        // counted when inside is null.
        wrong += row[x] != outside;
      } else if (inside) {
        wrong += row[x] != *inside;
      }
    }
  }
  return wrong;
}

constexpr std::uint32_t kLightGrey = 0xAAAAAA;

// The crosshatch's 40 vertical lines are the display columns lit from top to bottom; its 25
// horizontal lines the display rows lit at the left edge of every cross.
TEST(ScaledCrosshatch, EveryLineAsThickAsItsTwinsAndNoneLost) {
  for (const PixelSize display : kDisplays) {
    for (const FitRule rule : kRules) {
      SCOPED_TRACE(describe(display, rule));
      const DrawnDisplay d = drawn(ScreenId::Crosshatch, display, rule);
      const PixelBox& p = d.fit.picture;
      std::vector<char> column_lit(display.width, 0);
      // Only the picture's columns start as lit, so the margins cannot be taken for lines. Each
      // row then clears the columns where it is not light grey, and what stays lit is lit over the
      // picture's full height.
      std::fill_n(column_lit.begin() + p.x, p.width, 1);
      std::vector<char> row_lit(display.height, 0);
      for (int y = p.y; y < p.y + p.height; ++y) {
        const std::uint32_t* row = d.pixels.data() + std::size_t(y) * display.width;
        for (int x = p.x; x < p.x + p.width; ++x) column_lit[x] &= row[x] == kLightGrey;
        // A cross is two cells wide, so the 40 samples are taken at the left edge of every second
        // cell, and one dark sample rules the row out.
        bool all = true;
        for (int cross = 0; cross < kColumns; cross += 2) {
          all = all && row[p.x + cross * d.fit.cell.width] == kLightGrey;
        }
        row_lit[y] = all;
      }
      const std::vector<int> widths = runLengths(column_lit);
      // A lost line or two that run together change the number of runs; the set below has a single
      // member only if all the runs are equally long.
      EXPECT_EQ(widths.size(), 40u);
      EXPECT_EQ(std::set<int>(widths.begin(), widths.end()).size(), 1u) << "vertical lines differ";
      const std::vector<int> heights = runLengths(row_lit);
      EXPECT_EQ(heights.size(), 25u);
      EXPECT_EQ(std::set<int>(heights.begin(), heights.end()).size(), 1u)
          << "horizontal lines differ";
      // The border around stays black: no frame of another colour.
      EXPECT_EQ(wrongPixels(d, p, 0, nullptr), 0) << "pixels around the crosshatch not black";
    }
  }
}

TEST(ScaledField, TheRedFieldLightsEveryPixelOfTheFrame) {
  constexpr std::uint32_t kRed = 0xAA0000;
  for (const PixelSize display : kDisplays) {
    for (const FitRule rule : kRules) {
      SCOPED_TRACE(describe(display, rule));
      const DrawnDisplay d = drawn(ScreenId::RedField, display, rule);
      // The frame, not the picture, must be red: on 1024x768 under kFill the cells cover 960x750,
      // and the strips of 32 and 9 pixels around them must take the colour too.
      EXPECT_EQ(wrongPixels(d, d.fit.frame, 0, &kRed), 0)
          << "pixels neither red in the frame nor black outside it";
      if (rule == kFill) {
        EXPECT_EQ(d.fit.frame, (PixelBox{0, 0, display.width, display.height}));
      }
    }
  }
}

TEST(ScaledCells, AChangedEdgeCellRedrawsItsMarginAndSaysWhere) {
  const Font font = testFont();
  // Under kFill this size leaves margins on all four sides, which the edge cells have to redraw.
  const PixelSize size{1024, 768};
  const CellFit fit = fitCells(size, {kCellWidth, font.height}, kFill);
  ScreenBuffer buffer = testing::expectedScreen(ScreenId::Crosshatch, testing::kTestCredits);
  std::vector<std::uint32_t> before(std::size_t(size.width) * size.height);
  drawWholeDisplay(drawPicture(buffer, font, true).pixels, buffer, fit, size,
                   {before.data(), size.width, 0});
  struct Change {
    int column, row;
  };
  // Counted from 0: a corner, the right edge, the bottom edge, and a cell inside that touches no
  // margin.
  for (const Change change : {Change{0, 0}, Change{79, 12}, Change{40, 24}, Change{40, 12}}) {
    SCOPED_TRACE(std::to_string(change.column) + "," + std::to_string(change.row));
    ScreenBuffer changed = buffer;
    // cellOffset counts rows and columns from 1, hence the additions; the attribute is the byte
    // after the character.
    changed[cellOffset(change.row + 1, change.column + 1)] = kBlankGlyph;
    changed[cellOffset(change.row + 1, change.column + 1) + 1] = 0x4F;  // white on red
    CellSet cells;
    // The set counts cells from 0, row by row: column 79 of row 12 is 12 * 80 + 79 = 1039.
    cells.set(change.row * kColumns + change.column);
    // Starting from the old display shows both kinds of mistake: a pixel that should have changed
    // and one that should not.
    std::vector<std::uint32_t> after = before;
    const std::vector<PixelBox> boxes =
        drawChangedCells(drawPicture(changed, font, true).pixels, changed, fit, cells,
                         {after.data(), size.width, 0});
    std::vector<std::uint32_t> whole(after.size());
    drawWholeDisplay(drawPicture(changed, font, true).pixels, changed, fit, size,
                     {whole.data(), size.width, 0});
    EXPECT_EQ(after, whole) << "drawn in part as drawn whole";
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        // Only pixels that differ must lie in a box. A box may hold unchanged pixels too, but a
        // change outside the boxes would be missed by a caller that copies just those.
        if (before[std::size_t(y) * size.width + x] == after[std::size_t(y) * size.width + x]) {
          continue;
        }
        ASSERT_TRUE(std::any_of(boxes.begin(), boxes.end(),
                                [x, y](const PixelBox& b) {
                                  return x >= b.x && x < b.x + b.width && y >= b.y &&
                                         y < b.y + b.height;
                                }))
            << "pixel " << x << "," << y << " changed outside the boxes";
      }
    }
  }
}

TEST(ScaledCells, PixelBitsAreOredIntoEveryPixelDrawn) {
  const Font font = testFont();
  const ScreenBuffer buffer = testing::expectedScreen(ScreenId::ColourBars, testing::kTestCredits);
  const PixelSize size{800, 600};
  const CellFit fit = fitCells(size, {kCellWidth, font.height}, kCrt);
  // The pixels start at zero, so a top byte of 0xFF must come from the drawing. At 800x600 the 4:3
  // cells are 10x24 and cover the whole display.
  std::vector<std::uint32_t> pixels(std::size_t(size.width) * size.height, 0);
  drawWholeDisplay(drawPicture(buffer, font, true).pixels, buffer, fit, size,
                   {pixels.data(), size.width, 0xFF000000u});
  EXPECT_TRUE(
      std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p >> 24) == 0xFF; }));
}

}  // namespace
}  // namespace chroma80
