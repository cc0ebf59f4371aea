// The transition table: what a key does on a screen, as a pure function. A step into a pattern
// screen chirps, a step to the menu or the end sounds the return tone, a refused key buzzes and
// redraws (on the menu it only buzzes).
#pragma once

#include "menu/key_code.h"
#include "menu/screen_id.h"
#include "menu/tone_signals.h"

namespace chroma80 {

enum class TransitionKind : std::uint8_t { EnterScreen, KeepWaiting, ExitProgram };

struct Transition {
  ToneSignal signal;
  TransitionKind kind;
  ScreenId screen;  // for EnterScreen
  friend constexpr bool operator==(const Transition&, const Transition&) = default;
};

Transition dispatchKey(ScreenId current, KeyCode code);

}  // namespace chroma80
