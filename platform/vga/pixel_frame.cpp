/*
 * Keeps a display in step with a text screen. A new fit or invalidate() marks it stale, so the
 * next draw() repaints everything; later ones compare against the recorded frame and redraw just
 * the differing cells.
 */
#include "platform/vga/pixel_frame.h"

#include "platform/vga/vga_picture.h"

namespace chroma80 {

PixelFrame::PixelFrame(const Font& font)
    : font_(font), picture_(static_cast<std::size_t>(kPictureWidth) * kRows * font.height) {}

void PixelFrame::fitTo(PixelSize display, const CellFit& fit) {
  // Repeating the same fit does not force a whole redraw.
  if (display == size_ && fit == fit_) return;
  size_ = display;
  fit_ = fit;
  stale_ = true;
}

std::vector<PixelBox> PixelFrame::draw(const ScreenBuffer& screen, bool blink_visible,
                                       DisplayPixels display) {
  const ShownFrame wanted{screen, blink_visible};
  if (stale_) {
    // Black outside the picture's frame, as a monitor's border around the picture.
    drawPictureInto(screen, font_, blink_visible, picture_);
    drawWholeDisplay(picture_, screen, fit_, size_, display);
    shown_ = wanted;
    stale_ = false;
    return {{0, 0, size_.width, size_.height}};
  }
  // Compared before shown_ is overwritten, while it still describes what picture_ and the display
  // hold.
  const CellSet cells = changedCells(shown_, wanted, font_);
  shown_ = wanted;
  if (cells.none()) return {};
  drawCellsInto(screen, font_, blink_visible, cells, picture_);
  return drawChangedCells(picture_, screen, fit_, cells, display);
}

bool PixelFrame::blinkChangesLook(const ScreenBuffer& screen) const {
  return anyBlinkChangesLook(screen, font_);
}

}  // namespace chroma80
