// The 80x25 colour text screen with a cursor that writes text into the buffer the way the
// program's pictures rely on: a string that does not fit the rest of its row starts on the next
// one, and the scroll that would follow a string ending in column 80 of the bottom text row is held
// back, so a picture may end exactly there. Row 25 never scrolls. Arguments are not checked here;
// the Console checks them.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/screen_buffer.h"

namespace chroma80 {

inline constexpr int kLastTextRow = 24;  // the last row that scrolls

class TextScreen {
 public:
  TextScreen() { clear(); }

  const ScreenBuffer& buffer() const { return buffer_; }
  std::uint8_t attribute() const { return attribute_; }
  int row() const { return row_; }
  int column() const { return column_; }
  bool scrollHeldBack() const { return scroll_held_; }

  // Every cell becomes a space in the current attribute; cursor to row 1, column 1.
  void clear();
  void moveCursor(int row, int column);
  void setAttribute(std::uint8_t attribute) { attribute_ = attribute; }
  // At most kColumns characters, each stored as it stands.
  void writeText(std::string_view text);
  void endLine();
  void store(int offset, std::uint8_t value) { buffer_[offset] = value; }

 private:
  void putCharacter(std::uint8_t character);
  void releaseHeldScroll();
  void scrollTextRows();

  ScreenBuffer buffer_{};
  std::uint8_t attribute_ = kLightGreyOnBlack;
  int row_ = 1;
  int column_ = 1;
  bool scroll_held_ = false;
};

}  // namespace chroma80
