// Dense text: the characters 33-169 of code page 437 in turn, cell after cell, on the light grey
// on black that the clear leaves. Only character bytes are stored.
#include "patterns/patterns.h"

namespace chroma80 {

inline constexpr float kFirstCharacter = 33;
inline constexpr float kPastLastCharacter = 170;

void drawTextMode(Console& console) {
  console.clearScreen();
  float character = kFirstCharacter;
  for (int offset = 0; offset <= kScreenBytes - 2; offset += 2) {
    console.storeScreenByte(static_cast<float>(offset), character);
    character += 1;
    if (character >= kPastLastCharacter) character = kFirstCharacter;
  }
}

}  // namespace chroma80
