// A scripted session: key presses, clock steps and screen dumps, read and checked whole before the
// program runs.
#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "console/key_string.h"
#include "console/platform.h"

namespace chroma80 {

struct PressKey {
  KeyString key;
};
struct AdvanceTicks {
  std::uint32_t ticks;
};
struct SetClock {
  std::uint32_t ticks_since_midnight;
};
struct DumpScreen {
  std::string path;
};
using ScriptCommand = std::variant<PressKey, AdvanceTicks, SetClock, DumpScreen>;

class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, const std::string& message)
      : std::runtime_error("script line " + std::to_string(line) + ": " + message) {}
};

// Blank lines and lines starting with # are skipped.
std::vector<ScriptCommand> parseScript(std::istream& in);

// A key as the script names it: one printable character, a key name with an optional Shift+,
// Ctrl+ or Alt+ in front, or the key string's bytes in hex ("0x00,0x48"). Empty if unknown.
KeyString parseKeyName(std::string_view text);

}  // namespace chroma80
