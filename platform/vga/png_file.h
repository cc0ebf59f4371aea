// Pictures as PNG files, scaled up by whole numbers with each pixel a square block.
#pragma once

#include <string>

#include "platform/vga/vga_picture.h"

namespace chroma80 {

// Throws std::runtime_error("cannot write PATH: reason") on failure.
void writePng(const std::string& path, const Picture& picture, int scale);

}  // namespace chroma80
