/*
 * Decides what a key does from the current screen and the key code alone. Pattern letters are
 * looked up first, then Esc and the arrows, and what is left is refused. Because arrows share
 * codes with letters, a pattern given the key H or P would take over Up or Down.
 */
#include "menu/transitions.h"

#include "menu/screens.h"

namespace chroma80 {
namespace {

Transition stepTo(ScreenId screen) {
  const ToneSignal signal =
      screen == ScreenId::MainMenu ? ToneSignal::ReturnTone : ToneSignal::AcknowledgeChirp;
  return {signal, TransitionKind::EnterScreen, screen};
}

Transition refuse(ScreenId current) {
  if (current == ScreenId::MainMenu) {
    return {ToneSignal::ErrorBuzz, TransitionKind::KeepWaiting, current};
  }
  // Entering the same screen again redraws it, so a refused key during the random fill clears the
  // picture and starts it afresh.
  return {ToneSignal::ErrorBuzz, TransitionKind::EnterScreen, current};
}

}  // namespace

Transition dispatchKey(ScreenId current, KeyCode code) {
  if (const auto pattern = patternForKey(code)) {
    // The text screen's own key is not a pattern key there: it is refused.
    if (!(current == ScreenId::TextMode && *pattern == ScreenId::TextMode)) return stepTo(*pattern);
  }
  // T on the text screen also gets here; its code 84 matches no case and is refused.
  switch (code) {
    case kEscCode:
      if (current == ScreenId::MainMenu) {
        return {ToneSignal::ReturnTone, TransitionKind::ExitProgram, current};
      }
      return stepTo(ScreenId::MainMenu);
    case kDownCode:
      // The ring closes here: Down on the random fill gives (9 + 1) % 10 = 0, the menu, with the
      // return tone.
      return stepTo(nextScreen(current));
    case kUpCode:
      return stepTo(previousScreen(current));
    default:
      return refuse(current);
  }
}

}  // namespace chroma80
