// The entry points of chroma80-sdl.so, the module that holds the SDL front-ends.
#include <SDL.h>

#include "app/run_modes.h"
#include "app/sdl_module.h"
#include "platform/audio/sdl_speaker.h"

namespace chroma80 {
namespace {

// SDL would turn SIGINT and SIGTERM into a quit event, and a window would end as if by Esc on the
// menu, with status 0; without SDL's handlers the signals end the process as they end any other
// (in the terminal, the front-end's own handlers take them).
void leaveSignalsAlone() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

}  // namespace

extern "C" {

[[gnu::visibility("default")]] QueueingSpeaker* chroma80_open_speaker(bool want_sound,
                                                                      std::string* why_silent) {
  return openSpeaker(want_sound, *why_silent).release();
}

[[gnu::visibility("default")]] int chroma80_run_in_window(const Options* options,
                                                          const CreditLines* credits) {
  leaveSignalsAlone();
  return runInWindow(*options, *credits);
}
}

// The loader's idea of the entries' types must be the module's.
static_assert(std::is_same_v<decltype(&chroma80_open_speaker), OpenSpeakerEntry>);
static_assert(std::is_same_v<decltype(&chroma80_run_in_window), RunInWindowEntry>);

}  // namespace chroma80
