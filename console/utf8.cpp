/*
 * Turns bytes into code points and back, one at a time, with no state kept between calls. The
 * decoder takes the sequence length, the first bits and the smallest code point allowed from the
 * lead byte, then adds six bits from each continuation byte. NeedsMore comes with length 0, so a
 * caller keeps its bytes and decodes again from the same lead byte.
 */
#include "console/utf8.h"

namespace chroma80 {
namespace {

constexpr bool isContinuation(std::uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

Utf8Result decodeUtf8(std::span<const std::uint8_t> bytes) {
  using Status = Utf8Result::Status;
  if (bytes.empty()) return {Status::NeedsMore, 0, 0};
  const std::uint8_t lead = bytes[0];
  if (lead < 0x80) return {Status::CodePoint, lead, 1};
  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07, smallest = 0x10000;
  } else {
    return {Status::Broken, 0, 1};  // a continuation byte, C0/C1 or F5-FF
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return {Status::NeedsMore, 0, 0};
    // Skips only the bytes before the misfit, which may itself start a code point: E2 41 gives
    // length 1, and decoding can resume at 41.
    if (!isContinuation(bytes[i])) return {Status::Broken, 0, i};
    code_point = code_point << 6 | (bytes[i] & 0x3F);
    // Overlong, surrogate and too-large forms show by the second byte: stop there.
    if (i == 1) {
      // The range still reachable, with the remaining bits all 0 or all 1. E0 80 reaches 0 to 3F,
      // below 800; ED A0 starts at D800, a surrogate; F4 90 starts at 110000.
      const char32_t least_possible = code_point << 6 * (length - 2);
      const char32_t most_possible = least_possible | ((1u << 6 * (length - 2)) - 1);
      if (most_possible < smallest || least_possible > 0x10FFFF ||
          (least_possible >= 0xD800 && least_possible <= 0xDFFF)) {
        return {Status::Broken, 0, 1};
      }
    }
  }
  return {Status::CodePoint, code_point, length};
}

// Tries the ranges from the smallest up, so the shortest form is written: U+00E9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace chroma80
