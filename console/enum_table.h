// Tables looked up by an enum's value (row i for value i) say which value each row is for; this
// checks at compile time that the two agree, so that a row added or moved out of order fails to
// build instead of answering for the wrong key or screen.
#pragma once

#include <cstddef>

namespace chroma80 {

template <typename Table, typename Row, typename Enum>
constexpr bool rowsInEnumOrder(const Table& table, Enum Row::*member) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (static_cast<std::size_t>(table[i].*member) != i) return false;
  }
  return true;
}

}  // namespace chroma80
