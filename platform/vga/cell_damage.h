// What a picture already shown needs to become another: the cells whose pixels differ, and the
// boxes of the picture they make, so that a front-end draws only those cells and sends only those
// boxes to its display. Pure.
#pragma once

#include <vector>

#include "console/screen_buffer.h"
#include "platform/vga/font.h"
#include "platform/vga/picture_fit.h"
#include "platform/vga/vga_picture.h"

namespace chroma80 {

// A screen as drawn: its bytes and the blink phase it was drawn in.
struct ShownFrame {
  ScreenBuffer buffer{};
  bool blink_visible = true;
};

// The cells whose bytes differ, and those whose look changes with the blink phase where the two
// phases differ.
CellSet changedCells(const ShownFrame& before, const ShownFrame& after, const Font& font);

// A box of whole cells, from 0.
struct CellBox {
  int column = 0;
  int row = 0;
  int columns = 0;
  int rows = 0;
  bool operator==(const CellBox&) const = default;
};

// Each display request has its cost, so a frame is sent in a few boxes: runs of cells along a row,
// joined down the rows where they line up; where that would be more than kMaxCellBoxes, one span
// a row (from its first changed cell to its last), joined likewise. Every cell of the set is in
// exactly one box; a box may hold unchanged cells only in the second form.
inline constexpr int kMaxCellBoxes = 32;
std::vector<CellBox> cellBoxes(const CellSet& cells);

// The picture's pixels that a box of cells covers.
PixelBox pictureRegion(const CellBox& box, const Font& font);

}  // namespace chroma80
