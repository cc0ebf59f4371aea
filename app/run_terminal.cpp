#include <cstdio>
#include <memory>

#include "app/run_modes.h"
#include "app/sdl_module.h"
#include "platform/terminal/terminal_platform.h"

namespace chroma80 {

int runInTerminal(const Options& options, const CreditLines& credits) {
  LoopObserver quiet;
  RunResult result;
  std::string why_silent;
  try {
    // The sound device first: its libraries may still talk on stderr while they open.
    const std::unique_ptr<QueueingSpeaker> speaker =
        openSpeakerOrSilence(options.sound, why_silent);
    TerminalPlatform terminal(TerminalSettings::fromEnvironment());
    result = runOnPlatform({terminal, terminal, *speaker, terminal}, credits, quiet);
  } catch (const TerminalError& error) {
    result = {statusCode(ExitStatus::CannotStart), error.what()};
  }
  // The terminal is given back by now, so the messages land on the user's own screen.
  sayWhySilent(why_silent);
  return finish(result);
}

}  // namespace chroma80
