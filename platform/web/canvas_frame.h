// The picture as the canvas takes it: RGBA bytes of the 720x400 VGA picture, brought up to date
// where it changed, by the same damage rule as the window (the random fill changes one cell a
// clock tick; a blink phase changes the blinking cells), and handed over in those boxes only.
// Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "console/screen_buffer.h"
#include "platform/vga/cell_damage.h"
#include "platform/vga/font.h"

namespace chroma80 {

class CanvasFrame {
 public:
  explicit CanvasFrame(const Font& font);

  // Redraws what looks different from the last update; gives the boxes of the picture to put on
  // the canvas, none if nothing changed.
  std::vector<PixelBox> update(const ScreenBuffer& buffer, bool blink_visible);

  std::span<const std::uint8_t> rgba() const { return rgba_; }
  int width() const;
  int height() const { return kRows * font_.height; }
  bool blinkVisibleShown() const { return !shown_ || shown_->blink_visible; }
  const Font& font() const { return font_; }

 private:
  Font font_;
  std::vector<std::uint32_t> picture_;  // 0xRRGGBB, as the VGA picture draws it
  std::vector<std::uint8_t> rgba_;
  std::optional<ShownFrame> shown_;
};

}  // namespace chroma80
