// The PSF parser on any bytes; a font it accepts draws every character in many attributes, in
// the blink phase the last byte chooses.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/vga/font.h"
#include "platform/vga/vga_picture.h"

namespace chroma80 {
namespace {

ScreenBuffer everyCharacterInEveryAttribute() {
  ScreenBuffer buffer{};
  for (std::size_t cell = 0; cell < buffer.size() / 2; ++cell) {
    buffer[cell * 2] = static_cast<std::uint8_t>(cell);
    buffer[cell * 2 + 1] = static_cast<std::uint8_t>(cell * 7 + cell / 256);
  }
  return buffer;
}

}  // namespace
}  // namespace chroma80

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace chroma80;
  static const ScreenBuffer kScreen = everyCharacterInEveryAttribute();
  Font font;
  try {
    font = parsePsf(std::span<const std::uint8_t>(data, size));
  } catch (const FontError&) {
    return 0;
  }
  if (font.height < 1 || font.height > kMaxGlyphHeight) std::abort();
  // One blink phase an input: the picture is big, and more inputs a second find more.
  const Picture picture = drawPicture(kScreen, font, (data[size - 1] & 1) != 0);
  if (picture.pixels.size() != static_cast<std::size_t>(kPictureWidth) * kRows * font.height) {
    std::abort();
  }
  return 0;
}
