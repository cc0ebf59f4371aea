#include <memory>

#include "app/run_modes.h"
#include "app/window_title.h"
#include "platform/audio/sdl_speaker.h"
#include "platform/sdl/window_platform.h"

namespace chroma80 {

int runInWindow(const Options& options, const CreditLines& credits) {
  const Font font = loadFont(options.font_path);
  SilenceReason why_silent;
  const std::unique_ptr<QueueingSpeaker> speaker = openSpeaker(options.sound, why_silent.text());
  WindowPlatform window({.fullscreen = options.mode == RunMode::Fullscreen,
                         .display = options.display,
                         .aspect_4_3 = options.aspect_4_3,
                         .integer_scale = options.integer_scale},
                        font);
  // Keys typed while a series of tones keeps the program waiting go into the keyboard buffer as
  // they come, as on a PC. Taken back before the window goes, however the run ends.
  speaker->whileWaiting([&window] { window.takeWaitingKeys(); });
  const struct StopTakingKeys {
    QueueingSpeaker& speaker;
    ~StopTakingKeys() { speaker.whileWaiting({}); }
  } stop_taking_keys{*speaker};
  TitleEachScreen<WindowPlatform> titles(window);
  why_silent.programStarted();
  return runOnPlatform({window, window, *speaker, window}, credits, titles, options.unattended);
}

}  // namespace chroma80
