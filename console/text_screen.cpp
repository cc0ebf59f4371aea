/*
 * Writes characters at the cursor and scrolls rows 1 to 24 when text passes their end. After
 * column 80 of row 24, scroll_held_ marks a scroll still owed; the next character or endLine
 * carries it out, and moveCursor cancels it.
 */
#include "console/text_screen.h"

#include <algorithm>

namespace chroma80 {

void TextScreen::clear() {
  for (int offset = 0; offset < kScreenBytes; offset += 2) {
    buffer_[offset] = ' ';
    buffer_[offset + 1] = attribute_;
  }
  moveCursor(1, 1);
}

void TextScreen::moveCursor(int row, int column) {
  row_ = row;
  column_ = column;
  scroll_held_ = false;
}

void TextScreen::writeText(std::string_view text) {
  if (text.empty()) return;
  const int start_column = scroll_held_ ? 1 : column_;
  // Four characters at column 78 would end at 81, so they start on the next row; three fit
  // exactly.
  if (start_column + static_cast<int>(text.size()) - 1 > kColumns) endLine();
  // A string that fits ends at column 80 at the latest, so only its last character can wrap.
  for (char character : text) putCharacter(static_cast<std::uint8_t>(character));
}

void TextScreen::endLine() {
  releaseHeldScroll();
  // With a scroll held this is a second one, so the text moves up two rows. From row 25 the cursor
  // returns to row 24.
  if (row_ >= kLastTextRow) {
    scrollTextRows();
    row_ = kLastTextRow;
  } else {
    ++row_;
  }
  column_ = 1;
}

void TextScreen::putCharacter(std::uint8_t character) {
  // The owed scroll must come first, or the character would overwrite the start of the full row.
  releaseHeldScroll();
  const int offset = cellOffset(row_, column_);
  buffer_[offset] = character;
  buffer_[offset + 1] = attribute_;
  if (column_ < kColumns) {
    ++column_;
    return;
  }
  column_ = 1;
  if (row_ >= kLastTextRow) {
    row_ = kLastTextRow;
    scroll_held_ = true;
  } else {
    ++row_;
  }
}

void TextScreen::releaseHeldScroll() {
  if (!scroll_held_) return;
  scroll_held_ = false;
  scrollTextRows();
}

void TextScreen::scrollTextRows() {
  const auto text_rows_end = buffer_.begin() + kLastTextRow * kBytesPerRow;
  // The ranges overlap, but copying forward to a lower address reads each byte before it is
  // overwritten.
  std::copy(buffer_.begin() + kBytesPerRow, text_rows_end, buffer_.begin());
  for (auto cell = text_rows_end - kBytesPerRow; cell != text_rows_end; cell += 2) {
    cell[0] = ' ';
    cell[1] = attribute_;
  }
}

}  // namespace chroma80
