#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/run_modes.h"
#include "console/console.h"
#include "menu/screens.h"
#include "platform/common/message_text.h"
#include "platform/common/output_file.h"
#include "platform/script/scripted_run.h"
#include "platform/vga/png_file.h"

namespace chroma80 {
namespace {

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
  if (claimClosedStandardStreams()[STDOUT_FILENO]) {
    return finish({statusCode(ExitStatus::WriteFailed),
                   "cannot write the list of files: standard output is closed"});
  }
  const std::optional<Font> font = loadFontOrSayWhy(options);
  if (!font) return statusCode(ExitStatus::CannotStart);
  std::error_code error;
  std::filesystem::create_directories(options.export_dir, error);
  if (error) {
    return finish(
        {statusCode(ExitStatus::WriteFailed),
         "cannot make " + escapedForMessage(options.export_dir) + ": " + error.message()});
  }
  StillPlatform still;
  int list_error = 0;  // errno of the first line of the list that could not be written
  Console console({still, still, still, still});
  for (int index = 0; index < kScreenCount; ++index) {
    const auto screen = static_cast<ScreenId>(index);
    if (screenOf(screen).animated) continue;
    enterScreen(console, screen, credits);
    const std::string base =
        options.export_dir + "/" + twoDigits(index) + "-" + std::string(screenOf(screen).slug);
    for (const char* kind : {".png", ".bin"}) {
      const std::string path = base + kind;
      try {
        if (kind == std::string_view(".png")) {
          writePng(path, drawPicture(console.screen().buffer(), *font, true), options.scale);
        } else {
          writeRawDump(path, console.screen().buffer());
        }
      } catch (const std::runtime_error& failure) {
        return finish({statusCode(ExitStatus::WriteFailed), failure.what()});
      }
      if (std::printf("%s\n", path.c_str()) < 0 && list_error == 0) list_error = errno;
    }
  }
  if (std::fflush(stdout) != 0 && list_error == 0) list_error = errno;
  if (list_error != 0) {
    return finish({statusCode(ExitStatus::WriteFailed),
                   std::string("cannot write the list of files: ") + std::strerror(list_error)});
  }
  return 0;
}

}  // namespace chroma80
