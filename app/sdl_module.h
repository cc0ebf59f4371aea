// The front-ends that need SDL (the window, full screen and the sound device) live in a module of
// their own, chroma80-sdl.so, loaded only when one of them is wanted: Debian's SDL brings some
// fifty libraries with it, which the terminal without sound has no use for. The module sits next
// to the binary in a build tree and in the library directory once installed.
//
// The binary and the module meet through one C table, chroma80_module. Its first two fields, the
// interface's version and the build the module belongs to, keep their place in every version, so
// that the binary can read them from any module and refuses one that is not of its own build
// before anything in it runs. Nothing but C types and the speaker (whose class the build check
// vouches for) crosses, and no exception: a failure in the module comes back as its status and
// its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/options.h"
#include "menu/main_menu.h"
#include "platform/audio/queueing_speaker.h"
#include "platform/keys/unattended_keyboard.h"

namespace chroma80 {

// The sound device where sound is wanted and can be had, otherwise a silent speaker; why_silent
// says why sound was wanted and could not be had. Throws Failure(CannotStart) for a module that
// is not of this build.
std::unique_ptr<QueueingSpeaker> openSpeakerOrSilence(bool want_sound, std::string& why_silent);

// The program in a window or full screen; its exit status. Throws the module's failure.
int runInWindowModule(const Options& options, const CreditLines& credits);

// Changes whenever the table or anything that crosses in it changes.
inline constexpr std::uint32_t kModuleInterfaceVersion = 4;
inline constexpr const char* kModuleTableName = "chroma80_module";

extern "C" {

struct Chroma80Text {
  const char* bytes;
  std::size_t size;
};

struct Chroma80Key {
  std::uint8_t bytes[2];
  std::uint8_t size;
};

// What a window run is asked for: the options that apply to it, in C types.
struct Chroma80WindowRequest {
  int fullscreen;
  int display;
  int aspect_4_3;
  int integer_scale;
  int sound;
  const char* font_path;  // null for the default font
  Chroma80Text credits[4];
  Chroma80Key typed_ahead[kMostKeysTypedAhead];  // --keys
  std::size_t typed_ahead_count;
  std::uint32_t cycle_ticks;  // --cycle, 0 for none
};

// How the run ended: the exit status and, for a failure, its line.
struct Chroma80RunEnd {
  int exit_status;
  char message[1024];
};

struct Chroma80Module {
  std::uint32_t interface_version;  // first, in every version
  const char* build;                // second, in every version: kBuildId of the module's build
  // The speaker, or null where opening it failed; why_silent gets a NUL-ended reason (or what
  // failed), up to size bytes.
  QueueingSpeaker* (*open_speaker)(int want_sound, char* why_silent, std::size_t size);
  void (*run_in_window)(const Chroma80WindowRequest* request, Chroma80RunEnd* end);
};
}

}  // namespace chroma80
