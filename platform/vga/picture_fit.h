// Where the 80x25 picture of cells goes on a display, and which display pixels show each of a
// cell's pixels. Pure: sizes in, boxes and edges out, so that every front-end that draws pixels
// (the window, full screen, the web page, the Linux console's framebuffer) applies one rule.
//
// The rule is cell by cell: every cell takes the same number of display pixels across and down,
// and every cell spreads its own pixels over them by the same pattern (each display pixel shows
// the cell pixel under its centre), so a glyph looks the same in every cell and every line of a
// crosshatch is as thick as its twins. The cells are the largest that fit the frame; the few
// pixels the frame has left over around them take the background colour of the nearest edge cell
// (scaled_picture.h draws them), and outside the frame the display is black.
#pragma once

#include <vector>

namespace chroma80 {

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

struct PixelBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelBox&) const = default;
};

// The shape the picture takes on the display.
enum class FitShape {
  Display,  // the display's own, as a monitor fed the VGA's signal fills its screen
  Picture,  // the picture's own: square pixels, 720x400
  Crt,      // 4:3, the shape a CRT gives 720x400
};

// The rules the front-ends use.
enum class FitRule {
  Fill,      // the display's shape: full screen and the Linux console by default
  Square,    // the picture's shape, as large as fits: the web page
  Whole,     // the picture's shape by whole numbers: the window, and --integer
  Crt,       // the CRT's shape: --aspect 4:3
  WholeCrt,  // the CRT's shape, whole numbers across: --aspect 4:3 --integer
};

// The shape a rule gives the picture, and whether every cell is a whole multiple of its own
// pixels across (and down, unless the CRT shape stretches the rows), centred on black. Where the
// display is too small for one, a whole-number rule fits as its shape does without.
FitShape fitShapeOf(FitRule rule);
bool byWholeNumbers(FitRule rule);

// The rule for a picture that covers a whole display (full screen, the Linux console): the
// display's shape, or with --integer whole numbers and square pixels, or with --aspect 4:3 the
// CRT's shape (whole numbers across with --integer).
constexpr FitRule fullDisplayRule(bool whole_numbers, bool crt_shape) {
  if (crt_shape) return whole_numbers ? FitRule::WholeCrt : FitRule::Crt;
  return whole_numbers ? FitRule::Whole : FitRule::Fill;
}

struct CellFit {
  PixelBox frame;    // the part of the display the picture stands for; black outside it
  PixelBox picture;  // the cells, centred in the frame
  PixelSize cell;    // one cell's display pixels
  // Where each of a cell's pixels starts, from the cell's own left (top) edge: the cell's width
  // (height) in its own pixels plus one entries, the last being cell.width (cell.height). A cell
  // pixel i covers [edges[i], edges[i + 1]); it may cover none where the cell is narrower than
  // its pixels (a display below 720x400).
  std::vector<int> column_edges;
  std::vector<int> row_edges;
  bool operator==(const CellFit&) const = default;
};

// The fit of kColumns x kRows cells of cell_pixels each (9x16 for the VGA's font) on a display.
// Where the cells come out smaller than cell_pixels, the cell's ninth column (which only repeats
// the eighth or shows the background) goes first, as on a VGA in its 8-dot mode.
CellFit fitCells(PixelSize display, PixelSize cell_pixels, FitRule rule);

// The size a whole-number fit takes at one display pixel a cell pixel: the least a window must
// have so that nothing is below 1:1 (720x400 for 9x16 cells; 720x550 in the CRT's shape).
PixelSize leastWholeSize(PixelSize cell_pixels, FitRule rule);

// The display pixels that spread_length display pixels give each of picture_length pixels, each
// display pixel showing the one under its centre: picture_length + 1 edges from 0 to
// spread_length (on 24 pixels, 9 columns take 3, 2, 3, 3, 2, 3, 3, 2, 3).
std::vector<int> spreadEdges(int picture_length, int spread_length);

// The display box of a block of cells (columns and rows from 0).
PixelBox cellsBox(const CellFit& fit, int column, int row, int columns, int rows);

}  // namespace chroma80
