/*
 * Turns a script's bytes into commands through one descriptor, read in chunks. The constructor
 * settles how: start_ takes an offset for a regular file that can be sought and stays -1
 * otherwise. check, where it applies, has to run before next, because it parses the whole script
 * with a parser of its own and then rewinds, dropping whatever next had pending. next gives out
 * pending_ in order and reads another chunk once that is used up.
 */
#include "platform/script/script_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include "platform/files/input_file.h"
#include "platform/files/message_text.h"

namespace chroma80 {
namespace {

// Reads and parses in pieces this large: a few hundred commands at most wait at a time.
constexpr std::size_t kChunkBytes = 16 << 10;

std::string describe(const std::string& path) {
  return path == "-" ? "on standard input" : escapedForMessage(path);
}

}  // namespace

ScriptFile::ScriptFile(std::string path) : path_(std::move(path)), chunk_(kChunkBytes) {
  const auto fail = [this](const std::string& why) {
    throw ScriptReadError("cannot read script " + describe(path_) + ": " + why);
  };
  bool regular = false;
  if (path_ == "-") {
    fd_ = STDIN_FILENO;
    struct stat status {};
    if (::fstat(fd_, &status) != 0) fail(std::strerror(errno));
    if (S_ISDIR(status.st_mode)) fail(std::strerror(EISDIR));
    regular = S_ISREG(status.st_mode);
  } else {
    // Standard input comes with its writer, if it has one, as "-" does.
    const OpenedInput opened = openForReading(path_, path_ != "/dev/stdin");
    if (opened.fd < 0) fail(opened.why_not);
    fd_ = opened.fd;
    owns_fd_ = true;
    regular = opened.regular;
    first_byte_ = opened.first_byte;
  }
  // Asking for the current offset moves nothing, so standard input that was already partly read
  // starts where it stands, not at byte 0. A failed seek gives -1, which leaves the script to be
  // checked as it runs.
  if (regular) start_ = ::lseek(fd_, 0, SEEK_CUR);
}

ScriptFile::~ScriptFile() {
  if (owns_fd_) ::close(fd_);
}

std::size_t ScriptFile::readChunk() {
  // The byte taken while opening goes out first, as a chunk of one, so that a count of 0 still
  // means the end.
  if (first_byte_ >= 0) {
    chunk_[0] = static_cast<std::uint8_t>(first_byte_);
    first_byte_ = -1;
    return 1;
  }
  for (;;) {
    const ssize_t count = ::read(fd_, chunk_.data(), chunk_.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) {
      throw ScriptReadError("cannot read script " + describe(path_) + ": " + std::strerror(errno));
    }
  }
}

void ScriptFile::check(const std::function<void(const ScriptCommand&)>& look) {
  if (!checkedBeforeItRuns()) return;
  std::vector<ScriptCommand> commands;
  ScriptParser parser;
  for (;;) {
    const std::size_t count = readChunk();
    if (count == 0) break;
    parser.feed({chunk_.data(), count}, commands);
    for (const ScriptCommand& command : commands) look(command);
    commands.clear();
  }
  parser.finish(commands);
  for (const ScriptCommand& command : commands) look(command);
  rewind();
}

void ScriptFile::rewind() {
  if (::lseek(fd_, start_, SEEK_SET) < 0) {
    throw ScriptReadError("cannot read script " + describe(path_) +
                          " again: " + std::strerror(errno));
  }
  parser_ = ScriptParser{};
  pending_.clear();
  next_pending_ = 0;
  at_end_ = false;
}

std::optional<ScriptCommand> ScriptFile::next() {
  // A loop, since a chunk may complete no command: it can hold comments alone, or the middle of a
  // line.
  while (next_pending_ == pending_.size()) {
    // The exchange empties bad_line_, so the error is thrown once; a later call finds at_end_ set
    // and gives nullopt.
    if (bad_line_) std::rethrow_exception(std::exchange(bad_line_, nullptr));
    if (at_end_) return std::nullopt;
    pending_.clear();
    next_pending_ = 0;
    const std::size_t count = readChunk();
    // The commands before a bad line run first; the error is thrown when the run reaches it.
    try {
      if (count == 0) {
        at_end_ = true;
        parser_.finish(pending_);
      } else {
        parser_.feed({chunk_.data(), count}, pending_);
      }
    } catch (const ScriptError&) {
      at_end_ = true;
      bad_line_ = std::current_exception();
    }
  }
  return std::move(pending_[next_pending_++]);
}

}  // namespace chroma80
