// The terminal renderer: bytes and time to draw each screen on a terminal that shows something
// else, and to send one random-fill store.
#include <benchmark/benchmark.h>

#include "bench/null_platform.h"
#include "console/console.h"
#include "menu/screen_loop.h"
#include "menu/screens.h"
#include "patterns/patterns.h"
#include "platform/terminal/renderer.h"

namespace chroma80 {
namespace {

void drawScreenOnTerminal(benchmark::State& state) {
  NullPlatform platform;
  Console console(platform.platform());
  const auto screen = static_cast<ScreenId>(state.range(0));
  const auto mode = state.range(1) ? ColourMode::TrueColour : ColourMode::Ansi16;
  enterScreen(console, screen, kBenchCredits);
  const ScreenBuffer picture = console.screen().buffer();
  console.clearScreen();
  const ScreenBuffer blank = console.screen().buffer();
  TerminalRenderer renderer(mode);
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    renderer.render(blank, true);
    state.ResumeTiming();
    bytes = renderer.render(picture, true).size();
  }
  state.SetLabel(std::string(screenName(screen)) +
                 (state.range(1) ? " truecolour" : " 16 colours"));
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(drawScreenOnTerminal)->ArgsProduct({benchmark::CreateDenseRange(0, 8, 1), {0, 1}});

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
