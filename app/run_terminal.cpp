#include <memory>

#include "app/run_modes.h"
#include "platform/audio/silent_speaker.h"
#include "platform/terminal/terminal_platform.h"

namespace chroma80 {

int runInTerminal(const Options&, const CreditLines& credits) {
  SilentSpeaker speaker;
  LoopObserver quiet;
  RunResult result;
  try {
    TerminalPlatform terminal(TerminalSettings::fromEnvironment());
    result = runOnPlatform({terminal, terminal, speaker, terminal}, credits, quiet);
  } catch (const TerminalError& error) {
    result = {kNotATerminalStatus, error.what()};
  }
  // The terminal is given back by now, so the message lands on the user's own screen.
  return finish(result);
}

}  // namespace chroma80
