// The entry points of chroma80-sdl.so, the module that holds the SDL front-ends.
#include "app/run_modes.h"
#include "app/sdl_module.h"
#include "platform/audio/sdl_speaker.h"

namespace chroma80 {

extern "C" {

[[gnu::visibility("default")]] QueueingSpeaker* chroma80_open_speaker(bool want_sound,
                                                                      std::string* why_silent) {
  return openSpeaker(want_sound, *why_silent).release();
}

[[gnu::visibility("default")]] int chroma80_run_in_window(const Options* options,
                                                          const CreditLines* credits) {
  return runInWindow(*options, *credits);
}
}

// The loader's idea of the entries' types must be the module's.
static_assert(std::is_same_v<decltype(&chroma80_open_speaker), OpenSpeakerEntry>);
static_assert(std::is_same_v<decltype(&chroma80_run_in_window), RunInWindowEntry>);

}  // namespace chroma80
