// What moving the terminal's cursor costs in bytes, and the bytes of the cheapest move: CUP, or
// along a column (CUD, CUU, VPA) and a row (CUF, CUB, CHA), each by a distance or to a place.
#pragma once

#include <limits>
#include <string>

namespace chroma80::terminal {

// Bytes of a decimal number, and of CSI n <final> where n = 1 may be left out.
constexpr int digits(int value) {
  return value >= 100 ? 3 : value >= 10 ? 2 : 1;
}
constexpr int csiLength(int count) {
  return count == 1 ? 3 : 3 + digits(count);
}
// The cost of a way that cannot be taken.
inline constexpr int kNever = std::numeric_limits<int>::max() / 4;

void appendCsi(std::string& out, int count, char final);

struct Cursor {
  int row = 0, column = 0;  // 0: not known
  // With autowrap on, after column 80: the next glyph printed lands on column 1 of the next row.
  bool wraps = false;
};

// CUP to a place (CSI H for the top left).
int cupCost(int row, int column);
// A move along a row or a column: by a distance, or to a place, whichever is shorter.
int axisCost(int from, int to);
// The cheapest move from a cursor to a column of a row, without going over cells; 0 for column 0
// (no further change in the row).
int moveCost(Cursor from, int row, int column);
// Appends the move from a cursor to a place that costs `cost`, as moveCost found it.
void appendMove(std::string& out, Cursor from, int row, int column, int cost);

}  // namespace chroma80::terminal
