// The PC key string of a key press in a browser, from the KeyboardEvent's key, code and modifier
// flags, through the shared PC key table: a key gives in the page what it gives in the terminal and
// in the window. Pure, so that it is tested without a browser.
#pragma once

#include <string_view>

#include "console/key_string.h"

namespace chroma80 {

struct BrowserKeyEvent {
  std::string_view key;   // KeyboardEvent.key (UTF-8): the character typed, or the key's name
  std::string_view code;  // KeyboardEvent.code: the key's place, named after a US keyboard
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  // AltGr: Windows reports it as Ctrl+Alt, yet the key types the character in key.
  bool alt_graph = false;
  // Cmd or the Windows key: the browser's and the system's shortcuts, never the program's.
  bool meta = false;
};

// Empty where the key gives nothing by itself: a modifier alone, a dead key, a shortcut with Meta,
// a key the PC has no code for.
KeyString keyStringOfBrowserKey(const BrowserKeyEvent& event);

}  // namespace chroma80
