// The front-ends that need SDL (the window, full screen and the sound device) live in a module of
// their own, chroma80-sdl.so, loaded only when one of them is wanted: Debian's SDL brings some
// fifty libraries with it, which the terminal without sound has no use for. The module sits next
// to the binary in a build tree and in the library directory once installed.
#pragma once

#include <memory>
#include <string>

#include "app/options.h"
#include "menu/main_menu.h"
#include "platform/audio/queueing_speaker.h"

namespace chroma80 {

// The sound device where sound is wanted and can be had, otherwise a silent speaker; why_silent
// says why sound was wanted and could not be had.
std::unique_ptr<QueueingSpeaker> openSpeakerOrSilence(bool want_sound, std::string& why_silent);

// The program in a window or full screen; its exit status.
int runInWindowModule(const Options& options, const CreditLines& credits);

// The module's two entry points, with C names so the loader can find them.
extern "C" {
using OpenSpeakerEntry = QueueingSpeaker* (*)(bool want_sound, std::string* why_silent);
using RunInWindowEntry = int (*)(const Options* options, const CreditLines* credits);
}
inline constexpr const char* kOpenSpeakerEntry = "chroma80_open_speaker";
inline constexpr const char* kRunInWindowEntry = "chroma80_run_in_window";

}  // namespace chroma80
