// The curses peer: chroma80's screens drawn by ncurses from their 4000-byte dumps, so that the
// bytes chroma80 sends to a terminal can be set against those of the usual way to drive one
// (ncurses keeps a copy of the screen and sends only the difference, with every terminfo capability
// it finds). The terminal benchmark runs it in a pseudo-terminal and steers it with single bytes:
//   n  show the next dump,  b  show the other blink phase (--blink drawn),  q  end.
// Blinking is the terminal's own (SGR 5, nothing to send once drawn) unless --blink drawn asks for
// the phases to be drawn as chroma80 draws them: a blinking glyph becomes a space in its colours.
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/cell_look.h"

namespace chroma80 {
namespace {

struct PeerOptions {
  bool drawn_blink = false;
  std::vector<std::string> dumps;
};

bool parseOptions(int argc, char** argv, PeerOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--blink" && i + 1 < argc) {
      const std::string how = argv[++i];
      if (how != "terminal" && how != "drawn") return false;
      options.drawn_blink = how == "drawn";
    } else {
      options.dumps.push_back(arg);
    }
  }
  return !options.dumps.empty();
}

bool readDump(const std::string& path, ScreenBuffer& buffer) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  if (bytes.size() != buffer.size()) return false;
  std::memcpy(buffer.data(), bytes.data(), buffer.size());
  return true;
}

// One colour pair for each foreground 0-15 on background 0-7. Where the terminal has fewer than 16
// colours, a bright foreground is its normal colour in bold, as on the Linux console.
class Colours {
 public:
  bool setUp() {
    if (start_color() != OK) return false;
    bright_as_bold_ = COLORS < 16;
    for (int foreground = 0; foreground < 16; ++foreground) {
      for (int background = 0; background < 8; ++background) {
        const int ansi_foreground =
            (foreground >= 8 && !bright_as_bold_ ? 8 : 0) + kAnsiOfPc[foreground & 7];
        if (init_pair(static_cast<short>(pairOf(foreground, background)),
                      static_cast<short>(ansi_foreground), kAnsiOfPc[background]) != OK) {
          return false;
        }
      }
    }
    return true;
  }
  static int pairOf(int foreground, int background) { return 1 + foreground * 8 + background; }
  attr_t boldFor(int foreground) const { return bright_as_bold_ && foreground >= 8 ? A_BOLD : 0; }

 private:
  bool bright_as_bold_ = false;
};

void drawDump(const ScreenBuffer& buffer, const Colours& colours, bool drawn_blink,
              BlinkPhase phase) {
  for (int row = 1; row <= kRows; ++row) {
    cchar_t line[kColumns];
    for (int column = 1; column <= kColumns; ++column) {
      const int offset = cellOffset(row, column);
      const std::uint8_t character = buffer[offset];
      const std::uint8_t attribute = buffer[offset + 1];
      const int foreground = foregroundOf(attribute), background = backgroundOf(attribute);
      attr_t attributes = colours.boldFor(foreground);
      wchar_t glyph[2] = {static_cast<wchar_t>(glyphOf(character)), L'\0'};
      if (drawn_blink) {
        if (phase == BlinkPhase::Hidden && blinkChangesLook(character, attribute)) glyph[0] = L' ';
      } else if (blinks(attribute)) {
        attributes |= A_BLINK;
      }
      setcchar(&line[column - 1], glyph, attributes,
               static_cast<short>(Colours::pairOf(foreground, background)), nullptr);
    }
    // Whole rows without moving the cursor: the last cell of the screen cannot scroll it.
    mvwadd_wchnstr(stdscr, row - 1, 0, line, kColumns);
  }
  wnoutrefresh(stdscr);
  doupdate();
}

int runPeer(const PeerOptions& options) {
  std::vector<ScreenBuffer> screens(options.dumps.size());
  for (std::size_t i = 0; i < screens.size(); ++i) {
    if (!readDump(options.dumps[i], screens[i])) {
      std::fprintf(stderr, "chroma80_curses_peer: %s is not a 4000-byte screen dump\n",
                   options.dumps[i].c_str());
      return 2;
    }
  }
  std::setlocale(LC_ALL, "");  // UTF-8 glyphs need a UTF-8 locale
  initscr();
  cbreak();
  noecho();
  nonl();
  curs_set(0);
  Colours colours;
  if (!colours.setUp()) {
    endwin();
    std::fprintf(stderr, "chroma80_curses_peer: the terminal lacks 16x8 colour pairs\n");
    return 2;
  }
  std::size_t shown = 0;
  BlinkPhase phase = BlinkPhase::Visible;
  drawDump(screens[shown], colours, options.drawn_blink, phase);
  for (;;) {
    const int key = getch();  // waits with no timeout: a still screen costs nothing
    if (key == 'q' || key == ERR) break;
    if (key == 'n' && shown + 1 < screens.size()) {
      ++shown;
    } else if (key == 'b') {
      phase = phase == BlinkPhase::Visible ? BlinkPhase::Hidden : BlinkPhase::Visible;
    } else {
      continue;
    }
    drawDump(screens[shown], colours, options.drawn_blink, phase);
  }
  endwin();
  return 0;
}

}  // namespace
}  // namespace chroma80

int main(int argc, char** argv) {
  chroma80::PeerOptions options;
  if (!chroma80::parseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: chroma80_curses_peer [--blink terminal|drawn] DUMP...\n");
    return 2;
  }
  return chroma80::runPeer(options);
}
