#include "platform/files/message_text.h"

#include <cstdint>
#include <span>

#include "console/utf8.h"

namespace chroma80 {
namespace {

// Line and paragraph separators, bidirectional controls and zero-width marks.
bool isLayoutControl(char32_t code_point) {
  return code_point == 0x061C || (code_point >= 0x200B && code_point <= 0x200F) ||
         (code_point >= 0x2028 && code_point <= 0x202E) ||
         (code_point >= 0x2066 && code_point <= 0x2069) || code_point == 0xFEFF;
}

// Appends at most most_characters characters of text, escaped; gives the bytes taken.
std::size_t appendEscaped(std::string& out, std::string_view text, std::size_t most_characters) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  std::size_t at = 0;
  for (std::size_t shown = 0; at < bytes.size() && shown < most_characters; ++shown) {
    const std::uint8_t byte = bytes[at];
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      ++at;
      continue;
    }
    // Characters from U+00A0 up show as they are; C1 controls and broken bytes do not.
    const Utf8Result decoded = decodeUtf8(bytes.subspan(at));
    if (decoded.status == Utf8Result::Status::CodePoint && decoded.code_point >= 0xA0 &&
        !isLayoutControl(decoded.code_point)) {
      out.append(text.substr(at, decoded.length));
      at += decoded.length;
    } else {
      out += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
      ++at;
    }
  }
  return at;
}

}  // namespace

std::string escapedForMessage(std::string_view text) {
  std::string escaped;
  appendEscaped(escaped, text, text.size());
  return escaped;
}

std::string quotedForMessage(std::string_view text) {
  constexpr std::size_t kMostCharacters = 40;
  std::string quoted = "'";
  const std::size_t taken = appendEscaped(quoted, text, kMostCharacters);
  quoted += '\'';
  if (taken < text.size()) quoted += "...";
  return quoted;
}

}  // namespace chroma80
