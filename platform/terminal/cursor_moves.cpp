/*
 * Prices a cursor move in bytes, then writes the move that has that price. moveCost takes the
 * cheapest route the known parts of the cursor allow, and appendMove finds that route again by
 * comparing costs. Each cost formula must therefore match the bytes its append function writes.
 */
#include "platform/terminal/cursor_moves.h"

#include <algorithm>

namespace chroma80::terminal {
namespace {

// The moves along a column (CUD, CUU, VPA) and along a row (CUF, CUB, CHA).
struct Axis {
  char forward, back, absolute;
};
constexpr Axis kDown{'B', 'A', 'd'}, kRight{'C', 'D', 'G'};

void appendAxisMove(std::string& out, int from, int to, const Axis& axis) {
  if (from == to) return;
  const int distance = from < to ? to - from : from - to;
  // A tie goes to the relative move. From 78 to 2, the distance 76 takes 5 bytes and the place 4,
  // so the place wins.
  if (csiLength(distance) <= csiLength(to)) {
    appendCsi(out, distance, from < to ? axis.forward : axis.back);
  } else {
    appendCsi(out, to, axis.absolute);
  }
}

}  // namespace

void appendCsi(std::string& out, int count, char final) {
  out += "\x1b[";
  if (count != 1) out += std::to_string(count);
  out += final;
}

int cupCost(int row, int column) {
  if (row == 1 && column == 1) return 3;
  // Row 12, column 40 costs 3 + 2 + 1 + 2 = 8, counting the semicolon.
  return 3 + digits(row) + (column == 1 ? 0 : 1 + digits(column));
}

int axisCost(int from, int to) {
  if (from == to) return 0;
  return std::min(csiLength(from < to ? to - from : from - to), csiLength(to));
}

int moveCost(Cursor from, int row, int column) {
  if (column == 0) return 0;
  int best = cupCost(row, column);
  if (from.row != 0 && from.column != 0) {
    // Column 0 means unknown, so only CHA or CUP can be used then.
    best = std::min(best, axisCost(from.row, row) + axisCost(from.column, column));
  } else if (from.row == row) {
    best = std::min(best, csiLength(column));
  }
  return best;
}

void appendMove(std::string& out, Cursor from, int row, int column, int cost) {
  if (from.row != 0 && from.column != 0 &&
      axisCost(from.row, row) + axisCost(from.column, column) == cost) {
    appendAxisMove(out, from.row, row, kDown);
    appendAxisMove(out, from.column, column, kRight);
  } else if (from.row == row && from.column == 0 && csiLength(column) == cost) {
    appendCsi(out, column, 'G');
  } else {
    out += "\x1b[";
    // Row 1 is written out before a column, as cupCost counts it.
    if (row != 1 || column != 1) out += std::to_string(row);
    if (column != 1) {
      out += ';';
      out += std::to_string(column);
    }
    out += 'H';
  }
}

}  // namespace chroma80::terminal
