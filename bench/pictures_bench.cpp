// How long each picture takes to draw into the screen model.
#include <benchmark/benchmark.h>

#include "console/console.h"
#include "menu/screens.h"

namespace chroma80 {
namespace {

struct NullPlatform : Display, Keyboard, Speaker, Clock {
  void show(const ScreenBuffer&) override {}
  KeyString pollKey() override { return KeyString::ascii('q'); }
  void play(const Tone&) override {}
  void finish() override {}
  std::uint32_t ticksSinceMidnight() override { return ++ticks; }
  std::uint32_t ticks = 0;
};

void drawPicture(benchmark::State& state) {
  NullPlatform platform;
  Console console({platform, platform, platform, platform});
  const auto& pattern = kPatternScreens[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(pattern.name));
  for (auto _ : state) {
    pattern.draw(console);
    benchmark::DoNotOptimize(console.screen().buffer().data());
  }
}
BENCHMARK(drawPicture)->DenseRange(0, 7);

}  // namespace
}  // namespace chroma80
