// The PNG export: every still screen written at each --scale, as --export writes them; the bytes
// of the nine files and of the solid field beside the time, and beside them the floor: zlib at
// level 9 on each picture's pixels as one palette index a byte (no filters, no PNG around them).
// Targets: the nine at scale 1 within 1.05x that floor; all nine at scale 8 in about a second.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <filesystem>
#include <vector>

#include "bench/null_platform.h"
#include "console/console.h"
#include "console/palette.h"
#include "menu/screen_loop.h"
#include "menu/screens.h"
#include "platform/vga/png_file.h"
#include "platform/vga/vga_picture.h"

namespace chroma80 {
namespace {

// zlib's level 9 on the picture's palette indices, one a byte, scaled up.
std::size_t zlibFloor(const Picture& picture, int scale) {
  std::vector<Bytef> indices;
  for (int y = 0; y < picture.height * scale; ++y) {
    for (int x = 0; x < picture.width * scale; ++x) {
      const std::uint32_t pixel = picture.pixels[(y / scale) * picture.width + x / scale];
      Bytef index = 0;
      while (index < 15 && packedRgb(kPcPalette[index]) != pixel) ++index;
      indices.push_back(index);
    }
  }
  uLongf size = compressBound(indices.size());
  std::vector<Bytef> out(size);
  compress2(out.data(), &size, indices.data(), indices.size(), 9);
  return size;
}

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
  std::size_t floor = 0;
  for (const Picture& picture : pictures) floor += zlibFloor(picture, scale);
  state.counters["nine_files_zlib_floor"] = static_cast<double>(floor);
  state.SetLabel("9 still screens");
  std::filesystem::remove_all(dir);
}
BENCHMARK(exportStillScreens)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace chroma80
