// The VGA picture drawn onto a display's 32-bit pixels by the fit rule (picture_fit.h): the cells
// spread cell by cell, the frame's few pixels left over around them in the background colour of
// the nearest edge cell (so a solid field lights every pixel, and a black border stays black), and
// black outside the frame. Every front-end that draws pixels goes through here: the window, full
// screen, the web page's canvas, the Linux console's framebuffer. Pure: pixels in, pixels out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "console/screen_buffer.h"
#include "platform/vga/cell_damage.h"
#include "platform/vga/picture_fit.h"
#include "platform/vga/vga_picture.h"

namespace chroma80 {

// A display's pixels, 32 bits each, row by row: 0xRRGGBB in the low 24 bits, or, for a canvas,
// the bytes red, green, blue in that order in memory (0xBBGGRR on a little-endian machine).
struct DisplayPixels {
  std::uint32_t* pixels = nullptr;
  int pitch_pixels = 0;          // the length of a row, in pixels
  std::uint32_t pixel_bits = 0;  // OR-ed into every pixel: an opaque alpha, where there is one
  bool rgb_bytes = false;        // red first in memory, as a canvas's image data holds it
};

// The picture as vga_picture.h draws it: kPictureWidth wide, kRows * font height high, 0xRRGGBB.
using PicturePixels = std::span<const std::uint32_t>;

// The display boxes of the frame's pixels beside the cell (column, row from 0) that take its
// background colour: none for a cell away from the edges, up to three for a corner cell (the
// corners of the frame go with the corner cells).
std::vector<PixelBox> marginBoxesOf(const CellFit& fit, int column, int row);

// Draws a block of cells from the picture.
void drawScaledCells(PicturePixels picture, const CellFit& fit, const CellBox& cells,
                     DisplayPixels display);

// Draws the whole display of this size: black outside the frame, the margins, every cell.
void drawWholeDisplay(PicturePixels picture, const ScreenBuffer& buffer, const CellFit& fit,
                      PixelSize display_size, DisplayPixels display);

// Draws the cells of the set and the margins of those at the edge; gives the display boxes that
// changed (a few: where the pieces would be many, one box around them all).
std::vector<PixelBox> drawChangedCells(PicturePixels picture, const ScreenBuffer& buffer,
                                       const CellFit& fit, const CellSet& cells,
                                       DisplayPixels display);

}  // namespace chroma80
