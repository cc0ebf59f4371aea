#include "platform/vga/picture_fit.h"

#include <algorithm>
#include <cstring>

namespace chroma80 {
namespace {

// The largest box of shape_width:shape_height that fits the display, centred.
PixelBox largestOfShape(PixelSize display, std::int64_t shape_width, std::int64_t shape_height) {
  PixelBox box;
  if (display.width * shape_height <= display.height * shape_width) {
    box.width = display.width;
    box.height = static_cast<int>(display.width * shape_height / shape_width);
  } else {
    box.height = display.height;
    box.width = static_cast<int>(display.height * shape_width / shape_height);
  }
  return box;
}

PixelBox centred(PixelSize display, PixelBox box) {
  box.x = (display.width - box.width) / 2;
  box.y = (display.height - box.height) / 2;
  return box;
}

}  // namespace

PixelBox fitPicture(PixelSize display, PixelSize picture, FitRule rule) {
  if (!rule.whole_numbers && !rule.crt_shape) return {0, 0, display.width, display.height};
  if (picture.width <= 0 || picture.height <= 0) return {};
  // The picture's shape: its own (square pixels), or the CRT's 4:3 at the picture's width.
  const PixelSize shape =
      rule.crt_shape ? PixelSize{picture.width, picture.width * 3 / 4} : picture;
  if (rule.whole_numbers) {
    const int scale = std::min(display.width / shape.width, display.height / shape.height);
    if (scale >= 1) {
      return centred(display, {0, 0, shape.width * scale, shape.height * scale});
    }
  }
  return centred(display, largestOfShape(display, shape.width, shape.height));
}

int spreadEdge(int i, int picture_length, int shown_length) {
  if (picture_length <= 0) return 0;
  // Shown pixel d shows picture pixel floor((d + 1/2) * picture / shown), the one under its
  // centre; picture pixel i starts at the first d for which that reaches i.
  const std::int64_t numerator = 2 * std::int64_t{i} * shown_length - picture_length;
  if (numerator <= 0) return 0;
  const std::int64_t denominator = 2 * std::int64_t{picture_length};
  return static_cast<int>(
      std::min<std::int64_t>(shown_length, (numerator + denominator - 1) / denominator));
}

std::vector<int> spreadEdges(int picture_length, int shown_length) {
  std::vector<int> edges(static_cast<std::size_t>(std::max(picture_length, 0)) + 1);
  for (int i = 0; i < static_cast<int>(edges.size()); ++i) {
    edges[i] = spreadEdge(i, picture_length, shown_length);
  }
  return edges;
}

PictureSpread spreadPicture(PixelSize display, PixelSize picture, FitRule rule) {
  PictureSpread spread;
  spread.box = fitPicture(display, picture, rule);
  spread.column_edges = spreadEdges(picture.width, spread.box.width);
  spread.row_edges = spreadEdges(picture.height, spread.box.height);
  return spread;
}

PixelBox shownBox(const PictureSpread& spread, PixelBox region) {
  const int left = spread.column_edges[region.x];
  const int top = spread.row_edges[region.y];
  return {spread.box.x + left, spread.box.y + top,
          spread.column_edges[region.x + region.width] - left,
          spread.row_edges[region.y + region.height] - top};
}

void scaleRegion(std::span<const std::uint32_t> picture, int picture_width,
                 const PictureSpread& spread, PixelBox region, std::uint32_t pixel_bits,
                 std::uint32_t* display, int pitch_pixels) {
  const PixelBox shown = shownBox(spread, region);
  if (shown.width <= 0) return;
  const std::size_t row_bytes = static_cast<std::size_t>(shown.width) * sizeof(std::uint32_t);
  for (int y = region.y; y < region.y + region.height; ++y) {
    const int top = spread.box.y + spread.row_edges[y];
    const int bottom = spread.box.y + spread.row_edges[y + 1];
    if (top == bottom) continue;  // a row that a display smaller than the picture leaves out
    std::uint32_t* const first_row = display + std::ptrdiff_t{top} * pitch_pixels + shown.x;
    std::uint32_t* out = first_row;
    const std::uint32_t* in = picture.data() + std::ptrdiff_t{y} * picture_width;
    for (int x = region.x; x < region.x + region.width; ++x) {
      const int width = spread.column_edges[x + 1] - spread.column_edges[x];
      out = std::fill_n(out, width, in[x] | pixel_bits);
    }
    for (int row = top + 1; row < bottom; ++row) {
      std::memcpy(display + std::ptrdiff_t{row} * pitch_pixels + shown.x, first_row, row_bytes);
    }
  }
}

}  // namespace chroma80
