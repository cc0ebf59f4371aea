// A scripted session: key presses, clock steps and screen dumps, one command a line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "console/errors.h"
#include "console/key_string.h"
#include "console/platform.h"
#include "platform/keys/key_names.h"

namespace chroma80 {

struct PressKey {
  KeyString key;
  friend bool operator==(const PressKey&, const PressKey&) = default;
};
struct AdvanceTicks {
  std::uint32_t ticks;
  friend bool operator==(const AdvanceTicks&, const AdvanceTicks&) = default;
};
struct SetClock {
  std::uint32_t ticks_since_midnight;
  friend bool operator==(const SetClock&, const SetClock&) = default;
};
struct DumpScreen {
  std::string path;
  friend bool operator==(const DumpScreen&, const DumpScreen&) = default;
};
using ScriptCommand = std::variant<PressKey, AdvanceTicks, SetClock, DumpScreen>;

class ScriptError : public Failure {
 public:
  ScriptError(std::uint64_t line, const std::string& message)
      : Failure(ExitStatus::CannotStart, "script line " + std::to_string(line) + ": " + message) {}
};

// No command needs a longer line (a dump's path is at most PATH_MAX, 4096 bytes); a longer one
// is refused unless it is a comment, so that a line never takes more memory than this.
inline constexpr std::size_t kLongestScriptLine = 8192;

// Reads a script as it arrives, in pieces of any size, and gives its commands line by line; the
// script's length costs no memory. A line ends with LF or CR LF; blank lines and lines starting
// with # are skipped, and a byte-order mark at the start is dropped. A control character other
// than a tab, anywhere, is an error, as is a line too long to be a command.
class ScriptParser {
 public:
  // Appends the command of each line that the bytes complete. Throws ScriptError.
  void feed(std::span<const std::uint8_t> bytes, std::vector<ScriptCommand>& commands);
  // The end of the script: a last line without a line end counts too. Throws ScriptError.
  void finish(std::vector<ScriptCommand>& commands);

 private:
  void endLine(std::vector<ScriptCommand>& commands);

  std::uint64_t line_number_ = 1;
  std::string line_;  // the line so far, up to kLongestScriptLine bytes
  std::uint64_t line_length_ = 0;
  bool carriage_return_ = false;  // the last byte was CR: only LF may follow
};

}  // namespace chroma80
