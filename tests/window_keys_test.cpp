// SDL's key events to PC key strings, through the shared key table.
#include <gtest/gtest.h>

#include "platform/sdl/window_platform.h"

namespace chroma80 {
namespace {

using K = KeyString;

// An empty KeyString is an expected result here, not a failure: a plain or shifted letter must
// give nothing on key-down, since the same press also comes as text and would otherwise be entered
// twice. Ctrl+C has its own row because it becomes a control code, 3 for the third letter.
TEST(WindowKeys, KeyDownsBecomePcKeyStrings) {
  struct Case {
    SDL_Keycode key;
    Uint16 modifiers;
    KeyString expected;
  };
  const Case cases[] = {
      {SDLK_UP, KMOD_NONE, K::extended(72)},
      {SDLK_DOWN, KMOD_NONE, K::extended(80)},
      {SDLK_HOME, KMOD_NONE, K::extended(71)},
      {SDLK_INSERT, KMOD_NONE, K::extended(82)},
      {SDLK_F8, KMOD_NONE, K::extended(66)},
      {SDLK_F1, KMOD_LALT, K::extended(104)},
      {SDLK_F12, KMOD_RSHIFT, K::extended(136)},
      {SDLK_RIGHT, KMOD_LCTRL, K::extended(116)},
      {SDLK_ESCAPE, KMOD_NONE, K::ascii(27)},
      {SDLK_RETURN, KMOD_NONE, K::ascii(13)},
      {SDLK_KP_ENTER, KMOD_NONE, K::ascii(13)},
      {SDLK_BACKSPACE, KMOD_NONE, K::ascii(8)},
      {SDLK_TAB, KMOD_LSHIFT, K::extended(15)},
      {SDLK_c, KMOD_LCTRL, K::ascii(3)},
      {SDLK_x, KMOD_LALT, K::extended(45)},
      {SDLK_1, KMOD_RALT, K::extended(120)},
      {SDLK_c, KMOD_NONE, K{}},         // arrives as text
      {SDLK_c, KMOD_LSHIFT, K{}},       // arrives as text ("C")
      {SDLK_LSHIFT, KMOD_LSHIFT, K{}},  // a modifier alone gives nothing
  };
  for (const auto& c : cases) {
    // EXPECT lets the loop go on, so one run reports each wrong row, named by its key.
    EXPECT_EQ(keyStringOfKeyDown(c.key, c.modifiers), c.expected) << SDL_GetKeyName(c.key);
  }
}

TEST(WindowKeys, TextBecomesAsciiOrCodePage437) {
  EXPECT_EQ(keyStringsOfText("c"), std::vector<KeyString>{K::ascii('c')});
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(keyStringsOfText("Z "), (std::vector<KeyString>{K::ascii('Z'), K::ascii(' ')}));
  // The two bytes are the UTF-8 form of one character, U+00E9, so they must give one key string,
  // 130 in code page 437, and not two.
  EXPECT_EQ(keyStringsOfText("\xc3\xa9"), std::vector<KeyString>{K::ascii(130)});
  EXPECT_EQ(keyStringsOfText("\xe2\x82\xac"), std::vector<KeyString>{})
      << "no PC code for the euro";
}

}  // namespace
}  // namespace chroma80
