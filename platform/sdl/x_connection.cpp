#include "platform/sdl/x_connection.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstring>

#include "console/exit_status.h"

namespace chroma80 {
namespace {

// Xlib calls this on the program thread, from within the call that met the closed connection; it
// must not return (Xlib would exit), and the connection's state is beyond repair, so the process
// ends here without running destructors that would talk to the server again.
int endOnLostConnection(::Display*) {
  const std::size_t length = std::strlen(kLostXConnectionMessage);
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kLostXConnectionMessage, length);
  [[maybe_unused]] const ssize_t newline = ::write(STDERR_FILENO, "\n", 1);
  ::_exit(statusCode(ExitStatus::FrontEndGone));
}

}  // namespace

void endProgramWhenXConnectionIsLost() {
  XSetIOErrorHandler(endOnLostConnection);
}

}  // namespace chroma80
