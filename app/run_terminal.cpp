#include <cstdio>
#include <memory>

#include "app/run_modes.h"
#include "app/sdl_module.h"
#include "app/window_title.h"
#include "platform/terminal/terminal_platform.h"

namespace chroma80 {

int runInTerminal(const Options& options, const CreditLines& credits) {
  RunResult result;
  std::string why_silent;
  bool started = false;  // whether the program got as far as its start
  try {
    // Before any device is opened, so that a wrong start says only why it cannot start.
    requireTerminal();
    const TerminalSettings settings =
        TerminalSettings::fromEnvironment(options.colours, options.blink == BlinkBy::Terminal);
    // The sound device before the terminal: its libraries may still talk on stderr while they open.
    const std::unique_ptr<QueueingSpeaker> speaker =
        openSpeakerOrSilence(options.sound, why_silent);
    TerminalPlatform terminal(settings);
    // While the tone queue is full, keys still go into the keyboard buffer as they come.
    speaker->whileWaiting([&terminal] { terminal.takeWaitingKeys(); });
    started = true;
    TitleEachScreen<TerminalPlatform> titles(terminal);
    result = runOnPlatform({terminal, terminal, *speaker, terminal}, credits, titles,
                           options.unattended);
  } catch (const TerminalError& error) {
    result = {statusCode(ExitStatus::CannotStart), error.what()};
  }
  // The terminal is given back by now, so the messages land on the user's own screen.
  sayWhySilent(started, why_silent);
  return finish(result);
}

}  // namespace chroma80
