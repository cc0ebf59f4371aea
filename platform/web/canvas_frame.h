// The picture as the canvas takes it: RGBA bytes of the 720x400 VGA picture, brought up to date
// cell by cell, so that a frame redraws and hands over only the cells that changed (the random
// fill changes one cell a clock tick) and a blink phase only the blinking cells. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "console/screen_buffer.h"
#include "platform/vga/font.h"

namespace chroma80 {

// A rectangle of the picture, in pixels, that a frame changed.
struct CanvasRegion {
  int x, y, width, height;
  friend bool operator==(const CanvasRegion&, const CanvasRegion&) = default;
};

class CanvasFrame {
 public:
  explicit CanvasFrame(const Font& font);

  // Redraws the cells that differ from the last update; gives the rectangle around them, or none
  // if nothing changed.
  std::optional<CanvasRegion> update(const ScreenBuffer& buffer, bool blink_visible);

  std::span<const std::uint8_t> rgba() const { return rgba_; }
  bool blinkVisibleShown() const { return shown_blink_visible_; }
  int width() const;
  int height() const { return kRows * font_.height; }

 private:
  void drawCell(int row, int column, std::uint8_t character, std::uint8_t attribute,
                bool blink_visible);

  Font font_;
  std::vector<std::uint8_t> rgba_;
  std::optional<ScreenBuffer> shown_;
  bool shown_blink_visible_ = true;
};

}  // namespace chroma80
