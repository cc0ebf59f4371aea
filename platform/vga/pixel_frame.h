// What a display of pixels shows of the VGA picture, and how to bring it up to date: the window,
// full screen, the Linux console's framebuffer and the web page's canvas each keep one. It holds
// the last frame drawn (the screen and its blink phase), the 720x400 picture of it and the fit on
// the display, and draws by one rule: the whole display where what it shows is not known (at the
// start, after a new fit, after invalidate()), otherwise only the cells that look different, in a
// few boxes. Pure: the display's pixels are passed in.
#pragma once

#include <cstdint>
#include <vector>

#include "console/screen_buffer.h"
#include "platform/vga/cell_damage.h"
#include "platform/vga/font.h"
#include "platform/vga/picture_fit.h"
#include "platform/vga/scaled_picture.h"

namespace chroma80 {

class PixelFrame {
 public:
  explicit PixelFrame(const Font& font);

  // The display's size and the picture's fit on it; where either changes, the next draw is whole.
  void fitTo(PixelSize display, const CellFit& fit);
  // What the display shows is not known any more: the next draw is whole.
  void invalidate() { stale_ = true; }
  bool stale() const { return stale_; }

  // Brings the display's pixels up to date with the screen in this blink phase; gives the boxes
  // of the display that changed (the whole display where it was stale, none if nothing changed).
  std::vector<PixelBox> draw(const ScreenBuffer& screen, bool blink_visible, DisplayPixels display);

  // Whether the screen looks different in the two blink phases.
  bool blinkChangesLook(const ScreenBuffer& screen) const;

  const Font& font() const { return font_; }
  PixelSize size() const { return size_; }
  const CellFit& fit() const { return fit_; }
  bool blinkVisibleShown() const { return shown_.blink_visible; }

 private:
  Font font_;
  std::vector<std::uint32_t> picture_;  // 0xRRGGBB, as the VGA picture draws it
  PixelSize size_;
  CellFit fit_;
  ShownFrame shown_;
  bool stale_ = true;
};

}  // namespace chroma80
