/*
 * Runs the program as a cycle: wait for a key, reduce it to a code, look up the transition, sound
 * its signal and act on it. The current screen is the only state carried from one key to the next.
 * It decides both how the next key is awaited and what that key means.
 */
#include "menu/screen_loop.h"

#include "menu/screens.h"
#include "menu/transitions.h"

namespace chroma80 {
namespace {

void signal(Console& console, ToneSignal tone_signal, LoopObserver& observer) {
  observer.signalPlayed(tone_signal);
  playSignal(console, tone_signal);
}

}  // namespace

void enterScreen(Console& console, ScreenId screen, const CreditLines& credits) {
  screenOf(screen).draw(console, credits);
}

void runProgram(Console& console, const CreditLines& credits, LoopObserver& observer) {
  signal(console, ToneSignal::StartupJingle, observer);
  ScreenId current = ScreenId::MainMenu;
  observer.screenEntered(current);
  enterScreen(console, current, credits);
  for (;;) {
    const KeyString key = screenOf(current).awaitKey(console);
    const KeyCode code = toKeyCode(key);
    observer.keyRead(key, code);
    const Transition transition = dispatchKey(current, code);
    // Comes before the drawing, so the tones are already queued while the new screen is being
    // drawn.
    signal(console, transition.signal, observer);
    switch (transition.kind) {
      case TransitionKind::EnterScreen:
        current = transition.screen;
        observer.screenEntered(current);
        enterScreen(console, current, credits);
        break;
      case TransitionKind::KeepWaiting:
        observer.keptWaiting();
        break;
      case TransitionKind::ExitProgram:
        // The observer hears of the end after the screen is cleared but before endProgram, the
        // last step of the run.
        console.clearScreen();
        observer.programEnding();
        console.endProgram();
    }
  }
}

}  // namespace chroma80
