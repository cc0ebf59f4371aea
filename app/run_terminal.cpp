#include <memory>

#include "app/run_modes.h"
#include "app/sdl_module.h"
#include "app/window_title.h"
#include "platform/signals/ending_signals.h"
#include "platform/signals/signals_held.h"
#include "platform/terminal/terminal_platform.h"

namespace chroma80 {
namespace {

// Names the screen being shown in the terminal's title, and in the notice a terminal too small for
// it shows instead, where keys still act.
class NameEachScreen final : public LoopObserver {
 public:
  explicit NameEachScreen(TerminalPlatform& terminal) : terminal_(terminal) {}
  void screenEntered(ScreenId screen) override {
    terminal_.setTitle(windowTitle(screen));
    terminal_.showingScreen({screenTitle(screen), screen == ScreenId::MainMenu});
  }

 private:
  TerminalPlatform& terminal_;
};

// A thread starts with its creator's signal mask: held while the sound library makes its threads,
// the ending signals reach only the program thread, whose handler gives the terminal back with no
// other thread drawing on it meanwhile.
std::unique_ptr<QueueingSpeaker> openSpeakerWithEndingSignalsHeld(bool want_sound,
                                                                  std::string& why_silent) {
  const SignalsHeld held(endingSignalSet());
  return openSpeakerOrSilence(want_sound, why_silent);
}

}  // namespace

int runInTerminal(const Options& options, const CreditLines& credits) {
  // Goes after the terminal, so that its line lands on the user's own screen.
  SilenceReason why_silent;
  // Before any device is opened, so that a wrong start says only why it cannot start.
  requireTerminal();
  const TerminalSettings settings =
      TerminalSettings::fromEnvironment(options.colours, options.blink == BlinkBy::Terminal);
  // The sound device before the terminal: its libraries may still talk on stderr while they open.
  const std::unique_ptr<QueueingSpeaker> speaker =
      openSpeakerWithEndingSignalsHeld(options.sound, why_silent.text());
  TerminalPlatform terminal(settings);
  // While the tone queue is full, keys still go into the keyboard buffer as they come.
  speaker->whileWaiting([&terminal] { terminal.takeWaitingKeys(); });
  why_silent.programStarted();
  NameEachScreen names(terminal);
  return runOnPlatform({terminal, terminal, *speaker, terminal}, credits, names,
                       options.unattended);
}

}  // namespace chroma80
