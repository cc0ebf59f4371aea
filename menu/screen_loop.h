// The program: start-up and the one loop over the ten screens. Each screen is entered from its
// beginning, waits for a key (the random fill polls inside its fill), and the key's transition
// decides the tone signal and what follows. The loop ends only by Esc on the menu, through the
// Console's endProgram.
#pragma once

#include "console/console.h"
#include "console/key_string.h"
#include "menu/key_code.h"
#include "menu/main_menu.h"
#include "menu/screen_id.h"
#include "menu/tone_signals.h"

namespace chroma80 {

// Told of each step of the loop, in order; the scripted run traces them.
class LoopObserver {
 public:
  virtual ~LoopObserver() = default;
  virtual void screenEntered(ScreenId) {}
  virtual void keyRead(const KeyString&, KeyCode) {}
  virtual void signalPlayed(ToneSignal) {}
  virtual void keptWaiting() {}
  virtual void programEnding() {}
};

// Draws a screen from its beginning (the random fill: up to its first store).
void enterScreen(Console& console, ScreenId screen, const CreditLines& credits);

[[noreturn]] void runProgram(Console& console, const CreditLines& credits, LoopObserver& observer);

}  // namespace chroma80
