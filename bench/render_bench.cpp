// The terminal renderer: bytes and time of each screen change as the program makes it (from the
// screen before it in the sequence, the menu from the random fill as Esc leaves it), of the first
// frame on a terminal that shows nothing known, and of one random-fill store.
#include <benchmark/benchmark.h>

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

ColourMode colourModeArg(const benchmark::State& state) {
  return state.range(1) ? ColourMode::TrueColour : ColourMode::Ansi16;
}

std::string colourModeLabel(const benchmark::State& state) {
  return state.range(1) ? " truecolour" : " 16 colours";
}

void changeOnTerminal(benchmark::State& state) {
  const auto screen = static_cast<ScreenId>(state.range(0));
  const ScreenBuffer before = pictureOf(previousScreen(screen));
  const ScreenBuffer after = pictureOf(screen);
  TerminalRenderer renderer(colourModeArg(state));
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
    ->ArgsProduct({benchmark::CreateDenseRange(0, kScreenCount - 1, 1), {0, 1}});

void firstFrameOnTerminal(benchmark::State& state) {
  const ScreenBuffer menu = pictureOf(ScreenId::MainMenu);
  TerminalRenderer renderer(colourModeArg(state));
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    renderer.invalidate();
    state.ResumeTiming();
    bytes = renderer.render(menu, true).size();
  }
  state.SetLabel("MainMenu" + colourModeLabel(state));
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(firstFrameOnTerminal)->ArgsProduct({{0}, {0, 1}});

void randomFillTick(benchmark::State& state) {
  NullPlatform platform;
  Console console(platform.platform());
  console.clearScreen();
  TerminalRenderer renderer(ColourMode::TrueColour);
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
