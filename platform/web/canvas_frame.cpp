/*
 * Fits the picture to the page's area and keeps its pixels. A resize that changes the fit renews
 * the buffer and the frame's layout together, since update draws into that buffer by that layout.
 * The boxes update returns then refer to the bytes rgba exposes.
 */
#include "platform/web/canvas_frame.h"

#include "platform/vga/vga_picture.h"

namespace chroma80 {

CanvasFit fitCanvas(PixelSize area, bool full_screen, const Font& font) {
  const PixelSize cell_pixels{kCellWidth, font.height};
  const CellFit fit = fitCells(area, cell_pixels, full_screen ? FitRule::Fill : FitRule::Square);
  // One short side is enough to pan: 25 rows of a 16-line font need 400 lines, so 1000x300 pans.
  if (fit.cell.width >= cell_pixels.width && fit.cell.height >= cell_pixels.height) {
    return {fit, area, false};
  }
  const PixelSize picture{kPictureWidth, kRows * font.height};
  return {fitCells(picture, cell_pixels, FitRule::Whole), picture, true};
}

CanvasFrame::CanvasFrame(const Font& font)
    : frame_(font),
      fitted_(fitCanvas({kPictureWidth, kRows * font.height}, false, font)),
      area_{kPictureWidth, kRows * font.height},
      canvas_(static_cast<std::size_t>(kPictureWidth) * kRows * font.height) {
  frame_.fitTo(fitted_.canvas, fitted_.fit);
}

bool CanvasFrame::resize(PixelSize area, bool full_screen) {
  if (area == area_ && full_screen == full_screen_) return false;
  area_ = area;
  full_screen_ = full_screen;
  CanvasFit fitted = fitCanvas(area, full_screen, frame_.font());
  // Two areas both too small give the same 1:1 canvas, so its pixels are kept.
  if (fitted == fitted_) return false;
  fitted_ = std::move(fitted);
  canvas_.assign(static_cast<std::size_t>(fitted_.canvas.width) * fitted_.canvas.height, 0);
  frame_.fitTo(fitted_.canvas, fitted_.fit);
  frame_.invalidate();  // a new canvas, even where the fit is the same
  return true;
}

std::span<const std::uint8_t> CanvasFrame::rgba() const {
  // A view into canvas_: take it again after a resize that returned true.
  return {reinterpret_cast<const std::uint8_t*>(canvas_.data()), canvas_.size() * 4};
}

std::vector<PixelBox> CanvasFrame::update(const ScreenBuffer& buffer, bool blink_visible) {
  return frame_.draw(buffer, blink_visible,
                     {canvas_.data(), fitted_.canvas.width, 0xFF000000u, true});
}

}  // namespace chroma80
