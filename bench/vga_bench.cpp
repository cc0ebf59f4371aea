// The window's renderer: one 720x400 frame of each screen drawn from the buffer and the font.
#include <benchmark/benchmark.h>

#include "bench/null_platform.h"
#include "console/console.h"
#include "menu/screen_loop.h"
#include "platform/vga/vga_picture.h"

namespace chroma80 {
namespace {

void drawVgaFrame(benchmark::State& state) {
  NullPlatform platform;
  Console console(platform.platform());
  const auto screen = static_cast<ScreenId>(state.range(0));
  enterScreen(console, screen, kBenchCredits);
  const Font font = loadFont(std::nullopt);
  std::vector<std::uint32_t> pixels(720 * 400);
  for (auto _ : state) {
    drawPictureInto(console.screen().buffer(), font, true, pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetLabel(std::string(screenName(screen)));
}
BENCHMARK(drawVgaFrame)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace chroma80
