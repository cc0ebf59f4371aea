#include <cstdio>

#include "app/run_modes.h"
#include "console/console.h"
#include "console/errors.h"

namespace chroma80 {

RunResult runGuarded(const std::function<void()>& run) {
  try {
    run();
  } catch (const ProgramEnd& end) {
    return {end.exit_status, {}};
  } catch (const ConsoleFault& fault) {
    return {fault.errorNumber(), fault.what()};
  }
  return {0, {}};
}

RunResult runOnPlatform(Platform platform, const CreditLines& credits, LoopObserver& observer,
                        const UnattendedKeys& unattended) {
  UnattendedKeyboard keyboard(platform.keyboard, platform.clock, unattended);
  Console console({platform.display, keyboard, platform.speaker, platform.clock});
  return runGuarded([&] { runProgram(console, credits, observer); });
}

int finish(const RunResult& result) {
  if (!result.error.empty()) std::fprintf(stderr, "chroma80: %s\n", result.error.c_str());
  return result.exit_status;
}

void sayWhySilent(bool started, const std::string& why_silent) {
  if (started && !why_silent.empty())
    std::fprintf(stderr, "chroma80: ran without sound (%s)\n", why_silent.c_str());
}

std::optional<Font> loadFontOrSayWhy(const Options& options) {
  try {
    return loadFont(options.font_path);
  } catch (const FontError& error) {
    finish({statusCode(ExitStatus::CannotStart), error.what()});
    return std::nullopt;
  }
}

}  // namespace chroma80
