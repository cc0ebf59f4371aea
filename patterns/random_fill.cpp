// Random bytes at random offsets until a key arrives. The generator is reseeded from the clock
// before every store, so all the stores within one clock tick are the same store: the picture
// changes once a tick, however fast the machine polls.
#include "patterns/patterns.h"

namespace chroma80 {

void drawRandomFill(Console& console) {
  console.clearScreen();
}

KeyString fillUntilKey(Console& console) {
  for (;;) {
    console.seedRandom(console.readClock());
    const float value = 255.0f * console.nextRandom();
    const float offset = 3999.0f * console.nextRandom();
    console.storeScreenByte(offset, value);
    if (const KeyString key = console.pollKey(); !key.empty()) return key;
  }
}

}  // namespace chroma80
