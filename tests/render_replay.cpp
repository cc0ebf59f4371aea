// The terminal renderer alone in a real terminal, for the tmux test: it clears the screen and then,
// for each n typed, draws the next screen of a walk through the ten screens and names the step in
// the terminal's title (OSC 2), so the test knows when to read the pane; q ends it.
//   chroma80_render_replay 16|256|24bit bce|no-bce rep|no-rep narrow|wide|unanswered
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fake_platform.h"
#include "golden_screens.h"
#include "menu/screen_loop.h"
#include "platform/terminal/renderer.h"
#include "screen_walk.h"

namespace chroma80 {
namespace {

void writeAll(const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
    if (count <= 0) return;
    written += static_cast<std::size_t>(count);
  }
}

std::string titled(int step) {
  return "\x1b]2;step " + std::to_string(step) + "\x1b\\";
}

int replay(const RendererSettings& settings, const char* width) {
  TerminalRenderer renderer(settings);
  if (std::strcmp(width, "unanswered") != 0) {
    renderer.setAmbiguousWide(std::strcmp(width, "wide") == 0);
  }
  testing::FakePlatform fake;
  Console console(fake.platform());
  writeAll("\x1b[?7l\x1b[?25l" + renderer.clearScreen() + titled(0));
  int step = 0;
  char key = 0;
  while (::read(STDIN_FILENO, &key, 1) == 1 && key != 'q') {
    if (key != 'n' || step == static_cast<int>(testing::kScreenWalk.size())) continue;
    enterScreen(console, testing::kScreenWalk[static_cast<std::size_t>(step)],
                testing::kTestCredits);
    ++step;
    writeAll(renderer.render(console.screen().buffer(), true) + titled(step));
  }
  writeAll("\x1b[?7h\x1b[?25h");
  return 0;
}

}  // namespace
}  // namespace chroma80

int main(int argc, char** argv) {
  using chroma80::ColourMode;
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s 16|256|24bit bce|no-bce rep|no-rep narrow|wide|unanswered\n",
                 argv[0]);
    return 2;
  }
  const std::string colours = argv[1];
  const chroma80::RendererSettings settings{colours == "24bit" ? ColourMode::TrueColour
                                            : colours == "256" ? ColourMode::Ansi256
                                                               : ColourMode::Ansi16,
                                            std::strcmp(argv[2], "bce") == 0,
                                            std::strcmp(argv[3], "rep") == 0, false};
  termios saved{}, raw{};
  const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    raw = saved;
    ::cfmakeraw(&raw);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  const int status = chroma80::replay(settings, argv[4]);
  if (terminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return status;
}
