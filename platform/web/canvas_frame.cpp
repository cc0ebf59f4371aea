#include "platform/web/canvas_frame.h"

#include <algorithm>

#include "platform/vga/vga_picture.h"

namespace chroma80 {

CanvasFrame::CanvasFrame(const Font& font)
    : font_(font), rgba_(static_cast<std::size_t>(kPictureWidth) * kRows * font.height * 4) {}

int CanvasFrame::width() const {
  return kPictureWidth;
}

void CanvasFrame::drawCell(int row, int column, std::uint8_t character, std::uint8_t attribute,
                           bool blink_visible) {
  for (int scanline = 0; scanline < font_.height; ++scanline) {
    const auto pixels = cellScanline(character, attribute, scanline, font_, blink_visible);
    std::uint8_t* out =
        rgba_.data() + (static_cast<std::size_t>(row * font_.height + scanline) * kPictureWidth +
                        static_cast<std::size_t>(column) * kCellWidth) *
                           4;
    for (const std::uint32_t pixel : pixels) {
      *out++ = static_cast<std::uint8_t>(pixel >> 16);
      *out++ = static_cast<std::uint8_t>(pixel >> 8);
      *out++ = static_cast<std::uint8_t>(pixel);
      *out++ = 0xFF;
    }
  }
}

std::optional<CanvasRegion> CanvasFrame::update(const ScreenBuffer& buffer, bool blink_visible) {
  const bool phase_changed = blink_visible != shown_blink_visible_;
  int top = kRows, bottom = -1, left = kColumns, right = -1;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const int offset = cellOffset(row + 1, column + 1);
      const std::uint8_t character = buffer[offset];
      const std::uint8_t attribute = buffer[offset + 1];
      const bool changed = !shown_ || (*shown_)[offset] != character ||
                           (*shown_)[offset + 1] != attribute ||
                           (phase_changed && blinks(attribute));
      if (!changed) continue;
      drawCell(row, column, character, attribute, blink_visible);
      top = std::min(top, row);
      bottom = std::max(bottom, row);
      left = std::min(left, column);
      right = std::max(right, column);
    }
  }
  shown_ = buffer;
  shown_blink_visible_ = blink_visible;
  if (bottom < 0) return std::nullopt;
  return CanvasRegion{left * kCellWidth, top * font_.height, (right - left + 1) * kCellWidth,
                      (bottom - top + 1) * font_.height};
}

}  // namespace chroma80
