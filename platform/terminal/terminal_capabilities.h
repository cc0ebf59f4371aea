// What the terminal can do, from what the environment, terminfo and the terminal itself say. The
// rules are pure functions of those clues; readTerminfo() is the one place that asks libtinfo.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/renderer.h"

namespace chroma80 {

// The terminfo entry's answers that matter here; all false or 0 where TERM has no entry.
struct TerminfoFacts {
  int colours = 0;                     // colors
  bool direct_colour = false;          // RGB (flag, number or string) or tmux's Tc
  bool erase_uses_background = false;  // bce
  bool has_repeat = false;             // rep
  bool found = false;                  // TERM has an entry
  bool cursor_addressing = false;      // cup
  bool sets_colours = false;           // setaf or setf
  bool titles = false;                 // tsl (a status line, which tmux and screen make the title)
};

// libtinfo reads the entry into a buffer of some 32 KB on the stack, so this runs it on a thread of
// its own with a stack of its own: the program itself runs in 64 KB of stack.
TerminfoFacts readTerminfo(const char* term, int output_fd);

// Why the program cannot show its screen on this terminal, if it cannot: the dumb terminal (TERM
// unset, empty or dumb) and entries without cursor addressing; entries without colours, unless
// the user gave the colours.
std::optional<std::string> whyCannotShow(std::string_view term, const TerminfoFacts& terminfo,
                                         bool colours_given);

// Whether the terminal's title can name the screen: where terminfo has a status line, or the
// terminal is one of the families that take xterm's OSC 2 title and keep a stack of titles
// (CSI 22 t and 23 t), which gives the user's own title back at the end.
bool takesTitles(std::string_view term, const TerminfoFacts& terminfo);

struct ColourClues {
  const char* colorterm = nullptr;  // COLORTERM
  std::string_view term;            // TERM
  TerminfoFacts terminfo;
};

// 24-bit colour where COLORTERM is truecolor or 24bit, terminfo has RGB or Tc, or TERM ends in
// -direct; the 256 colours where terminfo has 256 or more; the 16 ANSI colours otherwise.
ColourMode guessColourMode(const ColourClues& clues);

// Sets a 24-bit background, asks which SGR is in force (DECRQSS), and resets: a terminal that
// keeps 24-bit colour answers with the same three numbers; one that maps it to a palette answers
// with an index, or nothing.
inline constexpr char kTrueColourQuery[] = "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";
// Whether the DECRQSS answer (the string between DCS and ST) shows that colour kept.
bool answersTrueColour(std::string_view status_string);

// The locale's variables, as the C library reads them: the first of them set and not empty.
struct LocaleClues {
  const char* lc_all = nullptr;
  const char* lc_ctype = nullptr;
  const char* lang = nullptr;
};
// Whether the locale is Chinese, Japanese or Korean, where a terminal may draw line-drawing and
// block glyphs two columns wide; elsewhere they are one column wide on every terminal.
bool cjkLocale(const LocaleClues& clues);

// ESCDELAY as ncurses reads it: milliseconds, 0 to 10000; otherwise the 50 ms default.
KeyDecoder::Millis escapeDelayOf(const char* value);
inline constexpr KeyDecoder::Millis kDefaultEscapeDelayMs = 50;

}  // namespace chroma80
