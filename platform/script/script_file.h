// A script from a file or a stream. A script in a regular file is read twice: once whole, to check
// it before anything runs, then command by command as the run asks for them. One that cannot be
// read twice (a pipe, a terminal, a named pipe) is checked as it runs: its commands run as they
// come, and its first bad line stops the run there. Either way a script of any length takes
// little memory and nothing on disk.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/errors.h"
#include "platform/script/script.h"

namespace chroma80 {

// "cannot read script PATH: reason".
class ScriptReadError : public Failure {
 public:
  explicit ScriptReadError(const std::string& message)
      : Failure(ExitStatus::CannotStart, message) {}
};

class ScriptFile {
 public:
  // Opens the script; "-" is standard input. Never waits for a named pipe's writer: one with no
  // writer is refused. Throws ScriptReadError.
  explicit ScriptFile(std::string path);
  ~ScriptFile();
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

  // Whether the whole script is checked before it runs: it is in a file that can be read twice.
  bool checkedBeforeItRuns() const { return start_ >= 0; }

  // Where checkedBeforeItRuns, reads and checks the whole script, showing each command to look,
  // and goes back to its start; otherwise does nothing. Throws ScriptError or ScriptReadError.
  void check(const std::function<void(const ScriptCommand&)>& look);

  // The commands one after the other, nullopt after the last. Throws ScriptError (a bad line in a
  // script that is checked as it runs, or a file that changed since the check) or ScriptReadError.
  std::optional<ScriptCommand> next();

 private:
  std::size_t readChunk();
  void rewind();

  std::string path_;
  int fd_ = -1;  // the script as opened
  bool owns_fd_ = false;
  std::int64_t start_ = -1;  // where the script starts in a file read in place; -1 for a stream
  int first_byte_ = -1;      // a byte read ahead while opening, not yet parsed
  std::vector<std::uint8_t> chunk_;
  ScriptParser parser_;
  std::vector<ScriptCommand> pending_;  // parsed, not yet given out
  std::size_t next_pending_ = 0;
  bool at_end_ = false;
  std::exception_ptr bad_line_;  // the error of a line after those pending
};

}  // namespace chroma80
