// The number a key is dispatched on: the last byte of its key string (the ASCII code of an
// ordinary key, the scan code of an extended one), lowered by 32 above 96 so that lower-case
// letters count as capitals. Other keys share codes too: P is Down, Home is G, Alt+F1 is Up.
#pragma once

#include <cstdint>

#include "console/key_string.h"

namespace chroma80 {

using KeyCode = std::uint8_t;  // 0-223

// key must not be empty.
constexpr KeyCode toKeyCode(const KeyString& key) {
  const std::uint8_t code = key.last();
  return code > 96 ? static_cast<KeyCode>(code - 32) : code;
}

inline constexpr KeyCode kEscCode = 27;
inline constexpr KeyCode kUpCode = 72;    // Up arrow scan code
inline constexpr KeyCode kDownCode = 80;  // Down arrow scan code

}  // namespace chroma80
