#include "platform/script/script_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/common/message_text.h"

namespace chroma80 {
namespace {

// Reads and parses in pieces this large: a few hundred commands at most wait at a time.
constexpr std::size_t kChunkBytes = 16 << 10;

std::string describe(const std::string& path) {
  return path == "-" ? "on standard input" : escapedForMessage(path);
}

// A temporary file without a name, gone however the program ends.
int openUnnamedTemporary() {
  const char* dir = std::getenv("TMPDIR");
  const std::string where = dir && *dir ? dir : "/tmp";
  const int fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // File systems without O_TMPFILE: a name that is dropped at once.
  std::string pattern = where + "/chroma80-script-XXXXXX";
  const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(pattern.c_str());
  return named;
}

}  // namespace

ScriptFile::ScriptFile(std::string path) : path_(std::move(path)) {
  const auto fail = [this](int error_number) {
    throw ScriptReadError("cannot read script " + describe(path_) + ": " +
                          std::strerror(error_number));
  };
  if (path_ == "-") {
    fd_ = STDIN_FILENO;
  } else {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) fail(errno);
    owns_fd_ = true;
  }
  struct stat status {};
  if (::fstat(fd_, &status) != 0) fail(errno);
  if (S_ISDIR(status.st_mode)) fail(EISDIR);
  if (S_ISREG(status.st_mode)) {
    start_ = ::lseek(fd_, 0, SEEK_CUR);
    if (start_ >= 0) return;
  }
  copy_fd_ = openUnnamedTemporary();
  if (copy_fd_ < 0) {
    throw ScriptReadError("cannot keep a copy of script " + describe(path_) + ": " +
                          std::strerror(errno));
  }
}

ScriptFile::~ScriptFile() {
  if (owns_fd_) ::close(fd_);
  if (copy_fd_ >= 0) ::close(copy_fd_);
}

std::size_t ScriptFile::readChunk(int fd, std::uint8_t* into, std::size_t size) {
  for (;;) {
    const ssize_t count = ::read(fd, into, size);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) {
      throw ScriptReadError("cannot read script " + describe(path_) + ": " + std::strerror(errno));
    }
  }
}

void ScriptFile::copyAside(const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(copy_fd_, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      throw ScriptReadError("cannot keep a copy of script " + describe(path_) + ": " +
                            std::strerror(errno));
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

void ScriptFile::check(const std::function<void(const ScriptCommand&)>& look) {
  std::vector<std::uint8_t> chunk(kChunkBytes);
  std::vector<ScriptCommand> commands;
  ScriptParser parser;
  for (;;) {
    const std::size_t count = readChunk(fd_, chunk.data(), chunk.size());
    if (count == 0) break;
    if (copy_fd_ >= 0) copyAside(chunk.data(), count);
    parser.feed({chunk.data(), count}, commands);
    for (const ScriptCommand& command : commands) look(command);
    commands.clear();
  }
  parser.finish(commands);
  for (const ScriptCommand& command : commands) look(command);
  rewind();
}

void ScriptFile::rewind() {
  const int source = copy_fd_ >= 0 ? copy_fd_ : fd_;
  if (::lseek(source, copy_fd_ >= 0 ? 0 : start_, SEEK_SET) < 0) {
    throw ScriptReadError("cannot read script " + describe(path_) +
                          " again: " + std::strerror(errno));
  }
  parser_ = ScriptParser{};
  pending_.clear();
  next_pending_ = 0;
  at_end_ = false;
}

std::optional<ScriptCommand> ScriptFile::next() {
  while (next_pending_ == pending_.size()) {
    if (at_end_) return std::nullopt;
    pending_.clear();
    next_pending_ = 0;
    std::uint8_t chunk[kChunkBytes];
    const std::size_t count = readChunk(copy_fd_ >= 0 ? copy_fd_ : fd_, chunk, sizeof chunk);
    if (count == 0) {
      parser_.finish(pending_);
      at_end_ = true;
    } else {
      parser_.feed({chunk, count}, pending_);
    }
  }
  return std::move(pending_[next_pending_++]);
}

}  // namespace chroma80
