#include "platform/files/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace chroma80 {
namespace {

OpenedInput refused(int fd, const std::string& why) {
  if (fd >= 0) ::close(fd);
  OpenedInput none;
  none.why_not = why;
  return none;
}

}  // namespace

OpenedInput openForReading(const std::string& path, bool try_for_writer) {
  // Non-blocking, so that a named pipe opens at once, writer or not.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return refused(fd, std::strerror(errno));
  struct stat status {};
  if (::fstat(fd, &status) != 0) return refused(fd, std::strerror(errno));
  if (S_ISDIR(status.st_mode)) return refused(fd, std::strerror(EISDIR));
  OpenedInput opened;
  opened.fd = fd;
  opened.regular = S_ISREG(status.st_mode);
  if (S_ISFIFO(status.st_mode) && try_for_writer) {
    // With no writer a read ends the file at once; with one it waits (EAGAIN) or gives a byte.
    std::uint8_t byte = 0;
    ssize_t count;
    do {
      count = ::read(fd, &byte, 1);
    } while (count < 0 && errno == EINTR);
    if (count == 0) return refused(fd, "it is a named pipe and no program is writing to it");
    if (count < 0 && errno != EAGAIN) return refused(fd, std::strerror(errno));
    if (count == 1) opened.first_byte = byte;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return refused(fd, std::strerror(errno));
  }
  return opened;
}

}  // namespace chroma80
