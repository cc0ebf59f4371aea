// The terminal renderer's bytes in a second, real terminal: tmux. A walk through the ten screens is
// drawn in an 80x25 pane by the replay program, one screen after another, and after each the pane
// is read back (capture-pane -e) and compared cell by cell with the picture, under several sets of
// terminal capabilities. tmux drops the erased cells at the end of a row from what it gives back,
// so there only blanks are expected and their colour is not seen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/utf8.h"
#include "fake_platform.h"
#include "golden_screens.h"
#include "menu/screen_loop.h"
#include "platform/terminal/renderer.h"
#include "screen_looks.h"
#include "screen_walk.h"

namespace chroma80 {
namespace {

// Runs a command through the shell and returns what it wrote to standard output. The exit status
// is dropped, and a pipe that can't be opened gives an empty string, so callers notice a failed
// tmux command only by the output not being what they wait for.
std::string shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char chunk[4096];
    std::size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, count);
    ::pclose(pipe);
  }
  return out;
}

// Owns one detached tmux server with a single 80x25 pane that runs the given command; the
// destructor ends the server, also when a failed ASSERT leaves the test early. Copying is deleted
// because two owners would both kill the same server.
class TmuxPane {
 public:
  explicit TmuxPane(const std::string& command) {
    static int panes = 0;
    // The process id and the counter give each pane a server socket of its own, so test processes
    // running side by side don't meet and kill-server can't reach the user's own tmux.
    tmux_ = "tmux -L chroma80-render-" + std::to_string(::getpid()) + "-" +
            std::to_string(panes++) + " ";
    // The empty configuration keeps the user's settings out and -u makes tmux treat the terminal
    // as UTF-8. The command is wrapped in single quotes, so it must not contain one itself.
    shell(tmux_ + "-u -f /dev/null new-session -d -x 80 -y 25 '" + command + "'");
    shell(tmux_ + "set -g status off");
  }
  ~TmuxPane() { shell(tmux_ + "kill-server 2>/dev/null"); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  void send(const std::string& key) { shell(tmux_ + "send-keys " + key); }
  // Polls the pane's title up to 200 times with 10 ms between tries, so it gives up after a little
  // over two seconds at the earliest. The newline is added because display -p ends its output with
  // one.
  bool waitForTitle(const std::string& title) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      if (shell(tmux_ + "display -p '#{pane_title}'") == title + "\n") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // -e keeps the colours as escape sequences, -p prints to standard output and -N keeps trailing
  // spaces.
  std::string capture() { return shell(tmux_ + "capture-pane -e -p -N"); }

 private:
  std::string tmux_;
};

// A colour as tmux gives it back: default, a number, or RGB.
struct TmuxColour {
  enum class Kind { Default, Number, Rgb } kind = Kind::Default;
  int number = 0;
  // Holds a value only for Kind::Rgb, as number does only for Kind::Number.
  Rgb rgb{};
};

struct TmuxCell {
  char32_t glyph;
  TmuxColour foreground, background;
};

// Applies one SGR's parameters.
void applySgr(const std::vector<int>& parameters, TmuxColour& foreground, TmuxColour& background) {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const int p = parameters[i];
    if (p == 0) foreground = background = {};
    if (p == 39) foreground = {};
    if (p == 49) background = {};
    if (p >= 30 && p <= 37) foreground = {TmuxColour::Kind::Number, p - 30, {}};
    if (p >= 90 && p <= 97) foreground = {TmuxColour::Kind::Number, p - 90 + 8, {}};
    if (p >= 40 && p <= 47) background = {TmuxColour::Kind::Number, p - 40, {}};
    if (p >= 100 && p <= 107) background = {TmuxColour::Kind::Number, p - 100 + 8, {}};
    // The operands of an extended colour are skipped together with it, or they would be read as
    // codes: in 38;5;49 the 49 is a colour number and must not reset the background.
    if ((p == 38 || p == 48) && i + 1 < parameters.size()) {
      TmuxColour& colour = p == 38 ? foreground : background;
      if (parameters[i + 1] == 5 && i + 2 < parameters.size()) {
        colour = {TmuxColour::Kind::Number, parameters[i + 2], {}};
        i += 2;
      } else if (parameters[i + 1] == 2 && i + 4 < parameters.size()) {
        colour = {TmuxColour::Kind::Rgb,
                  0,
                  {static_cast<std::uint8_t>(parameters[i + 2]),
                   static_cast<std::uint8_t>(parameters[i + 3]),
                   static_cast<std::uint8_t>(parameters[i + 4])}};
        i += 4;
      }
    }
  }
}

// The cells capture-pane -e gives back, row by row; a row is shorter where tmux left out its
// erased end. The colours carry on from row to row.
std::vector<std::vector<TmuxCell>> parseCapture(const std::string& capture) {
  // Starts with one row and adds one at each newline, so a capture that ends in a newline leaves
  // an empty row at the back, which paneShows never reaches.
  std::vector<std::vector<TmuxCell>> rows(1);
  TmuxColour foreground, background;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(capture.data());
  for (std::size_t i = 0; i < capture.size();) {
    if (bytes[i] == '\n') {
      rows.emplace_back();
      ++i;
    } else if (bytes[i] == 0x1B && i + 1 < capture.size() && bytes[i + 1] == '[') {
      // A control sequence runs up to its final byte, 0x40 to 0x7E. Those ending in 'm' change the
      // colours; others are skipped whole, so that their bytes don't become cells.
      std::size_t end = i + 2;
      while (end < capture.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
      if (end < capture.size() && bytes[end] == 'm') {
        std::vector<int> parameters;
        std::istringstream list(capture.substr(i + 2, end - i - 2));
        std::string parameter;
        while (std::getline(list, parameter, ';')) {
          // An omitted parameter counts as 0, and so does an empty list: ESC[m is a full reset.
          parameters.push_back(parameter.empty() ? 0 : std::stoi(parameter));
        }
        if (parameters.empty()) parameters.push_back(0);
        applySgr(parameters, foreground, background);
      }
      i = end + 1;
    } else {
      const Utf8Result glyph = decodeUtf8(std::span(bytes + i, capture.size() - i));
      const bool good = glyph.status == Utf8Result::Status::CodePoint;
      rows.back().push_back({good ? glyph.code_point : U'?', foreground, background});
      // A byte that doesn't decode becomes one '?' cell and moves on by one, so the loop always
      // advances.
      i += good ? glyph.length : 1;
    }
  }
  return rows;
}

// Turns a captured colour back into a PC colour, or -1 if it has the wrong form for the mode: RGB
// counts only in true colour, numbers only in the other modes. A renderer that sends the wrong
// kind of colour is thus caught even if it would look alike.
int pcColourOf(const TmuxColour& colour, ColourMode mode, const std::array<int, 16>& numbers) {
  switch (colour.kind) {
    case TmuxColour::Kind::Rgb:
      return mode == ColourMode::TrueColour ? pcColourOfRgb(colour.rgb) : -1;
    case TmuxColour::Kind::Number:
      return mode == ColourMode::TrueColour ? -1 : pcColourOfNumber(colour.number, numbers);
    case TmuxColour::Kind::Default:
      break;
  }
  return -1;
}

::testing::AssertionResult paneShows(const std::string& capture, ColourMode mode,
                                     const ScreenBuffer& buffer) {
  // In true colour the sixteen-colour table is picked too but not used, since pcColourOf then
  // accepts RGB only.
  const ColourNumbers numbers =
      mode == ColourMode::Ansi256 ? nearestOf256() : sixteenColourNumbers();
  const auto rows = parseCapture(capture);
  for (int row = 1; row <= kRows; ++row) {
    const auto& cells =
        rows.size() >= static_cast<std::size_t>(row) ? rows[row - 1] : std::vector<TmuxCell>{};
    for (int column = 1; column <= kColumns; ++column) {
      // Rows and columns count from 1 here and the parsed cells from 0. Each buffer cell is two
      // bytes in a row, both handed to expectedLook.
      const int offset = cellOffset(row, column);
      const CellLook want = expectedLook(buffer[offset], buffer[offset + 1], true, false);
      if (cells.size() < static_cast<std::size_t>(column)) {
        if (want.glyph == U' ') continue;  // an erased end of the row
        return ::testing::AssertionFailure() << "row " << row << " column " << column
                                             << " should show " << want << " but the row ends";
      }
      const TmuxCell& cell = cells[column - 1];
      const int foreground = pcColourOf(cell.foreground, mode, numbers.foreground);
      const int background = pcColourOf(cell.background, mode, numbers.background);
      CellLook have{cell.glyph, foreground, background, false};
      // A blank has no visible foreground, nor has a glyph drawn in its own background colour, so
      // both become a space with foreground -1. The test for >= 0 keeps two unrecognised colours,
      // both -1, from passing as such a hidden glyph.
      if (cell.glyph == U' ' || (foreground == background && foreground >= 0)) {
        have = {U' ', -1, background, false};
      }
      if (want != have) {
        return ::testing::AssertionFailure() << "row " << row << " column " << column
                                             << " should show " << want << " but shows " << have;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// One set of arguments for the replay program, passed in the order colours, bce, rep, width. The
// mode isn't passed; it tells paneShows how to read the colours and must agree with the colours
// string.
struct Capabilities {
  const char* colours;
  ColourMode mode;
  const char* bce;
  const char* rep;
  const char* width;
};

std::string capabilitiesName(const ::testing::TestParamInfo<Capabilities>& info) {
  std::string name = std::string("Colours") + info.param.colours + "_" + info.param.bce + "_" +
                     info.param.rep + "_" + info.param.width;
  // GoogleTest allows only letters, digits and underscores in these names, so "no-bce" becomes
  // "no_bce", as in Colours24bit_no_bce_no_rep_narrow.
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

class InTmux : public ::testing::TestWithParam<Capabilities> {};

TEST_P(InTmux, EveryScreenOfTheWalkEndsOnItsPicture) {
  const Capabilities& capabilities = GetParam();
  TmuxPane pane(std::string(CHROMA80_RENDER_REPLAY) + " " + capabilities.colours + " " +
                capabilities.bce + " " + capabilities.rep + " " + capabilities.width);
  // The title is the handshake with the replay: no key is sent until "step 0" shows that it runs,
  // and no capture is taken until the title names the step just asked for.
  ASSERT_TRUE(pane.waitForTitle("step 0")) << "the replay did not start";
  testing::FakePlatform fake;
  Console console{fake.platform()};
  for (std::size_t step = 0; step < testing::kScreenWalk.size(); ++step) {
    const ScreenId screen = testing::kScreenWalk[step];
    pane.send("n");
    ASSERT_TRUE(pane.waitForTitle("step " + std::to_string(step + 1))) << "step " << step + 1;
    // The expected picture comes from entering the same screen on a console with a fake platform.
    // That console lives through the whole walk, as the pane does, and both must follow
    // kScreenWalk in step.
    enterScreen(console, screen, testing::kTestCredits);
    ASSERT_TRUE(paneShows(pane.capture(), capabilities.mode, console.screen().buffer()))
        << "step " << step + 1 << ": " << screenName(screen);
  }
  pane.send("q");
}

// Not every combination is run: each colour mode occurs at least once, and each bce, rep and width
// setting in two of the four sets.
INSTANTIATE_TEST_SUITE_P(
    Renderer, InTmux,
    ::testing::Values(Capabilities{"16", ColourMode::Ansi16, "bce", "rep", "narrow"},
                      Capabilities{"24bit", ColourMode::TrueColour, "no-bce", "no-rep", "narrow"},
                      Capabilities{"256", ColourMode::Ansi256, "bce", "no-rep", "unanswered"},
                      Capabilities{"16", ColourMode::Ansi16, "no-bce", "rep", "unanswered"}),
    capabilitiesName);

}  // namespace
}  // namespace chroma80
