#include "platform/vga/picture_fit.h"

#include <algorithm>
#include <cstdint>

#include "console/screen_buffer.h"

namespace chroma80 {
namespace {

// A picture's shape, width to height.
struct Shape {
  std::int64_t width;
  std::int64_t height;
};

Shape shapeOf(FitShape shape, PixelSize cell_pixels) {
  if (shape == FitShape::Crt) return {4, 3};
  return {std::int64_t{kColumns} * cell_pixels.width, std::int64_t{kRows} * cell_pixels.height};
}

// a / b to the nearest whole number, halves up.
int nearest(std::int64_t a, std::int64_t b) {
  return static_cast<int>((2 * a + b) / (2 * b));
}

// The cell height that gives the picture its shape at this cell width, and the reverse.
int cellHeightFor(int cell_width, Shape shape) {
  return nearest(std::int64_t{cell_width} * kColumns * shape.height, kRows * shape.width);
}
int cellWidthFor(int cell_height, Shape shape) {
  return nearest(std::int64_t{cell_height} * kRows * shape.width, kColumns * shape.height);
}

bool fits(PixelSize cell, PixelBox box) {
  return cell.width >= 1 && cell.height >= 1 && kColumns * cell.width <= box.width &&
         kRows * cell.height <= box.height;
}

PixelBox centredIn(PixelBox outer, PixelSize size) {
  return {outer.x + (outer.width - size.width) / 2, outer.y + (outer.height - size.height) / 2,
          size.width, size.height};
}

// The largest box of the shape that the display holds, centred.
PixelBox largestOfShape(PixelSize display, Shape shape) {
  PixelSize size;
  if (display.width * shape.height <= display.height * shape.width) {
    size = {display.width, static_cast<int>(display.width * shape.height / shape.width)};
  } else {
    size = {static_cast<int>(display.height * shape.width / shape.height), display.height};
  }
  return centredIn({0, 0, display.width, display.height}, size);
}

// The largest cells of the shape on the display: as wide as the display allows, or, where the
// height that needs does not fit, as high as it allows.
PixelSize largestCellsOfShape(PixelBox display, Shape shape) {
  const int widest = display.width / kColumns;
  const PixelSize by_width{widest, cellHeightFor(widest, shape)};
  if (fits(by_width, display)) return by_width;
  const int highest = display.height / kRows;
  return {std::min(widest, cellWidthFor(highest, shape)), highest};
}

PixelBox joined(PixelBox a, PixelBox b) {
  const int right = std::max(a.x + a.width, b.x + b.width);
  const int bottom = std::max(a.y + a.height, b.y + b.height);
  const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, right - x, bottom - y};
}

// One whole multiple of the cell's pixels across; down too, or the CRT's shape.
PixelSize wholeCell(PixelSize cell_pixels, FitShape shape, int multiple) {
  const int width = cell_pixels.width * multiple;
  return {width, shape == FitShape::Crt ? cellHeightFor(width, shapeOf(shape, cell_pixels))
                                        : cell_pixels.height * multiple};
}

// A cell's pixels over its display pixels; below one display pixel each, without the last column.
std::vector<int> cellEdges(int pixels, int spread, bool drop_last_first) {
  if (spread >= pixels || !drop_last_first) return spreadEdges(pixels, spread);
  std::vector<int> edges = spreadEdges(pixels - 1, spread);
  edges.push_back(spread);
  return edges;
}

// The cells centred on the display, in a frame of the shape around them.
CellFit placed(PixelBox display, PixelBox shape_box, PixelSize cell, PixelSize cell_pixels) {
  CellFit fit;
  fit.cell = cell;
  fit.picture = centredIn(display, {kColumns * cell.width, kRows * cell.height});
  fit.frame = joined(shape_box, fit.picture);
  fit.column_edges = cellEdges(cell_pixels.width, cell.width, true);
  fit.row_edges = cellEdges(cell_pixels.height, cell.height, false);
  return fit;
}

}  // namespace

std::vector<int> spreadEdges(int picture_length, int spread_length) {
  std::vector<int> edges(static_cast<std::size_t>(std::max(picture_length, 0)) + 1);
  for (int i = 0; i < static_cast<int>(edges.size()); ++i) {
    // Display pixel d shows picture pixel floor((d + 1/2) * picture / spread), the one under its
    // centre; picture pixel i starts at the first d for which that reaches i.
    const std::int64_t numerator = 2 * std::int64_t{i} * spread_length - picture_length;
    const std::int64_t denominator = 2 * std::int64_t{picture_length};
    edges[i] = numerator <= 0 ? 0
                              : static_cast<int>(std::min<std::int64_t>(
                                    spread_length, (numerator + denominator - 1) / denominator));
  }
  return edges;
}

FitShape fitShapeOf(FitRule rule) {
  switch (rule) {
    case FitRule::Fill:
      return FitShape::Display;
    case FitRule::Square:
    case FitRule::Whole:
      return FitShape::Picture;
    case FitRule::Crt:
    case FitRule::WholeCrt:
      return FitShape::Crt;
  }
  return FitShape::Display;
}

bool byWholeNumbers(FitRule rule) {
  return rule == FitRule::Whole || rule == FitRule::WholeCrt;
}

CellFit fitCells(PixelSize display, PixelSize cell_pixels, FitRule rule) {
  const PixelBox whole_display{0, 0, display.width, display.height};
  if (cell_pixels.width <= 0 || cell_pixels.height <= 0) return {whole_display, {}, {}, {}, {}};
  const FitShape shape = fitShapeOf(rule);
  const Shape proportions = shapeOf(shape, cell_pixels);
  if (byWholeNumbers(rule)) {
    for (int multiple = display.width / (kColumns * cell_pixels.width); multiple >= 1; --multiple) {
      const PixelSize cell = wholeCell(cell_pixels, shape, multiple);
      if (!fits(cell, whole_display)) continue;
      // Black all around; in the CRT's shape, the 4:3 frame of that width where it fits.
      const int width = kColumns * cell.width;
      const PixelBox shape_box =
          shape == FitShape::Crt
              ? centredIn(
                    whole_display,
                    {width, std::min(display.height, static_cast<int>(width * proportions.height /
                                                                      proportions.width))})
              : centredIn(whole_display, {width, kRows * cell.height});
      return placed(whole_display, shape_box, cell, cell_pixels);
    }
  }
  const bool fill = shape == FitShape::Display;
  const PixelSize cell = fill ? PixelSize{display.width / kColumns, display.height / kRows}
                              : largestCellsOfShape(whole_display, proportions);
  // A display that cannot give every cell a pixel shows nothing but black.
  if (cell.width < 1 || cell.height < 1) return {whole_display, {}, {}, {}, {}};
  return placed(whole_display, fill ? whole_display : largestOfShape(display, proportions), cell,
                cell_pixels);
}

PixelSize leastWholeSize(PixelSize cell_pixels, FitRule rule) {
  const FitShape shape = fitShapeOf(rule) == FitShape::Crt ? FitShape::Crt : FitShape::Picture;
  const PixelSize cell = wholeCell(cell_pixels, shape, 1);
  return {kColumns * cell.width, kRows * cell.height};
}

PixelBox cellsBox(const CellFit& fit, int column, int row, int columns, int rows) {
  return {fit.picture.x + column * fit.cell.width, fit.picture.y + row * fit.cell.height,
          columns * fit.cell.width, rows * fit.cell.height};
}

}  // namespace chroma80
