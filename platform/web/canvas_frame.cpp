/*
 * Keeps a canvas-sized RGBA image of the text screen up to date. update() compares the wanted
 * frame with the last one shown, redraws the differing cells in the unscaled picture, and scales
 * those onto the canvas; resize() discards the remembered frame when the fit changes, which makes
 * the next update draw everything.
 */
#include "platform/web/canvas_frame.h"

#include "platform/vga/scaled_picture.h"
#include "platform/vga/vga_picture.h"

namespace chroma80 {

CanvasFit fitCanvas(PixelSize area, bool full_screen, const Font& font) {
  const PixelSize cell_pixels{kCellWidth, font.height};
  const FitRule rule =
      full_screen ? FitRule{FitShape::Display, false} : FitRule{FitShape::Picture, false};
  const CellFit fit = fitCells(area, cell_pixels, rule);
  // Both directions must reach 1:1: with a 16-row font, a 9x15 cell is already too small and the
  // page pans.
  if (fit.cell.width >= cell_pixels.width && fit.cell.height >= cell_pixels.height) {
    return {fit, area, false};
  }
  const PixelSize picture{kPictureWidth, kRows * font.height};
  return {fitCells(picture, cell_pixels, {FitShape::Picture, true}), picture, true};
}

CanvasFrame::CanvasFrame(const Font& font)
    : font_(font),
      picture_(static_cast<std::size_t>(kPictureWidth) * kRows * font.height),
      fitted_(fitCanvas({kPictureWidth, kRows * font.height}, false, font)),
      canvas_(static_cast<std::size_t>(kPictureWidth) * kRows * font.height) {}

void CanvasFrame::resize(PixelSize area, bool full_screen) {
  CanvasFit fitted = fitCanvas(area, full_screen, font_);
  // An unchanged fit keeps the canvas and the remembered frame, so updates stay partial.
  if (fitted == fitted_) return;
  fitted_ = std::move(fitted);
  canvas_.assign(static_cast<std::size_t>(fitted_.canvas.width) * fitted_.canvas.height, 0);
  shown_.reset();
}

// A view of canvas_, to be fetched again after a resize, which may move the storage.
std::span<const std::uint8_t> CanvasFrame::rgba() const {
  return {reinterpret_cast<const std::uint8_t*>(canvas_.data()), canvas_.size() * 4};
}

std::vector<PixelBox> CanvasFrame::update(const ScreenBuffer& buffer, bool blink_visible) {
  const ShownFrame wanted{buffer, blink_visible};
  const DisplayPixels canvas{canvas_.data(), fitted_.canvas.width, 0xFF000000u, true};
  if (!shown_) {
    drawPictureInto(buffer, font_, blink_visible, picture_);
    drawWholeDisplay(picture_, buffer, fitted_.fit, fitted_.canvas, canvas);
    shown_ = wanted;
    return {{0, 0, fitted_.canvas.width, fitted_.canvas.height}};
  }
  // Compared before shown_ is overwritten, since it holds the previous frame.
  const CellSet cells = changedCells(*shown_, wanted, font_);
  shown_ = wanted;
  if (cells.none()) return {};
  drawCellsInto(buffer, font_, blink_visible, cells, picture_);
  return drawChangedCells(picture_, buffer, fitted_.fit, cells, canvas);
}

}  // namespace chroma80
