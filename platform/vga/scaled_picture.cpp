/*
 * Copies a drawn VGA picture onto a display's pixels, stretching or dropping picture pixels by the
 * edge tables in CellFit. drawWholeDisplay paints everything: the black surround, the margins,
 * then the cells. drawChangedCells repaints only the cells of a set with their margins and returns
 * the boxes it touched. Both rely on the picture already holding the current cells, and read the
 * screen buffer only for the margins' background colours. Nothing is clipped, so the fit must lie
 * inside the display.
 */
#include "platform/vga/scaled_picture.h"

#include <algorithm>
#include <cstring>

namespace chroma80 {
namespace {

// A 0xRRGGBB colour as the display holds it.
std::uint32_t asShown(std::uint32_t rgb, const DisplayPixels& display) {
  // Red and blue change places and green stays: 0x123456 becomes 0x563412.
  if (display.rgb_bytes) {
    rgb = (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
  }
  // OR-ed in after the swap, so the extra bits are not moved; with 0xFF000000 the example gives
  // 0xFF563412.
  return rgb | display.pixel_bits;
}

// An empty or negative size draws nothing, so callers can pass the leftover strips of a frame that
// fills the display.
void fillBox(PixelBox box, std::uint32_t colour, DisplayPixels display) {
  if (box.width <= 0) return;
  for (int y = box.y; y < box.y + box.height; ++y) {
    std::fill_n(display.pixels + std::ptrdiff_t{y} * display.pitch_pixels + box.x, box.width,
                asShown(colour, display));
  }
}

std::uint32_t backgroundAt(const ScreenBuffer& buffer, int column, int row) {
  // cellOffset counts rows and columns from 1; a cell's attribute is the byte after its character.
  return backgroundPixel(buffer[cellOffset(row + 1, column + 1) + 1]);
}

bool atEdge(int column, int row) {
  return column == 0 || row == 0 || column == kColumns - 1 || row == kRows - 1;
}

// The smallest box that holds them all; the list must not be empty.
PixelBox around(const std::vector<PixelBox>& boxes) {
  PixelBox all = boxes.front();
  for (const PixelBox& box : boxes) {
    // The far edges are worked out before x and y move, since they depend on the old ones. Joining
    // {0,0,10,10} to {20,5,10,10} gives right 30, bottom 15 and so {0,0,30,15}; with x moved
    // first, right would come out as 10.
    const int right = std::max(all.x + all.width, box.x + box.width);
    const int bottom = std::max(all.y + all.height, box.y + box.height);
    all.x = std::min(all.x, box.x);
    all.y = std::min(all.y, box.y);
    all.width = right - all.x;
    all.height = bottom - all.y;
  }
  return all;
}

}  // namespace

std::vector<PixelBox> marginBoxesOf(const CellFit& fit, int column, int row) {
  const PixelBox& frame = fit.frame;
  const PixelBox& picture = fit.picture;
  const PixelBox cell = cellsBox(fit, column, row, 1, 1);
  // The cell's stretch of the left and right margins reaches the frame's corners from the
  // corner cells; the top and bottom ones only span the cell.
  const int top = row == 0 ? frame.y : cell.y;
  const int bottom = row == kRows - 1 ? frame.y + frame.height : cell.y + cell.height;
  std::vector<PixelBox> boxes;
  // Drops empty strips, so a picture that fills its frame has no margin boxes.
  const auto add = [&boxes](PixelBox box) {
    if (box.width > 0 && box.height > 0) boxes.push_back(box);
  };
  // With the frame at 0,0 and the top left cell's box at {4,6,9,16}, this adds {0,0,4,22} and the
  // top strip below adds {4,0,9,6}: the corner is covered once.
  if (column == 0) add({frame.x, top, picture.x - frame.x, bottom - top});
  if (column == kColumns - 1) {
    const int right = picture.x + picture.width;
    add({right, top, frame.x + frame.width - right, bottom - top});
  }
  if (row == 0) add({cell.x, frame.y, cell.width, picture.y - frame.y});
  if (row == kRows - 1) {
    const int below = picture.y + picture.height;
    add({cell.x, below, cell.width, frame.y + frame.height - below});
  }
  return boxes;
}

void drawScaledCells(PicturePixels picture, const CellFit& fit, const CellBox& cells,
                     DisplayPixels display) {
  const int cell_width = static_cast<int>(fit.column_edges.size()) - 1;
  const int cell_height = static_cast<int>(fit.row_edges.size()) - 1;
  // The edge tables hold one entry more than the cell has pixels, so empty ones give -1 here;
  // returning also keeps zero out of the divisions below.
  if (fit.cell.width <= 0 || cell_width <= 0 || cell_height <= 0) return;
  const PixelBox shown = cellsBox(fit, cells.column, cells.row, cells.columns, cells.rows);
  const std::size_t row_bytes = static_cast<std::size_t>(shown.width) * sizeof(std::uint32_t);
  const int picture_width = kColumns * cell_width;
  for (int y = cells.row * cell_height; y < (cells.row + cells.rows) * cell_height; ++y) {
    const int row = y / cell_height, line = y % cell_height;
    const int top = fit.picture.y + row * fit.cell.height + fit.row_edges[line];
    const int bottom = fit.picture.y + row * fit.cell.height + fit.row_edges[line + 1];
    if (top == bottom) continue;  // a line that a cell lower than its pixels leaves out
    std::uint32_t* const first =
        display.pixels + std::ptrdiff_t{top} * display.pitch_pixels + shown.x;
    std::uint32_t* out = first;
    const std::uint32_t* in =
        picture.data() + std::ptrdiff_t{y} * picture_width + cells.column * cell_width;
    for (int column = 0; column < cells.columns; ++column) {
      for (int x = 0; x < cell_width; ++x) {
        // Equal edges write nothing, yet the source pixel is still consumed, which keeps in and
        // out in step.
        out = std::fill_n(out, fit.column_edges[x + 1] - fit.column_edges[x],
                          asShown(*in++, display));
      }
    }
    // The line's remaining rows are copies of the first, so colours are converted only once.
    for (int copy = top + 1; copy < bottom; ++copy) {
      std::memcpy(display.pixels + std::ptrdiff_t{copy} * display.pitch_pixels + shown.x, first,
                  row_bytes);
    }
  }
}

void drawWholeDisplay(PicturePixels picture, const ScreenBuffer& buffer, const CellFit& fit,
                      PixelSize display_size, DisplayPixels display) {
  const PixelBox& frame = fit.frame;
  // The bars above and below span the whole width and the side bars only the frame's height, so
  // the four do not overlap.
  fillBox({0, 0, display_size.width, frame.y}, 0, display);
  fillBox(
      {0, frame.y + frame.height, display_size.width, display_size.height - frame.y - frame.height},
      0, display);
  fillBox({0, frame.y, frame.x, frame.height}, 0, display);
  fillBox(
      {frame.x + frame.width, frame.y, display_size.width - frame.x - frame.width, frame.height}, 0,
      display);
  if (fit.cell.width <= 0) {
    fillBox(frame, 0, display);
    return;
  }
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (!atEdge(column, row)) continue;
      for (const PixelBox& box : marginBoxesOf(fit, column, row)) {
        fillBox(box, backgroundAt(buffer, column, row), display);
      }
    }
  }
  drawScaledCells(picture, fit, {0, 0, kColumns, kRows}, display);
}

// The picture must have the changed cells drawn into it before this is called.
std::vector<PixelBox> drawChangedCells(PicturePixels picture, const ScreenBuffer& buffer,
                                       const CellFit& fit, const CellSet& cells,
                                       DisplayPixels display) {
  std::vector<PixelBox> changed;
  if (fit.cell.width <= 0) return changed;
  for (const CellBox& box : cellBoxes(cells)) {
    drawScaledCells(picture, fit, box, display);
    changed.push_back(cellsBox(fit, box.column, box.row, box.columns, box.rows));
  }
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      // An edge cell's margin shows its background, so it is redrawn along with the cell.
      if (!atEdge(column, row) || !cells[row * kColumns + column]) continue;
      for (const PixelBox& box : marginBoxesOf(fit, column, row)) {
        fillBox(box, backgroundAt(buffer, column, row), display);
        changed.push_back(box);
      }
    }
  }
  // Checked after the margins are added, as they lengthen the list too.
  if (static_cast<int>(changed.size()) > kMaxCellBoxes) return {around(changed)};
  return changed;
}

}  // namespace chroma80
