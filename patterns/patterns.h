// The nine pattern pictures. Each draw function starts with a cleared screen and leaves the colours
// at light grey on black, as it found them; the random fill's picture is made by fillUntilKey,
// which stores until a key arrives.
#pragma once

#include "console/console.h"
#include "console/key_string.h"

namespace chroma80 {

void drawColourBars(Console& console);
void drawCrosshatch(Console& console);
void drawDots(Console& console);
void drawRedField(Console& console);
void drawGreenField(Console& console);
void drawBlueField(Console& console);
void drawWhiteField(Console& console);
void drawTextMode(Console& console);

// The random fill's entry: a cleared screen.
void drawRandomFill(Console& console);
// Stores a random byte at a random offset, reseeded from the clock before every store, and polls
// the keyboard after each one; gives back the first key.
KeyString fillUntilKey(Console& console);

}  // namespace chroma80
