// SDL's key and mouse events to PC key strings, through the shared key table, and the pointer
// hidden once it is still.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/sdl/window_platform.h"

namespace chroma80 {
namespace {

using K = KeyString;

// Keys that type a character give the empty KeyString here, because SDL reports them a second time
// as text and they would otherwise arrive twice. With Ctrl or Alt held the key-down itself must
// give the code: Ctrl+C is 3, Alt+X is extended 45.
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
  // The key's name in the message tells the rows apart, though not two rows for the same key, such
  // as the three for C.
  for (const auto& c : cases) {
    EXPECT_EQ(keyStringOfKeyDown(c.key, c.modifiers), c.expected) << SDL_GetKeyName(c.key);
  }
}

TEST(WindowKeys, TextBecomesAsciiOrCodePage437) {
  EXPECT_EQ(keyStringsOfText("c"), std::vector<KeyString>{K::ascii('c')});
  // The outer parentheses keep the comma inside the braces from being read by the macro as a
  // separator between its arguments.
  EXPECT_EQ(keyStringsOfText("Z "), (std::vector<KeyString>{K::ascii('Z'), K::ascii(' ')}));
  // The two UTF-8 bytes of é become one key, 130 in code page 437. A character without a code
  // there gives an empty list, not a list holding an empty key.
  EXPECT_EQ(keyStringsOfText("\xc3\xa9"), std::vector<KeyString>{K::ascii(130)});
  EXPECT_EQ(keyStringsOfText("\xe2\x82\xac"), std::vector<KeyString>{})
      << "no PC code for the euro";
}

// The window is 720 wide, so the halves meet at 360: x = 359 is still Up and 360 is already Down.
// The right button ignores x, and the buttons without a meaning give the empty KeyString.
TEST(WindowMouse, ClicksOnTheHalvesAreDownAndUpTheRightButtonEsc) {
  const struct {
    Uint8 button;
    int x;
    KeyString expected;
  } cases[] = {
      {SDL_BUTTON_LEFT, 0, K::extended(72)},    // Up
      {SDL_BUTTON_LEFT, 359, K::extended(72)},  // the last pixel of the left half
      {SDL_BUTTON_LEFT, 360, K::extended(80)},  // Down from the middle on
      {SDL_BUTTON_LEFT, 719, K::extended(80)},
      {SDL_BUTTON_RIGHT, 10, K::ascii(27)},
      {SDL_BUTTON_RIGHT, 700, K::ascii(27)},
      {SDL_BUTTON_MIDDLE, 700, K{}},
      {SDL_BUTTON_X1, 10, K{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyStringOfClick(c.button, c.x, 720), c.expected)
        << "button " << int{c.button} << " at " << c.x;
  }
}

TEST(WindowMouse, TheWheelStepsOnceANotchAndATouchpadAddsUpToNotches) {
  const K up = K::extended(72), down = K::extended(80);
  using Keys = std::vector<KeyString>;
  const struct {
    const char* what;
    std::vector<float> turns;  // in notches, away from the user positive
    bool flipped;
    Keys expected;
  } cases[] = {
      {"a notch away", {1}, false, {up}},
      {"a notch towards", {-1}, false, {down}},
      {"three notches in one event", {-3}, false, {down, down, down}},
      {"a flipped wheel", {1}, true, {down}},
      {"quarters of a notch", {0.25f, 0.25f, 0.25f, 0.25f, 0.25f}, false, {up}},
      {"most of a notch, then back", {0.75f, -0.5f, -0.5f}, false, {down}},
      {"sideways only", {0}, false, {}},
  };
  for (const auto& c : cases) {
    // A fresh counter for each case, since it carries its fraction from one turn to the next.
    WheelNotches wheel;
    Keys keys;
    for (const float turn : c.turns) {
      for (const KeyString& key : wheel.turned(turn, c.flipped)) keys.push_back(key);
    }
    EXPECT_EQ(keys, c.expected) << c.what;
  }
}

TEST(WindowMouse, ThePointerShowsWhileItMovesAndHidesOnceStill) {
  PointerVisibility pointer;
  EXPECT_FALSE(pointer.shown()) << "hidden from the start";
  EXPECT_EQ(pointer.hidesAt(), std::nullopt) << "no wait ends for a hidden pointer";
  pointer.moved(1000);
  EXPECT_TRUE(pointer.shown());
  EXPECT_EQ(pointer.hidesAt(), 1000 + kPointerStillMs);
  pointer.expire(1000 + kPointerStillMs - 1);
  EXPECT_TRUE(pointer.shown()) << "hidden before it was still for long enough";
  pointer.moved(1500);
  // This is the deadline set by the first move; the move at 1500 has replaced it, so expiring at
  // the old time must change nothing.
  pointer.expire(1000 + kPointerStillMs);
  EXPECT_TRUE(pointer.shown()) << "a move puts its hiding off";
  pointer.expire(1500 + kPointerStillMs);
  EXPECT_FALSE(pointer.shown());
  EXPECT_EQ(pointer.hidesAt(), std::nullopt);
  pointer.moved(5000);
  // Leaving hides the pointer at once, without waiting for the deadline that the move at 5000 set.
  pointer.left();
  EXPECT_FALSE(pointer.shown()) << "shown after it left the window";
}

}  // namespace
}  // namespace chroma80
