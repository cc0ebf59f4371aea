#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/run_modes.h"
#include "console/console.h"
#include "menu/screens.h"
#include "platform/script/scripted_run.h"
#include "platform/vga/png_file.h"

namespace chroma80 {
namespace {

inline constexpr int kWriteFailedStatus = 4;

// Drawing a still screen polls nothing, sounds nothing and reads no clock.
struct StillPlatform final : Display, Keyboard, Speaker, Clock {
  void show(const ScreenBuffer&) override {}
  KeyString pollKey() override { return {}; }
  void play(const Tone&) override {}
  void finish() override {}
  std::uint32_t ticksSinceMidnight() override { return 0; }
};

std::string twoDigits(int number) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", number);
  return text;
}

}  // namespace

int runExport(const Options& options, const CreditLines& credits) {
  const std::optional<Font> font = loadFontOrSayWhy(options);
  if (!font) return kUsageStatus;
  std::error_code error;
  std::filesystem::create_directories(options.export_dir, error);
  if (error) {
    return finish(
        {kWriteFailedStatus, "cannot make " + options.export_dir + ": " + error.message()});
  }
  StillPlatform still;
  Console console({still, still, still, still});
  for (int index = 0; index < kScreenCount; ++index) {
    const auto screen = static_cast<ScreenId>(index);
    const bool menu = screen == ScreenId::MainMenu;
    if (!menu && patternScreen(screen).animated) continue;
    enterScreen(console, screen, credits);
    const std::string base = options.export_dir + "/" + twoDigits(index) + "-" +
                             std::string(menu ? kMainMenuSlug : patternScreen(screen).slug);
    try {
      writePng(base + ".png", drawPicture(console.screen().buffer(), *font, true), options.scale);
      writeRawDump(base + ".bin", console.screen().buffer());
    } catch (const std::runtime_error& failure) {
      return finish({kWriteFailedStatus, failure.what()});
    }
    std::printf("%s.png\n%s.bin\n", base.c_str(), base.c_str());
  }
  return 0;
}

}  // namespace chroma80
