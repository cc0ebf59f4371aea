// The terminal renderer as on xterm-256color: bytes and time of each screen change as the program
// makes it (from the screen before it in the sequence, the menu from the random fill as Esc leaves
// it), of the start (a clear and the menu), and of one random-fill store.
#include <benchmark/benchmark.h>

#include "bench/bench_terminal.h"
#include "bench/null_platform.h"
#include "console/console.h"
#include "menu/screen_loop.h"
#include "menu/screens.h"
#include "patterns/patterns.h"
#include "platform/terminal/renderer.h"

namespace chroma80 {
namespace {

ScreenBuffer pictureOf(ScreenId screen) {
  NullPlatform platform;
  Console console(platform.platform());
  enterScreen(console, screen, kBenchCredits);  // the random fill: up to its first store
  return console.screen().buffer();
}

constexpr ColourMode kColourModes[] = {ColourMode::Ansi16, ColourMode::Ansi256,
                                       ColourMode::TrueColour};

// The renderer as on xterm-256color, in the colour mode of the second argument.
TerminalRenderer rendererFor(const benchmark::State& state) {
  return benchRenderer(kColourModes[state.range(1)]);
}

std::string colourModeLabel(const benchmark::State& state) {
  return std::string(" ") + colourModeName(kColourModes[state.range(1)]);
}

void changeOnTerminal(benchmark::State& state) {
  const auto screen = static_cast<ScreenId>(state.range(0));
  const ScreenBuffer before = pictureOf(previousScreen(screen));
  const ScreenBuffer after = pictureOf(screen);
  TerminalRenderer renderer = rendererFor(state);
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    renderer.render(before, true);
    state.ResumeTiming();
    bytes = renderer.render(after, true).size();
  }
  state.SetLabel(std::string(screenName(previousScreen(screen))) + " -> " +
                 std::string(screenName(screen)) + colourModeLabel(state));
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(changeOnTerminal)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kScreenCount - 1, 1), {0, 1, 2}});

// The start: the one clear, then the menu on the blank screen.
void firstFrameOnTerminal(benchmark::State& state) {
  const ScreenBuffer menu = pictureOf(ScreenId::MainMenu);
  TerminalRenderer renderer = rendererFor(state);
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    renderer.invalidate();
    state.ResumeTiming();
    bytes = renderer.clearScreen().size();
    bytes += renderer.render(menu, true).size();  // on the cleared screen
  }
  state.SetLabel("MainMenu" + colourModeLabel(state));
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(firstFrameOnTerminal)->ArgsProduct({{0}, {0, 1, 2}});

void randomFillTick(benchmark::State& state) {
  NullPlatform platform;
  Console console(platform.platform());
  console.clearScreen();
  TerminalRenderer renderer = benchRenderer(ColourMode::TrueColour);
  renderer.render(console.screen().buffer(), true);
  std::size_t bytes = 0, frames = 0;
  for (auto _ : state) {
    fillUntilKey(console);  // one store, then the key ends it
    bytes += renderer.render(console.screen().buffer(), true).size();
    ++frames;
  }
  state.counters["bytes_per_tick"] = static_cast<double>(bytes) / static_cast<double>(frames);
}
BENCHMARK(randomFillTick);

}  // namespace
}  // namespace chroma80
