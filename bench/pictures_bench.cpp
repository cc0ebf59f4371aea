// How long each picture takes to draw into the screen model.
#include <benchmark/benchmark.h>

#include "bench/null_platform.h"
#include "console/console.h"
#include "menu/screens.h"

namespace chroma80 {
namespace {

void drawPicture(benchmark::State& state) {
  NullPlatform platform;
  Console console(platform.platform());
  const Screen& pattern = kScreens[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(pattern.name));
  for (auto _ : state) {
    pattern.draw(console, kBenchCredits);
    benchmark::DoNotOptimize(console.screen().buffer().data());
  }
}
BENCHMARK(drawPicture)->DenseRange(0, 8);  // all but the random fill, which never ends

}  // namespace
}  // namespace chroma80
