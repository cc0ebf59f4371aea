// What chroma80 costs a terminal, set against an ncurses program showing the same screens (the
// curses peer): the bytes of each screen change of the run start -> menu, C, Down x 8, Esc, the
// bytes a second that blinking costs on a filled random fill, the wake-ups a second on still
// screens (with sound on too), the window's processor time, the start-up time, and a burst of
// keys over a slow link (bytes, and the time to the last key's picture). Both programs
// run in a pseudo-terminal of 80x25 with TERM=xterm-256color and COLORTERM unset, read by an
// emulated terminal that answers their queries and checks that every change ends on the right
// picture. Prints one table; no figure is judged. Exits 1 only if a program did not show its
// picture.
//
// Usage: chroma80_terminal_bench [bytes] [blink] [wakeups] [sound] [window] [startup] [slowlink]
// [firstesc] (all when none given). CHROMA80_BENCH_PROGRAM names another chroma80 to measure.
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_terminal.h"
#include "bench/process_cost.h"
#include "bench/pty_program.h"
#include "menu/screens.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal_capabilities.h"

namespace chroma80 {
namespace {

namespace fs = std::filesystem;

// VGA text mode: the blink phase turns every 16 frames of 70 Hz.
constexpr double kBlinkPhasesPerSecond = 70.0 / 16;
constexpr double kClockTicksPerSecond = 18.2065;
constexpr int kStartupRuns = 11;
constexpr Millis kStillFor(2000);
constexpr Millis kWindowFor(5000);  // long enough to tell a fraction of a per cent
constexpr Millis kPictureLimit(3000);
// After its picture, a still screen has this long to send anything more (a late frame).
constexpr Millis kSettle(150);
constexpr char kAutowrapOff[] = "\x1b[?7l";
// The random fill stores a cell a tick: the first frame's cells may differ from the dump's.
constexpr int kAnimatedTolerance = 4;

// CHROMA80_BENCH_PROGRAM measures another build of chroma80 (an older one, for a before and after).
std::string programPath() {
  const char* other = std::getenv("CHROMA80_BENCH_PROGRAM");
  return other != nullptr && *other != '\0' ? other : CHROMA80_BINARY;
}

struct Paths {
  std::string chroma80 = programPath();
  std::string peer = CHROMA80_CURSES_PEER;
  std::string window_script = CHROMA80_WINDOW_COST_SCRIPT;
};

// One step of the measured run: the keys that lead to it (chroma80's and the scripted run's).
struct Step {
  ScreenId screen;
  const char* terminal_keys;
  const char* script_key;
};

constexpr Step down(ScreenId screen) {
  return {screen, "\x1b[B", "Down"};
}
constexpr Step kRun[] = {
    {ScreenId::MainMenu, "", nullptr},  // start-up
    {ScreenId::ColourBars, "c", "c"},
    down(ScreenId::Crosshatch),
    down(ScreenId::Dots),
    down(ScreenId::RedField),
    down(ScreenId::GreenField),
    down(ScreenId::BlueField),
    down(ScreenId::WhiteField),
    down(ScreenId::TextMode),
    down(ScreenId::RandomFill),
    {ScreenId::MainMenu, "\x1b", "Esc"},
};
constexpr std::size_t kSteps = std::size(kRun);

// Random fills after 30 s, 5 minutes and an hour: ever more blinking cells.
struct FillAge {
  const char* name;
  int ticks;
};
constexpr FillAge kFillAges[] = {{"30 s", 546}, {"5 min", 5461}, {"1 h", 65543}};

bool isAnimated(ScreenId screen) {
  return screenOf(screen).animated;
}

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

ScreenBuffer readDump(const fs::path& path) {
  const std::string bytes = readFile(path);
  ScreenBuffer buffer{};
  if (bytes.size() != buffer.size()) throw std::runtime_error("no screen dump in " + path.string());
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  return buffer;
}

// The screens as chroma80 itself draws them, from a scripted run with dump lines.
class Dumps {
 public:
  Dumps(const Paths& paths, const fs::path& dir) : paths_(paths), dir_(dir) {}

  std::vector<fs::path> ofRun() {
    std::string script;
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < kSteps; ++i) {
      if (kRun[i].script_key) script += std::string("key ") + kRun[i].script_key + "\n";
      files.push_back(dir_ / ("run-" + std::to_string(i) + ".bin"));
      script += "dump " + files.back().string() + "\n";
    }
    runScript("run", script + "key Esc\n");
    return files;
  }

  fs::path ofFill(const FillAge& age) {
    const fs::path file = dir_ / ("fill-" + std::to_string(age.ticks) + ".bin");
    runScript("fill", "key z\nticks " + std::to_string(age.ticks) + "\ndump " + file.string() +
                          "\nkey Esc\nkey Esc\n");
    return file;
  }

 private:
  void runScript(const std::string& name, const std::string& script) {
    const fs::path path = dir_ / (name + ".script");
    std::ofstream(path) << script;
    const std::string command = "'" + paths_.chroma80 + "' --script '" + path.string() +
                                "' >/dev/null 2>'" + (dir_ / "script.err").string() + "'";
    if (std::system(command.c_str()) != 0) {
      throw std::runtime_error("the scripted run failed: " + readFile(dir_ / "script.err"));
    }
  }

  const Paths& paths_;
  fs::path dir_;
};

struct Change {
  std::size_t bytes = 0;
  double key_to_first_byte_ms = 0;
  bool reached = false;
  std::string why;  // where the terminal differs from the picture, if it never showed it
};

// Why some figure is not what it claims: the picture it was taken for never came.
using Notes = std::vector<std::string>;

double millisBetween(BenchClock::time_point from, BenchClock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Reads until the terminal shows the picture, then (for a still one) until the program is quiet.
bool awaitPicture(PtyProgram& program, const ScreenBuffer& picture, BlinkPhase phase,
                  bool animated) {
  const int tolerance = animated ? kAnimatedTolerance : 0;
  const bool reached = program.readUntil(
      [&] { return program.terminal().mismatches(picture, phase) <= tolerance; }, kPictureLimit);
  // The rest of an animated screen's frame is on its way at once; its next frame is a tick away.
  program.readUntilQuiet(animated ? Millis(5) : kSettle, kPictureLimit);
  return reached;
}

Change measureChange(PtyProgram& program, std::string_view keys, const ScreenBuffer& picture,
                     BlinkPhase phase, bool animated) {
  const std::size_t before = program.bytesReceived();
  if (!keys.empty()) program.send(keys);
  Change change;
  change.reached = awaitPicture(program, picture, phase, animated);
  if (!change.reached) change.why = program.terminal().firstMismatch(picture, phase);
  change.bytes = program.bytesReceived() - before;
  if (const auto first = program.firstArrival()) {
    change.key_to_first_byte_ms = millisBetween(program.lastSend(), *first);
  }
  return change;
}

std::vector<std::string> chroma80Command(const Paths& paths,
                                         std::vector<std::string> options = {"--no-sound"}) {
  options.insert(options.begin(), paths.chroma80);
  return options;
}

std::vector<std::string> peerCommand(const Paths& paths, const char* blink,
                                     const std::vector<fs::path>& dumps) {
  std::vector<std::string> command{paths.peer, "--blink", blink};
  for (const auto& dump : dumps) command.push_back(dump.string());
  return command;
}

// The run through both programs: chroma80 by its keys, the peer by 'n' for each next dump; and
// through chroma80's renderer in this process, set up as for the benchmark's terminal, which tells
// the renderer's part from the program's (its start-up sequences, how it sets the renderer up).
struct RunBytes {
  // chroma80_16: --colours=16; silent: the same on a terminal that answers nothing
  std::vector<Change> chroma80, chroma80_16, silent, peer, renderer;
};

std::vector<Change> rendererBytes(const std::vector<ScreenBuffer>& pictures, ColourMode colours) {
  TerminalRenderer renderer = benchRenderer(colours);
  EmulatedTerminal terminal([](std::string_view) {});
  terminal.feed(kAutowrapOff);  // as the program leaves the terminal before its first frame
  std::vector<Change> changes;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    std::string bytes = i == 0 ? renderer.clearScreen() : std::string();
    bytes += renderer.render(pictures[i], true);  // after the clear, which it relies on
    terminal.feed(bytes);
    Change change;
    change.bytes = bytes.size();
    change.why = terminal.firstMismatch(pictures[i], BlinkPhase::Visible);
    change.reached = change.why.empty();
    changes.push_back(change);
  }
  return changes;
}

RunBytes measureRun(const Paths& paths, const std::vector<fs::path>& dumps, ColourMode colours) {
  std::vector<ScreenBuffer> pictures;
  for (const auto& dump : dumps) pictures.push_back(readDump(dump));
  RunBytes result;
  result.renderer = rendererBytes(pictures, colours);
  const auto runChroma80 = [&](const std::vector<std::string>& command, bool answers = true) {
    PtyProgram chroma80(command, 0, answers);
    std::vector<Change> changes;
    for (std::size_t i = 0; i < kSteps; ++i) {
      changes.push_back(measureChange(chroma80, kRun[i].terminal_keys, pictures[i],
                                      BlinkPhase::Visible, isAnimated(kRun[i].screen)));
    }
    chroma80.finish("\x1b");
    return changes;
  };
  result.chroma80 = runChroma80(chroma80Command(paths));
  result.chroma80_16 = runChroma80(chroma80Command(paths, {"--no-sound", "--colours=16"}));
  result.silent = runChroma80(chroma80Command(paths, {"--no-sound", "--colours=16"}), false);
  {
    PtyProgram peer(peerCommand(paths, "terminal", dumps));
    for (std::size_t i = 0; i < kSteps; ++i) {
      result.peer.push_back(
          measureChange(peer, i == 0 ? "" : "n", pictures[i], BlinkPhase::Visible, false));
    }
    peer.finish("q");
  }
  return result;
}

struct BlinkCost {
  int blinking_cells = 0;  // whose look blinking changes
  double chroma80_bytes_per_second = 0;
  double chroma80_16_bytes_per_second = 0;              // in 16 colours
  double chroma80_terminal_blink_bytes_per_second = 0;  // --blink terminal
  double peer_bytes_per_second = 0;
  std::string chroma80_why, peer_why;  // empty when the terminal showed both phases
};

// chroma80's renderer in both phases, in this process (a still random fill cannot be shown by the
// program itself); the peer drawing the phases in its terminal.
BlinkCost measureBlink(const Paths& paths, const fs::path& dump, ColourMode colours) {
  const ScreenBuffer fill = readDump(dump);
  BlinkCost cost;
  for (int offset = 0; offset < kScreenBytes; offset += 2) {
    if (blinkChangesLook(fill[offset], fill[offset + 1])) ++cost.blinking_cells;
  }
  // Drawn whole, then each phase, all fed to a terminal too, which must show them.
  const auto bytesPerSecond = [&](ColourMode mode, bool blink_by_terminal) {
    TerminalRenderer renderer = benchRenderer(mode, blink_by_terminal);
    EmulatedTerminal terminal([](std::string_view) {});
    terminal.feed(kAutowrapOff);
    terminal.feed(renderer.render(fill, true));
    std::size_t phase_bytes = 0;
    for (const BlinkPhase phase : {BlinkPhase::Hidden, BlinkPhase::Visible}) {
      const std::string bytes = renderer.render(fill, phase == BlinkPhase::Visible);
      terminal.feed(bytes);
      phase_bytes += bytes.size();
      if (cost.chroma80_why.empty()) cost.chroma80_why = terminal.firstMismatch(fill, phase);
    }
    return static_cast<double>(phase_bytes) / 2 * kBlinkPhasesPerSecond;
  };

  cost.chroma80_bytes_per_second = bytesPerSecond(colours, false);
  cost.chroma80_16_bytes_per_second = bytesPerSecond(ColourMode::Ansi16, false);
  cost.chroma80_terminal_blink_bytes_per_second = bytesPerSecond(colours, true);

  PtyProgram peer(peerCommand(paths, "drawn", {dump}));
  const Change first = measureChange(peer, "", fill, BlinkPhase::Visible, false);
  const Change to_hidden = measureChange(peer, "b", fill, BlinkPhase::Hidden, false);
  const Change to_visible = measureChange(peer, "b", fill, BlinkPhase::Visible, false);
  cost.peer_why = first.why + to_hidden.why + to_visible.why;
  cost.peer_bytes_per_second =
      static_cast<double>(to_hidden.bytes + to_visible.bytes) / 2 * kBlinkPhasesPerSecond;
  peer.finish("q");
  return cost;
}

// Wake-ups while a screen is up and no key comes.
std::optional<CostRate> idleCost(PtyProgram& program, bool reached) {
  if (!reached) return std::nullopt;
  const ProcessCost before = processCost(program.pid());
  const auto start = BenchClock::now();
  program.readFor(kStillFor);
  const ProcessCost after = processCost(program.pid());
  return costRate(before, after, millisBetween(start, BenchClock::now()) / 1000);
}

struct IdleRow {
  ScreenId screen;
  const char* terminal_key;
  std::optional<CostRate> chroma80, peer;
};

std::vector<IdleRow> measureIdle(const Paths& paths, const std::vector<fs::path>& dumps) {
  std::vector<IdleRow> rows{{ScreenId::MainMenu, "", {}, {}},
                            {ScreenId::ColourBars, "c", {}, {}},
                            {ScreenId::TextMode, "t", {}, {}},
                            {ScreenId::RandomFill, "z", {}, {}}};
  const auto dumpOf = [&](ScreenId screen) {
    for (std::size_t i = 0; i < kSteps; ++i) {
      if (kRun[i].screen == screen) return dumps[i];
    }
    throw std::logic_error("no dump of a screen in the run");
  };
  std::vector<fs::path> still_dumps;
  {
    PtyProgram chroma80(chroma80Command(paths));
    for (IdleRow& row : rows) {
      const ScreenBuffer picture = readDump(dumpOf(row.screen));
      const bool animated = isAnimated(row.screen);
      if (!animated) still_dumps.push_back(dumpOf(row.screen));
      const Change change =
          measureChange(chroma80, row.terminal_key, picture, BlinkPhase::Visible, animated);
      row.chroma80 = idleCost(chroma80, change.reached);
      if (row.screen == ScreenId::RandomFill) chroma80.send("\x1b");  // back to the menu
    }
    chroma80.readUntilQuiet(kSettle, kPictureLimit);
    chroma80.finish("\x1b");
  }
  PtyProgram peer(peerCommand(paths, "terminal", still_dumps));
  std::size_t shown = 0;
  for (IdleRow& row : rows) {
    if (isAnimated(row.screen)) continue;
    const Change change = measureChange(peer, shown == 0 ? "" : "n", readDump(still_dumps[shown]),
                                        BlinkPhase::Visible, false);
    ++shown;
    row.peer = idleCost(peer, change.reached);
  }
  peer.finish("q");
  return rows;
}

// The colours chroma80 settles on for this terminal (from terminfo and the terminal's answers),
// as the menu shows them; the renderer alone is measured in the same.
ColourMode programColours(const Paths& paths, const ScreenBuffer& menu) {
  PtyProgram chroma80(chroma80Command(paths));
  awaitPicture(chroma80, menu, BlinkPhase::Visible, false);
  const ColourMode colours = chroma80.terminal().coloursShown();
  chroma80.finish("\x1b");
  return colours;
}

struct StartupTimes {
  double first_byte_ms = 0, menu_ms = 0;
  std::string why;  // of a start that never showed the whole menu
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Median over several starts: to the first byte, and to the whole menu on the terminal.
StartupTimes measureStartup(const std::vector<std::string>& command, const ScreenBuffer& menu,
                            bool answers = true) {
  std::vector<double> first_bytes, menus;
  StartupTimes times;
  for (int run = 0; run < kStartupRuns; ++run) {
    PtyProgram program(command, 0, answers);
    const bool reached = program.readUntil(
        [&] { return program.terminal().mismatches(menu, BlinkPhase::Visible) == 0; },
        kPictureLimit);
    const auto now = BenchClock::now();
    if (!reached) times.why = program.terminal().firstMismatch(menu, BlinkPhase::Visible);
    menus.push_back(millisBetween(program.started(), now));
    first_bytes.push_back(millisBetween(program.started(), program.firstArrival().value_or(now)));
  }
  times.first_byte_ms = median(first_bytes);
  times.menu_ms = median(menus);
  return times;
}

// The window's figures come from a script (Xvfb and xdotool): "name value" lines.
std::map<std::string, double> measureWindow(const Paths& paths) {
  std::map<std::string, double> figures;
  const std::string command = "bash '" + paths.window_script + "' '" + paths.chroma80 + "' " +
                              std::to_string(kWindowFor.count() / 1000) + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return figures;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    std::string name;
    double value = 0;
    if (fields >> name >> value) figures[name] = value;
  }
  ::pclose(pipe);
  return figures;
}

std::string cpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.starts_with("model name")) return line.substr(line.find(':') + 2);
  }
  return "unknown processor";
}

std::string kernel() {
  utsname name{};
  ::uname(&name);
  return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

std::string changeName(std::size_t step) {
  if (step == 0) return "start -> MainMenu";
  return std::string(screenName(kRun[step - 1].screen)) + " -> " +
         std::string(screenName(kRun[step].screen));
}

std::string ratio(double ours, double theirs) {
  if (theirs <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ours / theirs);
  return text;
}

std::string figure(const std::optional<double>& value, const char* format) {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, format, *value);
  return text;
}

// Marks a figure whose picture never came, and says why below the tables.
const char* noteIf(const std::string& why, const std::string& what, Notes& notes) {
  if (why.empty()) return "";
  notes.push_back(what + ": " + why);
  return " (!)";
}

std::string bytesRatio(std::size_t ours, std::size_t theirs) {
  return ratio(static_cast<double>(ours), static_cast<double>(theirs));
}

void printRun(const RunBytes& run, ColourMode colours, Notes& notes) {
  std::printf(
      "\nBytes of each screen change (peer: ncurses from the same dumps, diff by doupdate)\n");
  std::printf("%-26s %8s %8s %6s %8s %6s %8s %6s %8s   %s\n", "change", "chroma80", "ncurses",
              "ratio", "16 col", "ratio", "silent", "ratio", "renderer", "key -> first byte ms");
  std::size_t ours = 0, ours_16 = 0, silent = 0, theirs = 0, renderer = 0, above = 0, above_16 = 0;
  std::vector<double> our_latencies, their_latencies;
  for (std::size_t i = 0; i < kSteps; ++i) {
    const Change& a = run.chroma80[i];
    const Change& a16 = run.chroma80_16[i];
    const Change& quiet = run.silent[i];
    const Change& b = run.peer[i];
    const Change& r = run.renderer[i];
    ours += a.bytes;
    ours_16 += a16.bytes;
    silent += quiet.bytes;
    theirs += b.bytes;
    renderer += r.bytes;
    if (a.bytes > b.bytes) ++above;
    if (a16.bytes > b.bytes) ++above_16;
    if (i > 0) {
      our_latencies.push_back(a.key_to_first_byte_ms);
      their_latencies.push_back(b.key_to_first_byte_ms);
    }
    const std::string latency = i == 0 ? "-"
                                       : figure(a.key_to_first_byte_ms, "%.2f") + " / " +
                                             figure(b.key_to_first_byte_ms, "%.2f");
    const std::string name = changeName(i);
    std::printf("%-26s %8zu %8zu %6s %8zu %6s %8zu %6s %8zu   %s%s%s%s%s%s\n", name.c_str(),
                a.bytes, b.bytes, bytesRatio(a.bytes, b.bytes).c_str(), a16.bytes,
                bytesRatio(a16.bytes, b.bytes).c_str(), quiet.bytes,
                bytesRatio(quiet.bytes, b.bytes).c_str(), r.bytes, latency.c_str(),
                noteIf(a.why, "chroma80, " + name, notes),
                noteIf(a16.why, "chroma80 --colours=16, " + name, notes),
                noteIf(quiet.why, "chroma80 --colours=16, silent terminal, " + name, notes),
                noteIf(b.why, "ncurses, " + name, notes),
                noteIf(r.why, "renderer, " + name, notes));
  }
  std::printf("%-26s %8zu %8zu %6s %8zu %6s %8zu %6s %8zu   median %.2f / %.2f\n", "total", ours,
              theirs, bytesRatio(ours, theirs).c_str(), ours_16,
              bytesRatio(ours_16, theirs).c_str(), silent, bytesRatio(silent, theirs).c_str(),
              renderer, median(our_latencies), median(their_latencies));
  std::printf("  changes where chroma80 sends more than ncurses: %zu of %zu (16 col: %zu)\n", above,
              kSteps, above_16);
  std::printf(
      "  chroma80: in the colours it chose (%s); 16 col: chroma80 --colours=16;\n"
      "  silent: chroma80 --colours=16 on a terminal that answers nothing;\n"
      "  renderer: chroma80's renderer alone, as for %s (%s, terminfo's erase and REP,\n"
      "  narrow glyphs), from the dumps (start: its clear and the menu); key -> first byte:\n"
      "  chroma80 / ncurses\n",
      colourModeName(colours), kBenchTerm, colourModeName(colours));
  std::printf(
      "  a lone Esc waits ESCDELAY (50 ms) for more of a sequence, as libvterm speaks no\n"
      "  kitty keyboard protocol; from the random fill its first byte is a tick's frame,\n"
      "  and its bytes hold the fill's frames until the menu comes\n");
}

void printBlink(const std::vector<BlinkCost>& costs, ColourMode colours, Notes& notes) {
  std::printf("\nBlinking on a still random fill: bytes a second at %.3f phases a second\n",
              kBlinkPhasesPerSecond);
  std::printf("%-26s %8s %8s %8s %8s %8s %6s\n", "fill after", "cells", "chroma80", "16 col",
              "by SGR 5", "ncurses", "ratio");
  for (std::size_t i = 0; i < costs.size(); ++i) {
    const BlinkCost& cost = costs[i];
    std::printf(
        "%-26s %8d %8.0f %8.0f %8.0f %8.0f %6s%s%s\n",
        (std::string(kFillAges[i].name) + " (" + std::to_string(kFillAges[i].ticks) + " ticks)")
            .c_str(),
        cost.blinking_cells, cost.chroma80_bytes_per_second, cost.chroma80_16_bytes_per_second,
        cost.chroma80_terminal_blink_bytes_per_second, cost.peer_bytes_per_second,
        ratio(cost.chroma80_bytes_per_second, cost.peer_bytes_per_second).c_str(),
        noteIf(cost.chroma80_why, std::string("renderer, blinking fill after ") + kFillAges[i].name,
               notes),
        noteIf(cost.peer_why, std::string("ncurses, blinking fill after ") + kFillAges[i].name,
               notes));
  }
  std::printf(
      "  cells: blinking cells whose look changes; chroma80: its renderer (as for %s,\n"
      "  %s; 16 col: in 16 colours) in both phases, drawing them itself or (by SGR 5,\n"
      "  --blink terminal) leaving them to the terminal; ncurses: the peer drawing both\n"
      "  phases (by SGR 5 it sends nothing either); ratio: chroma80 / ncurses\n",
      kBenchTerm, colourModeName(colours));
}

// Wake-ups with sound on: SDL's dummy audio driver, which asks for its buffers at a device's
// rate, on still screens after their tones have played out.
struct SoundRow {
  ScreenId screen;
  const char* terminal_key;
  std::optional<CostRate> cost;
};

std::vector<SoundRow> measureSound(const Paths& paths, const std::vector<fs::path>& dumps) {
  std::vector<SoundRow> rows{{ScreenId::MainMenu, "", {}}, {ScreenId::ColourBars, "c", {}}};
  PtyProgram chroma80({"/usr/bin/env", "SDL_AUDIODRIVER=dummy", paths.chroma80});
  for (SoundRow& row : rows) {
    const auto dump = std::find_if(std::begin(kRun), std::end(kRun),
                                   [&](const Step& step) { return step.screen == row.screen; });
    const ScreenBuffer picture = readDump(dumps[static_cast<std::size_t>(dump - std::begin(kRun))]);
    const Change change =
        measureChange(chroma80, row.terminal_key, picture, BlinkPhase::Visible, false);
    chroma80.readFor(Millis(1000));  // the screen's signal sounds to its end
    row.cost = idleCost(chroma80, change.reached);
  }
  chroma80.finish("\x1b\x1b");
  return rows;
}

std::optional<double> wakeups(const std::optional<CostRate>& rate) {
  if (!rate) return std::nullopt;
  return rate->wakeups_per_second;
}
std::optional<double> cpu(const std::optional<CostRate>& rate) {
  if (!rate) return std::nullopt;
  return rate->cpu_percent;
}

void printIdle(const std::vector<IdleRow>& rows, Notes& notes) {
  std::printf(
      "\nWake-ups a second while no key comes (voluntary context switches, all threads, "
      "%lld s)\n",
      static_cast<long long>(kStillFor.count() / 1000));
  std::printf("%-28s %9s %9s %9s\n", "screen", "chroma80", "ncurses", "cpu %");
  for (const IdleRow& row : rows) {
    std::string name(screenName(row.screen));
    if (!row.chroma80 || (!isAnimated(row.screen) && !row.peer)) {
      notes.push_back("wake-ups on " + name + ": the screen never came");
    }
    if (isAnimated(row.screen)) name += " (animated)";
    std::printf("%-28s %9s %9s %9s\n", name.c_str(), figure(wakeups(row.chroma80), "%.1f").c_str(),
                figure(wakeups(row.peer), "%.1f").c_str(),
                figure(cpu(row.chroma80), "%.2f").c_str());
  }
  std::printf("  one tick of the clock: %.1f a second; cpu %% of chroma80, in steps of %.1f %%\n",
              kClockTicksPerSecond,
              100.0 / static_cast<double>(::sysconf(_SC_CLK_TCK)) /
                  (static_cast<double>(kStillFor.count()) / 1000));
}

void printWindow(const std::map<std::string, double>& window) {
  std::printf(
      "\nThe window and full screen under Xvfb 1920x1080 (--no-sound), %lld s each; processor "
      "time in\nsteps of a clock tick (%ld a second). The random fill's floor is one wake-up a "
      "tick (%.1f a\nsecond), %.1f more once a blinking glyph shows; X reads: recvmsg calls a "
      "second\n",
      static_cast<long long>(kWindowFor.count() / 1000), ::sysconf(_SC_CLK_TCK),
      kClockTicksPerSecond, kBlinkPhasesPerSecond);
  if (window.empty()) {
    std::printf("  not measured: no Xvfb or xdotool, or no window\n");
    return;
  }
  const auto get = [&](const std::string& name) -> std::optional<double> {
    const auto found = window.find(name);
    if (found == window.end()) return std::nullopt;
    return found->second;
  };
  std::printf("%-28s %9s %9s %9s %9s %9s %9s\n", "screen", "wake-ups", "floor", "ratio", "switches",
              "cpu %", "X reads");
  for (const char* mode : {"window", "fullscreen"}) {
    for (const char* screen : {"menu", "random_fill"}) {
      const std::string prefix = std::string(mode) + "_" + screen;
      const bool fill = std::string_view(screen) == "random_fill";
      const double floor = fill ? kClockTicksPerSecond : 0;
      const std::optional<double> wakeups = get(prefix + "_wakeups");
      const std::string ratio = fill && wakeups ? figure(*wakeups / floor, "%.2f") : "-";
      std::printf("%-28s %9s %9.1f %9s %9s %9s %9s\n", prefix.c_str(),
                  figure(wakeups, "%.1f").c_str(), floor, ratio.c_str(),
                  figure(get(prefix + "_switches"), "%.1f").c_str(),
                  figure(get(prefix + "_cpu"), "%.2f").c_str(),
                  figure(get(prefix + "_xreads"), "%.1f").c_str());
    }
  }
}

void printStartup(const std::vector<std::pair<const char*, StartupTimes>>& rows, Notes& notes) {
  std::printf("\nStart-up, median of %d starts (ms)\n", kStartupRuns);
  std::printf("%-28s %11s %11s\n", "program", "first byte", "whole menu");
  for (const auto& [name, times] : rows) {
    std::printf("%-28s %11.2f %11.2f%s\n", name, times.first_byte_ms, times.menu_ms,
                noteIf(times.why, std::string("start-up of ") + name, notes));
  }
}

void printSound(const std::vector<SoundRow>& rows, Notes& notes) {
  std::printf(
      "\nWake-ups a second with sound on (SDL_AUDIODRIVER=dummy), once the screen's signal has "
      "sounded (%lld s)\n",
      static_cast<long long>(kStillFor.count() / 1000));
  std::printf("%-28s %9s %9s\n", "screen", "wake-ups", "cpu %");
  for (const SoundRow& row : rows) {
    const std::string name(screenName(row.screen));
    if (!row.cost) notes.push_back("wake-ups with sound on " + name + ": the screen never came");
    std::printf("%-28s %9s %9s\n", name.c_str(), figure(wakeups(row.cost), "%.1f").c_str(),
                figure(cpu(row.cost), "%.2f").c_str());
  }
}

// A slow link: C then Down x7, 100 ms apart, through a terminal that reads the program's output at
// a given rate (0: as fast as it comes); then, for chroma80, Down to the random fill and Esc.
struct SlowLinkRun {
  std::size_t bytes = 0;                         // from C until the text mode is whole
  std::optional<double> last_key_to_picture_ms;  // from the last Down
  std::optional<double> esc_to_menu_ms;          // from Esc on the random fill to the whole menu
  std::size_t esc_bytes = 0;                     // read meanwhile
  std::string why;
};

struct SlowLinkRow {
  int bytes_per_second;
  SlowLinkRun chroma80, peer;
  // The link's floor: the bytes of the last picture drawn over the one before, at its rate.
  std::optional<double> text_floor_ms, menu_floor_ms;
};

constexpr int kSlowLinkRates[] = {0, 100'000, 960};
constexpr int kBurstDowns = 7;
constexpr Millis kBurstGap(100);
constexpr Millis kSlowLinkLimit(60'000);
// The random fill before the Esc: long enough at the slowest rate for old frames to pile up.
Millis fillFor(int bytes_per_second) {
  return bytes_per_second != 0 && bytes_per_second < 10'000 ? Millis(90'000) : Millis(3000);
}
constexpr FillAge kSlowLinkFill{"90 s", 1639};

// The bytes chroma80's renderer sends to draw `to` over `from`.
std::size_t bytesBetween(const ScreenBuffer& from, const ScreenBuffer& to, ColourMode colours) {
  TerminalRenderer renderer = benchRenderer(colours);
  renderer.clearScreen();
  renderer.render(from, true);
  return renderer.render(to, true).size();
}

bool showsWhole(const PtyProgram& program, const ScreenBuffer& picture, int tolerance = 0) {
  return program.terminal().mismatches(picture, BlinkPhase::Visible) <= tolerance;
}

// Waits for the picture; the milliseconds from `from`, or none with the reason in `why`.
std::optional<double> timeToPicture(PtyProgram& program, const ScreenBuffer& picture,
                                    BenchClock::time_point from, std::string& why) {
  if (program.readUntil([&] { return showsWhole(program, picture); }, kSlowLinkLimit)) {
    return millisBetween(from, BenchClock::now());
  }
  why = program.terminal().firstMismatch(picture, BlinkPhase::Visible);
  return std::nullopt;
}

SlowLinkRun slowBurst(PtyProgram& program, const std::vector<ScreenBuffer>& pictures,
                      std::string_view first_key, std::string_view next_key) {
  SlowLinkRun run;
  if (!program.readUntil([&] { return showsWhole(program, pictures[0]); }, kSlowLinkLimit)) {
    run.why = "the menu never came";
    return run;
  }
  program.readUntilQuiet(Millis(300), kSlowLinkLimit);
  const std::size_t before = program.bytesReceived();
  program.send(first_key);
  for (int i = 0; i < kBurstDowns; ++i) {
    program.readFor(kBurstGap);
    program.send(next_key);
  }
  run.last_key_to_picture_ms =
      timeToPicture(program, pictures[1 + kBurstDowns], program.lastSend(), run.why);
  run.bytes = program.bytesReceived() - before;
  return run;
}

std::vector<SlowLinkRow> measureSlowLink(const Paths& paths, const std::vector<fs::path>& dumps,
                                         const fs::path& fill_dump, ColourMode colours) {
  std::vector<ScreenBuffer> pictures;
  for (const auto& dump : dumps) pictures.push_back(readDump(dump));
  const ScreenBuffer fill = readDump(fill_dump);
  std::vector<SlowLinkRow> rows;
  for (int rate : kSlowLinkRates) {
    SlowLinkRow row{rate, {}, {}, {}, {}};
    if (rate != 0) {
      const auto atRate = [&](std::size_t bytes) {
        return static_cast<double>(bytes) * 1000 / rate;
      };
      row.text_floor_ms =
          atRate(bytesBetween(pictures[kBurstDowns], pictures[1 + kBurstDowns], colours));
      row.menu_floor_ms = atRate(bytesBetween(fill, pictures.back(), colours));
    }
    {
      PtyProgram chroma80(chroma80Command(paths), rate);
      row.chroma80 = slowBurst(chroma80, pictures, "c", "\x1b[B");
      if (row.chroma80.why.empty()) {
        chroma80.send("\x1b[B");  // the random fill, which changes every tick
        chroma80.readFor(fillFor(rate));
        const std::size_t before_esc = chroma80.bytesReceived();
        chroma80.send("\x1b");
        row.chroma80.esc_to_menu_ms =
            timeToPicture(chroma80, pictures.back(), chroma80.lastSend(), row.chroma80.why);
        row.chroma80.esc_bytes = chroma80.bytesReceived() - before_esc;
      }
      chroma80.finish("\x1b");
    }
    {
      PtyProgram peer(peerCommand(paths, "terminal", dumps), rate);
      row.peer = slowBurst(peer, pictures, "n", "n");
      peer.finish("q");
    }
    rows.push_back(row);
  }
  return rows;
}

// A terminal that stops reading once the menu is up, while C and 13 Downs come 120 ms apart: what
// the program costs while its output cannot go out, over the 3 s after the keys.
struct HeldBackCost {
  std::optional<CostRate> chroma80;
  std::string why;
};

HeldBackCost measureHeldBack(const Paths& paths, const ScreenBuffer& menu) {
  HeldBackCost cost;
  PtyProgram chroma80(chroma80Command(paths));
  if (!chroma80.readUntil([&] { return showsWhole(chroma80, menu); }, kSlowLinkLimit)) {
    cost.why = "the menu never came";
    return cost;
  }
  chroma80.readUntilQuiet(kSettle, kPictureLimit);
  chroma80.send("c");
  for (int i = 0; i < 13; ++i) {
    std::this_thread::sleep_for(Millis(120));
    chroma80.send("\x1b[B");
  }
  const ProcessCost before = processCost(chroma80.pid());
  const auto start = BenchClock::now();
  std::this_thread::sleep_for(Millis(3000));
  cost.chroma80 =
      costRate(before, processCost(chroma80.pid()), millisBetween(start, BenchClock::now()) / 1000);
  chroma80.readUntilQuiet(kSettle, kSlowLinkLimit);
  chroma80.finish("\x1b\x1b");
  return cost;
}

void printHeldBack(const HeldBackCost& cost, Notes& notes) {
  std::printf(
      "\nA terminal that stops reading: C and Down x13 120 ms apart, then 3 s; chroma80 "
      "meanwhile\n");
  std::printf("%-28s %9s %9s\n", "", "wake-ups", "cpu %");
  std::printf("%-28s %9s %9s%s\n", "output held back",
              figure(wakeups(cost.chroma80), "%.1f").c_str(),
              figure(cpu(cost.chroma80), "%.2f").c_str(),
              noteIf(cost.why, "a terminal that stops reading", notes));
}

void printSlowLink(const std::vector<SlowLinkRow>& rows, Notes& notes) {
  std::printf(
      "\nA slow link: C then Down x%d, %lld ms apart, the terminal reading at a rate; bytes from "
      "C\n"
      "to the whole text mode, ms from the last key to it, and from Esc on the random fill (after\n"
      "%lld s of it, %lld s at full speed and 100 kB/s) to the whole menu; floor: the renderer's\n"
      "bytes for that picture over the one before, at the link's rate\n",
      kBurstDowns, static_cast<long long>(kBurstGap.count()),
      static_cast<long long>(fillFor(960).count() / 1000),
      static_cast<long long>(fillFor(0).count() / 1000));
  std::printf("%-12s %-14s %9s %8s %16s %14s %9s\n", "link", "program", "bytes", "vs peer",
              "last key -> text", "Esc -> menu", "its bytes");
  for (const SlowLinkRow& row : rows) {
    const std::string link =
        row.bytes_per_second == 0 ? "full speed" : std::to_string(row.bytes_per_second) + " B/s";
    for (const auto& [name, run] :
         {std::pair<const char*, const SlowLinkRun&>{"chroma80", row.chroma80},
          std::pair<const char*, const SlowLinkRun&>{"ncurses peer", row.peer}}) {
      const std::string vs =
          &run == &row.chroma80 ? bytesRatio(row.chroma80.bytes, row.peer.bytes) : "";
      const std::string esc_bytes = run.esc_to_menu_ms ? std::to_string(run.esc_bytes) : "";
      std::printf("%-12s %-14s %9zu %8s %16s %14s %9s%s\n", link.c_str(), name, run.bytes,
                  vs.c_str(), figure(run.last_key_to_picture_ms, "%.0f").c_str(),
                  figure(run.esc_to_menu_ms, "%.0f").c_str(), esc_bytes.c_str(),
                  noteIf(run.why, std::string("slow link ") + link + " " + name, notes));
    }
    if (row.text_floor_ms) {
      std::printf("%-12s %-14s %9s %8s %16s %14s\n", link.c_str(), "floor", "", "",
                  figure(row.text_floor_ms, "%.0f").c_str(),
                  figure(row.menu_floor_ms, "%.0f").c_str());
      const auto over = [](const std::optional<double>& ours, const std::optional<double>& floor) {
        return ours && floor && *floor > 0 ? figure(*ours / *floor, "%.2f") : std::string("-");
      };
      std::printf("%-12s %-14s %9s %8s %16s %14s\n", link.c_str(), "chroma80/floor", "", "",
                  over(row.chroma80.last_key_to_picture_ms, row.text_floor_ms).c_str(),
                  over(row.chroma80.esc_to_menu_ms, row.menu_floor_ms).c_str());
    }
  }
}

// The first Esc after start: from the menu, to the cleared screen of the program's end (after its
// closing tone); from the colour bars typed ahead (--keys c), to the whole menu. Each sent once
// the picture before it is whole; milliseconds, the median of several starts.
constexpr int kFirstEscRuns = 5;
constexpr KeyDecoder::Millis kProgramFrameMs = 16;  // chroma80's frame interval
constexpr Millis kEndLimit(10'000);

struct FirstEsc {
  std::optional<double> to_end_ms, to_menu_ms;
  std::string why;
};

// Milliseconds from an Esc sent once `before` is whole to `after` whole, or none.
std::optional<double> escBetween(const std::vector<std::string>& command, bool answers,
                                 const ScreenBuffer& before, const ScreenBuffer& after,
                                 std::string& why) {
  PtyProgram program(command, 0, answers);
  const auto shows = [&](const ScreenBuffer& picture) {
    return program.terminal().mismatches(picture, BlinkPhase::Visible) == 0;
  };
  if (!program.readUntil([&] { return shows(before); }, kPictureLimit)) {
    why = program.terminal().firstMismatch(before, BlinkPhase::Visible);
    return std::nullopt;
  }
  program.send("\x1b");
  if (!program.readUntil([&] { return shows(after); }, kEndLimit)) {
    why = program.terminal().firstMismatch(after, BlinkPhase::Visible);
    return std::nullopt;
  }
  const double ms = millisBetween(program.lastSend(), BenchClock::now());
  program.finish("\x1b\x1b");
  return ms;
}

FirstEsc measureFirstEsc(const Paths& paths, const ScreenBuffer& menu, const ScreenBuffer& bars,
                         bool answers) {
  std::vector<double> to_end, to_menu;
  FirstEsc result;
  const ScreenBuffer cleared{};
  for (int run = 0; run < kFirstEscRuns && result.why.empty(); ++run) {
    if (const auto ms = escBetween(chroma80Command(paths), answers, menu, cleared, result.why)) {
      to_end.push_back(*ms);
    }
    if (const auto ms = escBetween(chroma80Command(paths, {"--no-sound", "--keys=c"}), answers,
                                   bars, menu, result.why)) {
      to_menu.push_back(*ms);
    }
  }
  if (!result.why.empty()) return result;
  result.to_end_ms = median(to_end);
  result.to_menu_ms = median(to_menu);
  return result;
}

void printFirstEsc(const FirstEsc& answered, const FirstEsc& silent, Notes& notes) {
  std::printf("\nThe first Esc after start, ms (median of %d starts)\n", kFirstEscRuns);
  std::printf("%-28s %9s %9s %9s\n", "", "answered", "silent", "floor");
  std::printf("%-28s %9s %9s %9.0f%s%s\n", "Colour bars -> whole menu",
              figure(answered.to_menu_ms, "%.1f").c_str(),
              figure(silent.to_menu_ms, "%.1f").c_str(),
              static_cast<double>(kDefaultEscapeDelayMs + kProgramFrameMs),
              noteIf(answered.why, "first Esc, terminal answering", notes),
              noteIf(silent.why, "first Esc, silent terminal", notes));
  std::printf("%-28s %9s %9s\n", "menu -> cleared screen",
              figure(answered.to_end_ms, "%.1f").c_str(), figure(silent.to_end_ms, "%.1f").c_str());
  std::printf(
      "  answered: the terminal answers as xterm; silent: it answers nothing; floor: ESCDELAY\n"
      "  (%lld ms, the default) and a frame; the end's screen is cleared after the closing tone\n"
      "  and, where the terminal's answers are still awaited, a wait for them\n",
      static_cast<long long>(kDefaultEscapeDelayMs));
}

// The parts of the table, each of which can be asked for alone.
constexpr std::string_view kSections[] = {"bytes",  "blink",   "wakeups",  "sound",
                                          "window", "startup", "slowlink", "firstesc"};

bool wanted(const std::vector<std::string_view>& sections, std::string_view section) {
  return sections.empty() || std::find(sections.begin(), sections.end(), section) != sections.end();
}

int runBench(const Paths& paths, const std::vector<std::string_view>& sections) {
  char dir_template[] = "/tmp/chroma80-bench.XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) throw std::runtime_error("cannot make a directory");
  const fs::path dir = dir_template;
  Dumps dumps(paths, dir);
  const std::vector<fs::path> run_dumps = dumps.ofRun();

  std::printf(
      "chroma80 terminal bench: 80x25 pseudo-terminal, TERM=xterm-256color, COLORTERM unset,\n"
      "read by libvterm (ambiguous-width glyphs narrow; answers cursor position and DA)\n");
  std::printf("machine: %s, %u threads; %s; %s\n", cpuModel().c_str(),
              std::thread::hardware_concurrency(), kernel().c_str(), CHROMA80_COMPILER);
  const ScreenBuffer menu = readDump(run_dumps[0]);
  const ColourMode colours = programColours(paths, menu);
  std::printf("chroma80 draws in %s on this terminal; ncurses in 16 colours\n",
              colourModeName(colours));
  std::fflush(stdout);
  Notes notes;
  if (wanted(sections, "bytes")) printRun(measureRun(paths, run_dumps, colours), colours, notes);
  if (wanted(sections, "blink")) {
    std::vector<BlinkCost> blink;
    for (const FillAge& age : kFillAges) {
      blink.push_back(measureBlink(paths, dumps.ofFill(age), colours));
    }
    printBlink(blink, colours, notes);
  }
  if (wanted(sections, "wakeups")) printIdle(measureIdle(paths, run_dumps), notes);
  if (wanted(sections, "sound")) printSound(measureSound(paths, run_dumps), notes);
  if (wanted(sections, "window")) printWindow(measureWindow(paths));
  if (wanted(sections, "slowlink")) {
    printSlowLink(measureSlowLink(paths, run_dumps, dumps.ofFill(kSlowLinkFill), colours), notes);
    printHeldBack(measureHeldBack(paths, menu), notes);
  }
  if (wanted(sections, "startup")) {
    printStartup(
        {{"chroma80 --no-sound", measureStartup(chroma80Command(paths), menu)},
         {"chroma80, silent terminal", measureStartup(chroma80Command(paths), menu, false)},
         {"chroma80 (sound)", measureStartup(chroma80Command(paths, {}), menu)},
         {"ncurses peer", measureStartup(peerCommand(paths, "terminal", {run_dumps[0]}), menu)}},
        notes);
  }
  if (wanted(sections, "firstesc")) {
    const ScreenBuffer bars = readDump(run_dumps[1]);
    printFirstEsc(measureFirstEsc(paths, menu, bars, true),
                  measureFirstEsc(paths, menu, bars, false), notes);
  }
  fs::remove_all(dir);
  if (notes.empty()) return 0;
  std::printf(
      "\n(!) the terminal never showed the expected picture, so the figure is not that "
      "of a real change:\n");
  for (const std::string& note : notes) std::printf("  %s\n", note.c_str());
  return 1;
}

}  // namespace
}  // namespace chroma80

int main(int argc, char** argv) {
  std::vector<std::string_view> sections;
  for (int i = 1; i < argc; ++i) {
    const std::string_view section = argv[i];
    if (std::find(std::begin(chroma80::kSections), std::end(chroma80::kSections), section) ==
        std::end(chroma80::kSections)) {
      std::fprintf(
          stderr,
          "usage: chroma80_terminal_bench [bytes] [blink] [wakeups] [sound] [window] [startup] "
          "[slowlink] [firstesc]\n");
      return 2;
    }
    sections.push_back(section);
  }
  try {
    return chroma80::runBench(chroma80::Paths{}, sections);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "chroma80_terminal_bench: %s\n", error.what());
    return 2;
  }
}
