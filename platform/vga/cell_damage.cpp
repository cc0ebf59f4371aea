/*
 * Compares two screens cell by cell, then covers the differing cells with rectangles and converts
 * those to pixels. The set from changedCells feeds cellBoxes, whose boxes go one at a time to
 * pictureRegion. No state is kept between calls, so the caller holds the frame shown before.
 */
#include "platform/vga/cell_damage.h"

namespace chroma80 {
namespace {

struct Run {
  int column;
  int columns;
};

// The runs of one row: each stretch of changed cells, or the one span from the first to the last.
std::vector<Run> runsOfRow(const CellSet& cells, int row, bool as_one_span) {
  std::vector<Run> runs;
  for (int column = 0; column < kColumns; ++column) {
    if (!cells[row * kColumns + column]) continue;
    const bool continues = !runs.empty() && runs.back().column + runs.back().columns == column;
    if (continues) {
      ++runs.back().columns;
    } else if (as_one_span && !runs.empty()) {
      // Stretches the row's only run over the gap: changed columns 3 and 7 give {3, 1}, then 7 - 3
      // + 1 = 5 columns.
      runs.back().columns = column - runs.back().column + 1;
    } else {
      runs.push_back({column, 1});
    }
  }
  return runs;
}

// Runs joined down the rows where a run has the same columns as one in the row above.
std::vector<CellBox> joinedRuns(const CellSet& cells, bool as_one_span) {
  std::vector<CellBox> boxes;
  for (int row = 0; row < kRows; ++row) {
    for (const Run& run : runsOfRow(cells, row, as_one_span)) {
      bool joined = false;
      for (CellBox& box : boxes) {
        // Only a box ending on the row above can match; once grown it ends on this row, so no
        // second run here can take it.
        if (box.row + box.rows == row && box.column == run.column && box.columns == run.columns) {
          ++box.rows;
          joined = true;
          break;
        }
      }
      if (!joined) boxes.push_back({run.column, row, run.columns, 1});
    }
  }
  return boxes;
}

}  // namespace

CellSet changedCells(const ShownFrame& before, const ShownFrame& after, const Font& font) {
  const bool phase_changed = before.blink_visible != after.blink_visible;
  CellSet changed;
  for (int cell = 0; cell < kCells; ++cell) {
    const int offset = cell * 2;
    const std::uint8_t character = after.buffer[offset], attribute = after.buffer[offset + 1];
    // Testing the new bytes for blink is enough, since this part is reached only when both frames
    // hold the same bytes.
    changed[cell] = character != before.buffer[offset] || attribute != before.buffer[offset + 1] ||
                    (phase_changed && blinkChangesLook(character, attribute, font));
  }
  return changed;
}

std::vector<CellBox> cellBoxes(const CellSet& cells) {
  std::vector<CellBox> boxes = joinedRuns(cells, false);
  // One span a row means at most kRows boxes, 25, which is within the limit.
  if (static_cast<int>(boxes.size()) > kMaxCellBoxes) boxes = joinedRuns(cells, true);
  return boxes;
}

PixelBox pictureRegion(const CellBox& box, const Font& font) {
  return {box.column * kCellWidth, box.row * font.height, box.columns * kCellWidth,
          box.rows * font.height};
}

}  // namespace chroma80
