// A script read twice: once whole, to check it before anything runs, then command by command as
// the run asks for them, so that a script of any length takes little memory. Input that cannot be
// read twice (a pipe, a terminal, a process substitution) is copied during the check to a
// temporary file that has no name.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/script/script.h"

namespace chroma80 {

// "cannot read script PATH: reason".
class ScriptReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ScriptFile {
 public:
  // Opens the script; "-" is standard input. Throws ScriptReadError.
  explicit ScriptFile(std::string path);
  ~ScriptFile();
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

  // Reads and checks the whole script, showing each command to look, and goes back to its start.
  // Throws ScriptError or ScriptReadError.
  void check(const std::function<void(const ScriptCommand&)>& look);

  // After check: the commands one after the other, nullopt after the last. Throws ScriptError
  // (should the file have changed since the check) or ScriptReadError.
  std::optional<ScriptCommand> next();

 private:
  std::size_t readChunk(int fd, std::uint8_t* into, std::size_t size);
  void copyAside(const std::uint8_t* bytes, std::size_t size);
  void rewind();

  std::string path_;
  int fd_ = -1;  // the script as opened
  bool owns_fd_ = false;
  int copy_fd_ = -1;        // the copy of input that cannot be read twice, or -1
  std::int64_t start_ = 0;  // where the script starts in a file read in place
  ScriptParser parser_;
  std::vector<ScriptCommand> pending_;  // parsed, not yet given out
  std::size_t next_pending_ = 0;
  bool at_end_ = false;
};

}  // namespace chroma80
