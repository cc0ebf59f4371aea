#include "platform/common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/common/message_text.h"

namespace chroma80 {
namespace {

[[noreturn]] void fail(const std::string& path, int error_number) {
  throw std::runtime_error("cannot write " + escapedForMessage(path) + ": " +
                           std::strerror(error_number));
}

// Gives the errno of the write that failed, 0 once every byte is out.
int writeAll(int fd, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Writes, then closes, and gives the first error of the two (close can report a write that the
// file system deferred).
int writeAndClose(int fd, std::span<const std::uint8_t> bytes) {
  int error_number = writeAll(fd, bytes.data(), bytes.size());
  if (::close(fd) != 0 && error_number == 0) error_number = errno;
  return error_number;
}

// Devices and pipes cannot be replaced, only written; nor can a symbolic link whose target does
// not exist yet be resolved, so the file is made through it.
void writeStraight(const std::string& path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) fail(path, errno);
  if (const int error_number = writeAndClose(fd, bytes)) fail(path, error_number);
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name beside the target that no picture viewer takes for the picture itself.
int openTemporaryBeside(const std::string& target, std::string& temporary) {
  const std::string stem =
      directoryOf(target) + "/." + baseNameOf(target) + ".part-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0;; ++attempt) {
    temporary = stem + std::to_string(attempt);
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST || attempt == 999) return fd;
  }
}

}  // namespace

void writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::string target = path;
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists) {
    if (!S_ISREG(existing.st_mode)) return writeStraight(path, bytes);
    // Replacing the file must not get round its being read-only.
    if (::access(path.c_str(), W_OK) != 0) fail(path, errno);
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr),
                                                          std::free);
    if (!resolved) fail(path, errno);
    target = resolved.get();
  } else {
    if (errno != ENOENT) fail(path, errno);
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0) return writeStraight(path, bytes);
  }
  std::string temporary;
  const int fd = openTemporaryBeside(target, temporary);
  if (fd < 0) fail(path, errno);
  int error_number = 0;
  if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) error_number = errno;
  if (const int write_error = writeAndClose(fd, bytes); error_number == 0) {
    error_number = write_error;
  }
  if (error_number == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error_number = errno;
  if (error_number != 0) {
    ::unlink(temporary.c_str());
    fail(path, error_number);
  }
}

std::bitset<3> claimClosedStandardStreams() {
  std::bitset<3> closed;
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed.set(static_cast<std::size_t>(fd));
    // The lowest free number is this one, as the lower ones are open by now.
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
  return closed;
}

DescriptorOutput::DescriptorOutput(int fd) : fd_(fd) {
  setp(buffer_, buffer_ + sizeof buffer_);
}

DescriptorOutput::~DescriptorOutput() {
  drain();
}

bool DescriptorOutput::writeOut(const char* bytes, std::size_t count) {
  if (error_number_ != 0) return false;
  error_number_ = writeAll(fd_, reinterpret_cast<const std::uint8_t*>(bytes), count);
  return error_number_ == 0;
}

bool DescriptorOutput::drain() {
  const bool written = writeOut(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(buffer_, buffer_ + sizeof buffer_);
  return written;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize DescriptorOutput::xsputn(const char* text, std::streamsize count) {
  if (count <= epptr() - pptr()) {
    std::memcpy(pptr(), text, static_cast<std::size_t>(count));
    pbump(static_cast<int>(count));
    return count;
  }
  if (!drain()) return 0;
  if (count < static_cast<std::streamsize>(sizeof buffer_)) return xsputn(text, count);
  return writeOut(text, static_cast<std::size_t>(count)) ? count : 0;
}

int DescriptorOutput::sync() {
  return drain() ? 0 : -1;
}

}  // namespace chroma80
