// Keys by name, as scripts and the command line's --keys write them.
#pragma once

#include <string_view>

#include "console/key_string.h"

namespace chroma80 {

// A key as a script names it: one printable character, a key name with an optional Shift+,
// Ctrl+ or Alt+ in front, or the key string's bytes in hex ("0x00,0x48"). Empty if unknown.
KeyString parseKeyName(std::string_view text);

}  // namespace chroma80
