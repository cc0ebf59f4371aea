#include "platform/vga/png_file.h"

#include <stb_image_write.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace chroma80 {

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
  errno = 0;
  if (stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) == 0) {
    throw std::runtime_error("cannot write " + path + ": " +
                             (errno ? std::strerror(errno) : "the PNG writer failed"));
  }
}

}  // namespace chroma80
