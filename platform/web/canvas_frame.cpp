#include "platform/web/canvas_frame.h"

#include "platform/vga/vga_picture.h"

namespace chroma80 {

CanvasFrame::CanvasFrame(const Font& font)
    : font_(font),
      picture_(static_cast<std::size_t>(kPictureWidth) * kRows * font.height),
      rgba_(picture_.size() * 4) {}

int CanvasFrame::width() const {
  return kPictureWidth;
}

std::vector<PixelBox> CanvasFrame::update(const ScreenBuffer& buffer, bool blink_visible) {
  const ShownFrame wanted{buffer, blink_visible};
  const CellSet cells = shown_ ? changedCells(*shown_, wanted, font_) : CellSet().set();
  shown_ = wanted;
  std::vector<PixelBox> regions;
  if (cells.none()) return regions;
  drawCellsInto(buffer, font_, blink_visible, cells, picture_);
  for (const CellBox& box : cellBoxes(cells)) {
    const PixelBox region = pictureRegion(box, font_);
    for (int y = region.y; y < region.y + region.height; ++y) {
      for (int x = region.x; x < region.x + region.width; ++x) {
        const auto at = static_cast<std::size_t>(y) * kPictureWidth + static_cast<std::size_t>(x);
        const std::uint32_t pixel = picture_[at];
        rgba_[4 * at] = static_cast<std::uint8_t>(pixel >> 16);
        rgba_[4 * at + 1] = static_cast<std::uint8_t>(pixel >> 8);
        rgba_[4 * at + 2] = static_cast<std::uint8_t>(pixel);
        rgba_[4 * at + 3] = 0xFF;
      }
    }
    regions.push_back(region);
  }
  return regions;
}

}  // namespace chroma80
