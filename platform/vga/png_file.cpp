#include "platform/vga/png_file.h"

#include <stb_image_write.h>

#include <new>
#include <stdexcept>
#include <vector>

#include "platform/common/output_file.h"

namespace chroma80 {
namespace {

struct EncodedPng {
  std::vector<std::uint8_t> bytes;
  bool out_of_memory = false;
};

// Called from the C encoder, so nothing may be thrown through it.
void appendPngBytes(void* context, void* data, int size) {
  auto& png = *static_cast<EncodedPng*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  try {
    png.bytes.insert(png.bytes.end(), bytes, bytes + size);
  } catch (const std::bad_alloc&) {
    png.out_of_memory = true;
  }
}

}  // namespace

void writePng(const std::string& path, const Picture& picture, int scale) {
  const int width = picture.width * scale;
  const int height = picture.height * scale;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* source = picture.pixels.data() + (y / scale) * picture.width;
    std::uint8_t* out = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = source[x / scale];
      *out++ = static_cast<std::uint8_t>(pixel >> 16);
      *out++ = static_cast<std::uint8_t>(pixel >> 8);
      *out++ = static_cast<std::uint8_t>(pixel);
    }
  }
  // Encoded in memory first: the file is then written and checked as a whole.
  EncodedPng png;
  if (stbi_write_png_to_func(appendPngBytes, &png, width, height, 3, rgb.data(), width * 3) == 0 ||
      png.out_of_memory) {
    throw std::runtime_error("cannot write " + path + ": the PNG encoder ran out of memory");
  }
  writeWholeFile(path, png.bytes);
}

}  // namespace chroma80
