// The one UTF-8 decoder: the terminal's input, the window's text events, the script reader and the
// font's Unicode table all read UTF-8 through it. Overlong forms, surrogates and code points past
// U+10FFFF are broken, as are stray continuation bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace chroma80 {

struct Utf8Result {
  enum class Status : std::uint8_t { CodePoint, NeedsMore, Broken };
  Status status;
  char32_t code_point;  // for CodePoint
  std::size_t length;   // bytes taken: the sequence for CodePoint, the bad bytes for Broken
};

// Decodes the code point at the front of the bytes. NeedsMore where the bytes stop inside a
// sequence that could still be good; Broken with the length of the bytes to skip otherwise.
Utf8Result decodeUtf8(std::span<const std::uint8_t> bytes);

void appendUtf8(std::string& out, char32_t code_point);

}  // namespace chroma80
