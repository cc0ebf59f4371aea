// Keys by name, as scripts and the command line's --keys write them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/key_string.h"

namespace chroma80 {

// A key as a script names it: one printable character, a key name with an optional Shift+,
// Ctrl+ or Alt+ in front, or the key string's bytes in hex ("0x00,0x48"). Empty if unknown.
KeyString parseKeyName(std::string_view text);

// Key names apart by spaces or tabs ("c Down Alt+F1"), as --keys and the web page's address write
// them: the keys up to the first name that is no key, and that name (empty if every one is).
struct KeyNames {
  std::vector<KeyString> keys;
  std::string unknown;
};
KeyNames parseKeyNames(std::string_view text);

}  // namespace chroma80
