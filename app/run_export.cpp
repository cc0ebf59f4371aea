#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/run_modes.h"
#include "console/console.h"
#include "menu/screens.h"
#include "platform/files/message_text.h"
#include "platform/files/output_file.h"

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

// The directory to export to, made if missing. A dangling symbolic link there is said to be one:
// the system's own word for it ("File exists") would leave the user looking for a file.
void makeExportDirectory(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (!error) return;
  std::string why = error.message();
  std::error_code ignored;
  if (std::filesystem::is_symlink(dir, ignored) && !std::filesystem::exists(dir, ignored)) {
    why = "it is a symbolic link to " +
          escapedForMessage(std::filesystem::read_symlink(dir, ignored).string()) +
          ", which does not exist";
  }
  throw Failure(ExitStatus::WriteFailed, "cannot make " + escapedForMessage(dir) + ": " + why);
}

}  // namespace

int runExport(const Options& options, const CreditLines& credits) {
  failWritesPastTheFileSizeLimit();
  if (claimClosedStandardStreams()[STDOUT_FILENO]) {
    throw Failure(ExitStatus::WriteFailed,
                  "cannot write the list of files: standard output is closed");
  }
  const Font font = loadFont(options.font_path);
  makeExportDirectory(options.export_dir);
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
      writeScreenFile(path, console.screen().buffer(), &font, options.scale);
      // One name a line, escaped as in messages, whatever the name holds (a newline included).
      if (std::printf("%s\n", escapedForMessage(path).c_str()) < 0 && list_error == 0) {
        list_error = errno;
      }
    }
  }
  if (std::fflush(stdout) != 0 && list_error == 0) list_error = errno;
  if (list_error != 0) {
    throw Failure(ExitStatus::WriteFailed,
                  std::string("cannot write the list of files: ") + std::strerror(list_error));
  }
  return statusCode(ExitStatus::Ended);
}

}  // namespace chroma80
