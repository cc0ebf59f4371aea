// A chroma80 built without SDL (the boot image's): no window and no sound device to load; the
// terminal runs silent, a window is refused with the reason.
#include "app/run_modes.h"
#include "app/sdl_module.h"
#include "platform/audio/silent_speaker.h"

namespace chroma80 {

namespace {
constexpr const char* kNoSdl = "this chroma80 is built without SDL";
}

std::unique_ptr<QueueingSpeaker> openSpeakerOrSilence(bool want_sound, std::string& why_silent) {
  why_silent = want_sound ? kNoSdl : "";
  return std::make_unique<SilentSpeaker>();
}

int runInWindowModule(const Options&, const CreditLines&) {
  throw Failure(ExitStatus::CannotStart, std::string("cannot open a window: ") + kNoSdl);
}

}  // namespace chroma80
