/*
 * Chooses the notice's wording, wraps it and places it on the terminal. Each wording is four
 * paragraphs that wrap separately; the long one is tried first, then the short one, and the first
 * whose lines fit the rows is returned. If neither fits, the short one is reordered and cut.
 * smallTerminalNotice() only adds colours and positions to the lines smallTerminalLines() gives
 * it.
 */
#include "platform/terminal/small_terminal_notice.h"

#include <algorithm>
#include <sstream>

namespace chroma80 {
namespace {

struct Paragraphs {
  std::string size, now, end, no_size;
};

std::string sizeOf(int columns, int rows) {
  return std::to_string(columns) + "x" + std::to_string(rows);
}

// With no name this is empty, and wrap() makes no line of an empty paragraph, so it costs no row.
std::string nowShowing(const NoticeScreen& screen) {
  return screen.name.empty() ? "" : "now: " + screen.name;
}

Paragraphs longWording(int columns, int rows, const NoticeScreen& screen) {
  const std::string end = screen.name.empty()
                              ? "Enlarge it, or press Esc to end (Esc twice from a pattern)."
                          : screen.menu ? "Enlarge it, or press Esc to end."
                                        : "Enlarge it, or press Esc for the menu.";
  return {"chroma80 needs 80x25; this terminal is " + sizeOf(columns, rows) + ".",
          screen.name.empty() ? "" : nowShowing(screen) + ".", end,
          "chroma80 --window needs no terminal size."};
}

// Fits 20x5: "chroma80 needs 80x25" / "(this is 20x5)" / "now: Colour bars" / "Esc: back to menu"
// / "or chroma80 --window".
Paragraphs shortWording(int columns, int rows, const NoticeScreen& screen) {
  const std::string end = screen.name.empty() ? "Esc ends it (twice from a pattern)"
                          : screen.menu       ? "Esc ends it"
                                              : "Esc: back to menu";
  return {"chroma80 needs 80x25 (this is " + sizeOf(columns, rows) + ")", nowShowing(screen), end,
          "or chroma80 --window"};
}

// Greedy word wrap; a word wider than the line is cut, as nothing else can show it.
std::vector<std::string> wrap(const std::string& text, int columns) {
  // At least 1: with a width of 0 the cutting loop below would erase nothing and never end.
  const auto width = static_cast<std::size_t>(std::max(1, columns));
  std::vector<std::string> lines;
  std::istringstream words(text);
  std::string line;
  for (std::string word; words >> word;) {
    // The 1 is the space between: at width 20, "chroma80 needs" (14) and "80x25" (5) come to
    // exactly 20 and share a line.
    if (!line.empty() && line.size() + 1 + word.size() <= width) {
      line += ' ' + word;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    // At width 5, "terminal" gives the line "termi" and leaves "nal", which a following word may
    // still join.
    for (line = word; line.size() > width; line.erase(0, width)) {
      lines.push_back(line.substr(0, width));
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> wrapAll(const std::vector<std::string>& paragraphs, int columns) {
  std::vector<std::string> lines;
  for (const std::string& paragraph : paragraphs) {
    const std::vector<std::string> wrapped = wrap(paragraph, columns);
    lines.insert(lines.end(), wrapped.begin(), wrapped.end());
  }
  return lines;
}

}  // namespace

std::vector<std::string> smallTerminalLines(int columns, int rows, const NoticeScreen& screen) {
  const auto limit = static_cast<std::size_t>(std::max(0, rows));
  for (const Paragraphs& wording :
       {longWording(columns, rows, screen), shortWording(columns, rows, screen)}) {
    std::vector<std::string> lines =
        wrapAll({wording.size, wording.now, wording.end, wording.no_size}, columns);
    if (lines.size() <= limit) return lines;
  }
  // How to end matters most: first, then the rest as far as the rows go.
  const Paragraphs wording = shortWording(columns, rows, screen);
  std::vector<std::string> lines =
      wrapAll({wording.end, wording.now, wording.size, wording.no_size}, columns);
  // Paragraphs wrap separately, so the new order makes as many lines as before, still over the
  // limit: the last ones go.
  lines.resize(std::min(lines.size(), limit));
  return lines;
}

std::string smallTerminalNotice(int columns, int rows, const NoticeScreen& screen) {
  const std::vector<std::string> lines = smallTerminalLines(columns, rows, screen);
  // Positions count from 1: with 24 rows and 4 lines, (24 - 4) / 2 + 1 = 11, so rows 11 to 14 are
  // used.
  const int first_row = std::max(1, (rows - static_cast<int>(lines.size())) / 2 + 1);
  // Nothing here erases, so the terminal has to be cleared before these bytes are sent.
  std::string notice = "\x1b[0;37;40m";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int column = std::max(1, (columns - static_cast<int>(lines[i].size())) / 2 + 1);
    notice += "\x1b[" + std::to_string(first_row + static_cast<int>(i)) + ";" +
              std::to_string(column) + "H" + lines[i];
  }
  return notice;
}

}  // namespace chroma80
