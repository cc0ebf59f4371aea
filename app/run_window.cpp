#include <cstdio>
#include <memory>

#include "app/run_modes.h"
#include "app/window_title.h"
#include "platform/audio/sdl_speaker.h"
#include "platform/sdl/window_platform.h"

namespace chroma80 {

int runInWindow(const Options& options, const CreditLines& credits) {
  const std::optional<Font> font = loadFontOrSayWhy(options);
  if (!font) return statusCode(ExitStatus::CannotStart);
  RunResult result;
  std::string why_silent;
  bool started = false;  // whether the program got as far as its start
  try {
    const std::unique_ptr<QueueingSpeaker> speaker = openSpeaker(options.sound, why_silent);
    WindowPlatform window({.fullscreen = options.mode == RunMode::Fullscreen,
                           .display = options.display,
                           .aspect_4_3 = options.aspect_4_3,
                           .integer_scale = options.integer_scale},
                          *font);
    // Keys typed while a series of tones keeps the program waiting go into the keyboard buffer
    // as they come, as on a PC. Taken back before the window goes.
    speaker->whileWaiting([&window] { window.takeKeys(); });
    TitleEachScreen<WindowPlatform> titles(window);
    started = true;
    result = runOnPlatform({window, window, *speaker, window}, credits, titles, options.unattended);
    speaker->whileWaiting({});
  } catch (const WindowError& error) {
    result = {statusCode(ExitStatus::CannotStart), error.what()};
  }
  sayWhySilent(started, why_silent);
  return finish(result);
}

}  // namespace chroma80
