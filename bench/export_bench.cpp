// The PNG export: every still screen written at each --scale, as --export writes them; the bytes
// of the nine files and of the solid field beside the time. Targets on the development machine:
// all nine at scale 8 under 1 s, the solid field at scale 8 under 20 KB, the nine at scale 1
// under 40 KB together.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "bench/null_platform.h"
#include "console/console.h"
#include "menu/screen_loop.h"
#include "menu/screens.h"
#include "platform/vga/png_file.h"
#include "platform/vga/vga_picture.h"

namespace chroma80 {
namespace {

void exportStillScreens(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  NullPlatform platform;
  Console console(platform.platform());
  const Font font = loadFont(std::nullopt);
  std::vector<Picture> pictures;
  for (int index = 0; index < kScreenCount; ++index) {
    const auto screen = static_cast<ScreenId>(index);
    if (screenOf(screen).animated) continue;
    enterScreen(console, screen, kBenchCredits);
    pictures.push_back(drawPicture(console.screen().buffer(), font, true));
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("chroma80-export-bench-" + std::to_string(scale));
  std::filesystem::create_directories(dir);
  for (auto _ : state) {
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      writePng((dir / (std::to_string(i) + ".png")).string(), pictures[i], scale);
    }
  }
  std::uintmax_t all = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    all += std::filesystem::file_size(dir / (std::to_string(i) + ".png"));
  }
  // The red field (the fifth still screen).
  state.counters["nine_files_bytes"] = static_cast<double>(all);
  state.counters["solid_field_bytes"] =
      static_cast<double>(std::filesystem::file_size(dir / "4.png"));
  state.SetLabel("9 still screens");
  std::filesystem::remove_all(dir);
}
BENCHMARK(exportStillScreens)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace chroma80
