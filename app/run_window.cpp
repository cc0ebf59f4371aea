#include <cstdio>
#include <memory>

#include "app/run_modes.h"
#include "platform/audio/sdl_speaker.h"
#include "platform/sdl/window_platform.h"

namespace chroma80 {

int runInWindow(const Options& options, const CreditLines& credits) {
  const std::optional<Font> font = loadFontOrSayWhy(options);
  if (!font) return statusCode(ExitStatus::CannotStart);
  LoopObserver quiet;
  RunResult result;
  std::string why_silent;
  try {
    const std::unique_ptr<Speaker> speaker = openSpeaker(options.sound, why_silent);
    WindowPlatform window(
        {options.mode == RunMode::Fullscreen, options.display, options.aspect_4_3}, *font);
    result = runOnPlatform({window, window, *speaker, window}, credits, quiet);
  } catch (const WindowError& error) {
    result = {statusCode(ExitStatus::CannotStart), error.what()};
  }
  sayWhySilent(why_silent);
  return finish(result);
}

}  // namespace chroma80
