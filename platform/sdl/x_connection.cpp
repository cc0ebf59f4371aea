#include "platform/sdl/x_connection.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <thread>
#include <utility>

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

// Xlib's error handler takes no context of its own: what it needs lives here. Both are touched
// only on the program thread, where Xlib calls the handler.
::Window g_own_window = 0;
std::optional<std::string> g_first_error;

// Called from within whichever Xlib call read the error, possibly deep in SDL: it only notes the
// error (Xlib goes on once it returns), and the window's loop decides.
int noteError(::Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->resourceid != g_own_window) return 0;
  if (g_first_error) return 0;
  char what[160] = "";
  XGetErrorText(display, error->error_code, what, sizeof what);
  char number[16];
  std::snprintf(number, sizeof number, "%d", error->request_code);
  char request[80] = "";
  XGetErrorDatabaseText(display, "XRequest", number, number, request, sizeof request);
  g_first_error = std::string("lost the display (the X server refused a request: ") + what +
                  ", request " + request + ")";
  return 0;
}

}  // namespace

XServer askXServer(const std::string& display_name, std::chrono::milliseconds within) {
  std::promise<bool> answered;
  std::future<bool> answer = answered.get_future();
  std::thread asking([display_name, answered = std::move(answered)]() mutable {
    ::Display* display = XOpenDisplay(display_name.c_str());
    if (display) XCloseDisplay(display);
    answered.set_value(display != nullptr);
  });
  if (answer.wait_for(within) != std::future_status::ready) {
    asking.detach();  // blocked in a read that nothing will end; the process ends it
    return XServer::Silent;
  }
  asking.join();
  return answer.get() ? XServer::Answers : XServer::Absent;
}

void noteOwnXWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    g_own_window = info.info.x11.window;
  }
}

void watchXConnection() {
  g_own_window = 0;
  g_first_error.reset();
  XSetIOErrorHandler(endOnLostConnection);
  XSetErrorHandler(noteError);
}

std::optional<std::string> takeXError() {
  return std::exchange(g_first_error, std::nullopt);
}

}  // namespace chroma80
