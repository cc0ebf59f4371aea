// The table of chroma80-sdl.so, the module that holds the SDL front-ends.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "app/build_id.h"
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

void copyText(const std::string& text, char* into, std::size_t size) {
  if (size == 0) return;
  const std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(into, text.data(), length);
  into[length] = '\0';
}

// Null where opening the speaker threw, why_silent then saying what: the binary runs silent.
QueueingSpeaker* openSpeakerEntry(int want_sound, char* why_silent, std::size_t size) {
  try {
    std::string why;
    QueueingSpeaker* speaker = openSpeaker(want_sound != 0, why).release();
    copyText(why, why_silent, size);
    return speaker;
  } catch (...) {
    describeCurrentException(why_silent, size);
    return nullptr;
  }
}

Options optionsOf(const Chroma80WindowRequest& request) {
  Options options;
  options.mode = request.fullscreen ? RunMode::Fullscreen : RunMode::Window;
  options.display = request.display;
  options.aspect_4_3 = request.aspect_4_3 != 0;
  options.integer_scale = request.integer_scale != 0;
  options.sound = request.sound != 0;
  if (request.font_path) options.font_path = request.font_path;
  const std::size_t typed = std::min(request.typed_ahead_count, kMostKeysTypedAhead);
  for (std::size_t i = 0; i < typed; ++i) {
    const Chroma80Key& key = request.typed_ahead[i];
    options.unattended.typed_ahead.push_back(key.size == 2 ? KeyString::extended(key.bytes[1])
                                                           : KeyString::ascii(key.bytes[0]));
  }
  options.unattended.cycle_ticks = request.cycle_ticks;
  return options;
}

// The module's own end of the run: nothing is thrown across into the binary, each failure comes
// back as the status and the line the binary would have given it.
void runInWindowEntry(const Chroma80WindowRequest* request, Chroma80RunEnd* end) {
  end->message[0] = '\0';
  try {
    leaveSignalsAlone();
    CreditLines credits;
    for (std::size_t line = 0; line < credits.size(); ++line) {
      credits[line] = {request->credits[line].bytes, request->credits[line].size};
    }
    end->exit_status = runInWindow(optionsOf(*request), credits);
  } catch (...) {
    end->exit_status = statusCode(describeCurrentException(end->message, sizeof end->message));
  }
}

}  // namespace

extern "C" {
[[gnu::visibility("default")]] extern const Chroma80Module chroma80_module;
const Chroma80Module chroma80_module{
    .interface_version = kModuleInterfaceVersion,
    .build = kBuildId,
    .open_speaker = openSpeakerEntry,
    .run_in_window = runInWindowEntry,
};
}

}  // namespace chroma80
