// The picture as the canvas takes it: RGBA bytes in the canvas's own (device) pixels, the VGA
// picture fitted to the page's area by the fit rule (platform/vga/picture_fit.h) in device pixels,
// so a phone at devicePixelRatio 3 fills its width cell by cell; brought up to date where it
// changed, by the same damage rule as the window (the random fill changes one cell a clock tick; a
// blink phase changes the blinking cells), and handed over in those boxes only. Pure.
//
// Below 720x400 device pixels the picture is not shrunk, which would drop lines of the crosshatch
// and the dots (a missing line reads as a fault of the monitor) or merge them: it is shown at 1:1
// and the page pans over it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "console/screen_buffer.h"
#include "platform/vga/font.h"
#include "platform/vga/picture_fit.h"
#include "platform/vga/pixel_frame.h"

namespace chroma80 {

// The rule for the page: the picture's own shape in a page, the display's in full screen; 1:1 to
// pan over where the area is smaller than the picture.
struct CanvasFit {
  CellFit fit;
  PixelSize canvas;  // the canvas's size in device pixels
  bool pans = false;
  bool operator==(const CanvasFit&) const = default;
};
CanvasFit fitCanvas(PixelSize area, bool full_screen, const Font& font);

class CanvasFrame {
 public:
  // At first the canvas is the 720x400 picture at 1:1.
  explicit CanvasFrame(const Font& font);

  // A new area (device pixels) for the canvas, or full screen or not; the next update draws the
  // whole canvas if that changes its fit. Gives whether it did.
  bool resize(PixelSize area, bool full_screen);

  // Redraws what looks different from the last update; gives the boxes of the canvas to put on
  // the page, none if nothing changed.
  std::vector<PixelBox> update(const ScreenBuffer& buffer, bool blink_visible);

  std::span<const std::uint8_t> rgba() const;
  int width() const { return fitted_.canvas.width; }
  int height() const { return fitted_.canvas.height; }
  const CanvasFit& fitted() const { return fitted_; }
  bool blinkVisibleShown() const { return frame_.blinkVisibleShown(); }
  const Font& font() const { return frame_.font(); }
  bool blinkChangesLook(const ScreenBuffer& buffer) const {
    return frame_.blinkChangesLook(buffer);
  }

 private:
  PixelFrame frame_;
  CanvasFit fitted_;
  // The area the fit was made for: asked every frame, it is fitted again only when it changes.
  PixelSize area_;
  bool full_screen_ = false;
  std::vector<std::uint32_t> canvas_;  // RGBA bytes, four to a pixel
};

}  // namespace chroma80
