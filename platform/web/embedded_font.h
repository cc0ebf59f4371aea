// console-data's VGA font, decompressed when the page is built and compiled into it, so that the
// page needs no file of its own.
#pragma once

#include <cstdint>
#include <span>

namespace chroma80 {

extern const std::span<const std::uint8_t> kEmbeddedFont;

}  // namespace chroma80
