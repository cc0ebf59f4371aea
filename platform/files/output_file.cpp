#include "platform/files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "console/errors.h"
#include "platform/files/message_text.h"
#include "platform/signals/ending_signals.h"
#include "platform/signals/signals_held.h"

namespace chroma80 {
namespace {

[[noreturn]] void fail(const std::string& path, const std::string& reason) {
  throw Failure(ExitStatus::WriteFailed, "cannot write " + escapedForMessage(path) + ": " + reason);
}

[[noreturn]] void fail(const std::string& path, int error_number) {
  fail(path, std::strerror(error_number));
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

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a name that is not a file is, as the user would call it.
const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

// A hidden name beside the target that no picture viewer takes for the picture itself. O_EXCL
// and O_NOFOLLOW: a name someone else put there, link or not, is never written through.
int openTemporaryBeside(const std::string& target, std::string& temporary) {
  const std::string stem =
      directoryOf(target) + "/." + baseNameOf(target) + ".part-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0;; ++attempt) {
    temporary = stem + std::to_string(attempt);
    const int fd = ::open(temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST || attempt == 999) return fd;
  }
}

}  // namespace

void writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  struct stat existing {};
  bool keeps_mode = false;
  if (::lstat(path.c_str(), &existing) == 0) {
    if (S_ISREG(existing.st_mode)) {
      // Replacing the file must not get round its being read-only.
      if (::access(path.c_str(), W_OK) != 0) fail(path, errno);
      keeps_mode = true;
    } else if (!S_ISLNK(existing.st_mode)) {
      // Never opened: a pipe would hang the program, a device be written half.
      fail(path, std::string("it is ") + kindOf(existing.st_mode) + ", not a file");
    }
    // A symbolic link is replaced by the file; whatever it points to is never opened.
  } else if (errno != ENOENT) {
    fail(path, errno);
  }
  // While a temporary file exists, the signals that would end the program wait, so that it is
  // renamed or removed before one of them ends the process: none is ever left behind.
  const SignalsHeld held(endingSignalSet());
  std::string temporary;
  const int fd = openTemporaryBeside(path, temporary);
  if (fd < 0) fail(path, errno);
  int error_number = 0;
  if (keeps_mode && ::fchmod(fd, existing.st_mode & 07777) != 0) error_number = errno;
  if (const int write_error = writeAndClose(fd, bytes); error_number == 0) {
    error_number = write_error;
  }
  if (error_number == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error_number = errno;
  if (error_number != 0) {
    ::unlink(temporary.c_str());
    fail(path, error_number);
  }
}

void failWritesPastTheFileSizeLimit() {
  ::signal(SIGXFSZ, SIG_IGN);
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

namespace {
constexpr std::size_t kOutputBufferBytes = 1 << 16;
}  // namespace

DescriptorOutput::DescriptorOutput(int fd)
    : fd_(fd), buffer_(std::make_unique<char[]>(kOutputBufferBytes)) {
  setp(buffer_.get(), buffer_.get() + kOutputBufferBytes);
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
  setp(buffer_.get(), buffer_.get() + kOutputBufferBytes);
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
  if (count < static_cast<std::streamsize>(kOutputBufferBytes)) return xsputn(text, count);
  return writeOut(text, static_cast<std::size_t>(count)) ? count : 0;
}

int DescriptorOutput::sync() {
  return drain() ? 0 : -1;
}

}  // namespace chroma80
