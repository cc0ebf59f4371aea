// The page's key events to PC key strings, through the shared key table: the same strings as the
// window gives for the same keys.
#include "platform/web/browser_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sdl/window_platform.h"

namespace chroma80 {
namespace {

using K = KeyString;

constexpr BrowserKeyEvent key(std::string_view key, std::string_view code) {
  return {key, code};
}
constexpr BrowserKeyEvent shift(BrowserKeyEvent event) {
  event.shift = true;
  return event;
}
constexpr BrowserKeyEvent ctrl(BrowserKeyEvent event) {
  event.ctrl = true;
  return event;
}
constexpr BrowserKeyEvent alt(BrowserKeyEvent event) {
  event.alt = true;
  return event;
}

std::string describe(const BrowserKeyEvent& event) {
  return std::string(event.shift ? "Shift+" : "") + (event.ctrl ? "Ctrl+" : "") +
         (event.alt ? "Alt+" : "") + (event.alt_graph ? "AltGr+" : "") +
         (event.meta ? "Meta+" : "") + std::string(event.key) + " (" + std::string(event.code) +
         ")";
}

TEST(BrowserKeys, KeyEventsBecomePcKeyStrings) {
  BrowserKeyEvent alt_graph_q = key("@", "KeyQ");  // a German keyboard's AltGr+Q, on Windows
  alt_graph_q.ctrl = alt_graph_q.alt = alt_graph_q.alt_graph = true;
  BrowserKeyEvent command_c = key("c", "KeyC");
  command_c.meta = true;
  struct Case {
    BrowserKeyEvent event;
    KeyString expected;
  };
  const Case cases[] = {
      {key("c", "KeyC"), K::ascii('c')},
      {shift(key("C", "KeyC")), K::ascii('C')},
      {key("5", "Digit5"), K::ascii('5')},
      {key("8", "Numpad8"), K::ascii('8')},
      {key("ArrowUp", "Numpad8"), K::extended(72)},  // the keypad without Num Lock
      {key(" ", "Space"), K::ascii(' ')},
      {key("Enter", "NumpadEnter"), K::ascii(13)},
      {key("GoBack", ""), K::ascii(27)},  // a TV remote's Back
      {key("BrowserBack", "BrowserBack"), K::ascii(27)},
      {key("Up", ""), K::extended(72)},  // an older browser's name
      {shift(key("F1", "F1")), K::extended(84)},
      {ctrl(key("d", "KeyD")), K::ascii(4)},
      {ctrl(shift(key("D", "KeyD"))), K::ascii(4)},
      {ctrl(key("a", "KeyQ")), K::ascii(1)},  // AZERTY: the letter the key shows
      {ctrl(shift(key("@", "Digit2"))), K::extended(3)},
      {ctrl(key("[", "BracketLeft")), K::ascii(27)},
      {alt(shift(key("!", "Digit1"))), K::extended(120)},
      {alt(key("\xc3\xa5", "KeyA")), K::extended(30)},  // macOS Option+A types a ring a
      {ctrl(key(" ", "Space")), K::ascii(' ')},
      {alt_graph_q, K::ascii('@')},
      {key("\xc3\xa9", "Digit2"), K::ascii(130)},  // a French keyboard's e acute
      {key("\xc3\x9f", "Minus"), K::ascii(225)},   // a German sharp s
      {key("\xe2\x82\xac", "KeyE"), K{}},          // no PC code for the euro
      {key("ab", ""), K{}},                        // not one character
      {key("\xc3", ""), K{}},                      // broken UTF-8
      {key("Shift", "ShiftLeft"), K{}},
      {ctrl(key("Control", "ControlLeft")), K{}},
      {key("AltGraph", "AltRight"), K{}},
      {key("CapsLock", "CapsLock"), K{}},
      {key("Dead", "BracketLeft"), K{}},
      {key("Process", "KeyA"), K{}},
      {key("Unidentified", ""), K{}},
      {command_c, K{}},  // the browser's copy
      {ctrl(key("1", "Numpad1")), K{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyStringOfBrowserKey(c.event), c.expected) << describe(c.event);
  }
}

// One key pressed in the window and in the page: SDL's key event, or its text, against the
// browser's event for the same key on a US keyboard.
TEST(BrowserKeys, SameKeyStringsAsTheWindow) {
  struct Case {
    SDL_Keycode sdl;
    Uint16 sdl_modifiers;
    const char* sdl_text;  // what SDL sends as text for the key, if anything
    BrowserKeyEvent browser;
  };
  const Case cases[] = {
      {SDLK_ESCAPE, KMOD_NONE, nullptr, key("Escape", "Escape")},
      {SDLK_RETURN, KMOD_LCTRL, nullptr, ctrl(key("Enter", "Enter"))},
      {SDLK_RETURN, KMOD_LALT, nullptr, alt(key("Enter", "Enter"))},
      {SDLK_BACKSPACE, KMOD_LCTRL, nullptr, ctrl(key("Backspace", "Backspace"))},
      {SDLK_TAB, KMOD_LSHIFT, nullptr, shift(key("Tab", "Tab"))},
      {SDLK_TAB, KMOD_LALT, nullptr, alt(key("Tab", "Tab"))},
      {SDLK_UP, KMOD_LCTRL, nullptr, ctrl(key("ArrowUp", "ArrowUp"))},
      {SDLK_DOWN, KMOD_LALT, nullptr, alt(key("ArrowDown", "ArrowDown"))},
      {SDLK_LEFT, KMOD_NONE, nullptr, key("ArrowLeft", "ArrowLeft")},
      {SDLK_RIGHT, KMOD_LCTRL, nullptr, ctrl(key("ArrowRight", "ArrowRight"))},
      {SDLK_HOME, KMOD_NONE, nullptr, key("Home", "Home")},
      {SDLK_END, KMOD_LCTRL, nullptr, ctrl(key("End", "End"))},
      {SDLK_PAGEUP, KMOD_LALT, nullptr, alt(key("PageUp", "PageUp"))},
      {SDLK_PAGEDOWN, KMOD_NONE, nullptr, key("PageDown", "PageDown")},
      {SDLK_INSERT, KMOD_NONE, nullptr, key("Insert", "Insert")},
      {SDLK_DELETE, KMOD_LCTRL, nullptr, ctrl(key("Delete", "Delete"))},
      {SDLK_F1, KMOD_LALT, nullptr, alt(key("F1", "F1"))},
      {SDLK_F9, KMOD_LALT, nullptr, alt(key("F9", "F9"))},
      {SDLK_F10, KMOD_LCTRL, nullptr, ctrl(key("F10", "F10"))},
      {SDLK_F11, KMOD_NONE, nullptr, key("F11", "F11")},
      {SDLK_F12, KMOD_LSHIFT, nullptr, shift(key("F12", "F12"))},
      {SDLK_c, KMOD_LCTRL, nullptr, ctrl(key("c", "KeyC"))},
      {SDLK_x, KMOD_LALT, nullptr, alt(key("x", "KeyX"))},
      {SDLK_1, KMOD_LALT, nullptr, alt(key("1", "Digit1"))},
      {SDLK_MINUS, KMOD_LCTRL, nullptr, ctrl(key("-", "Minus"))},
      {SDLK_6, KMOD_LCTRL, nullptr, ctrl(key("6", "Digit6"))},
      {SDLK_c, KMOD_NONE, "c", key("c", "KeyC")},
      {SDLK_t, KMOD_LSHIFT, "T", shift(key("T", "KeyT"))},
      {SDLK_p, KMOD_LSHIFT, "P", shift(key("P", "KeyP"))},
      {SDLK_SPACE, KMOD_NONE, " ", key(" ", "Space")},
      {SDLK_SLASH, KMOD_LSHIFT, "?", shift(key("?", "Slash"))},
  };
  for (const auto& c : cases) {
    const KeyString window = c.sdl_text ? keyStringsOfText(c.sdl_text).at(0)
                                        : keyStringOfKeyDown(c.sdl, c.sdl_modifiers);
    EXPECT_FALSE(window.empty()) << describe(c.browser);
    EXPECT_EQ(keyStringOfBrowserKey(c.browser), window) << describe(c.browser);
  }
}

}  // namespace
}  // namespace chroma80
