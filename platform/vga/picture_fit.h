// Where the 720x400 picture goes on a display and which display pixels show each picture pixel,
// as a monitor fed the VGA's signal spreads it over its screen. Pure: sizes in, boxes and edges
// out, so that every front-end that draws pixels (the window, the web page) applies one rule.
//
// The rule: the picture fills the box; each picture column gets the display columns whose centres
// fall inside it (nearest pixel), so on 1920 pixels 720 columns take 3, 2, 3, 3, 2, 3... and the
// rows likewise; no column ever differs from another by more than one pixel.
#pragma once

#include <cstdint>
#include <span>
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

struct FitRule {
  // The same whole number of display pixels for every picture pixel across (and down, unless the
  // CRT shape stretches the rows), centred on black; otherwise the picture is spread to the box.
  bool whole_numbers = false;
  // The picture keeps the 4:3 shape a CRT gives 720x400; without it and without whole numbers,
  // the picture takes the display's own shape, as a monitor fills its screen.
  bool crt_shape = false;
};

// The box the picture fills on a display of this size. A display smaller than the picture at
// whole numbers gets the picture shrunk to fit, in the same shape.
PixelBox fitPicture(PixelSize display, PixelSize picture, FitRule rule);

// The first of the shown pixels that picture pixel i spreads over, for i from 0 to picture_length
// (which gives shown_length): picture pixel i covers [edge(i), edge(i + 1)).
int spreadEdge(int i, int picture_length, int shown_length);
std::vector<int> spreadEdges(int picture_length, int shown_length);

// A picture's pixels laid over a box of the display.
struct PictureSpread {
  PixelBox box;
  std::vector<int> column_edges;  // picture width + 1 entries, from box.x
  std::vector<int> row_edges;     // picture height + 1 entries, from box.y
};

PictureSpread spreadPicture(PixelSize display, PixelSize picture, FitRule rule);

// The display pixels that show a region of the picture.
PixelBox shownBox(const PictureSpread& spread, PixelBox region);

// Draws a region of the picture (0xRRGGBB pixels, row by row) into 32-bit display pixels, each
// OR-ed with pixel_bits (an opaque alpha, where the display has one); pitch_pixels is the
// display's row length.
void scaleRegion(std::span<const std::uint32_t> picture, int picture_width,
                 const PictureSpread& spread, PixelBox region, std::uint32_t pixel_bits,
                 std::uint32_t* display, int pitch_pixels);

}  // namespace chroma80
