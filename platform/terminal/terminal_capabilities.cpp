/*
 * Turns the clues about a terminal into decisions: whether the screen can be shown, in which
 * colours, with titles or not, and how long to wait after Esc. libtinfo answers from a global
 * current entry, so readTerminfo() has its thread load the entry, copy the answers into
 * TerminfoFacts and free it. The later functions work only on the values passed to them, and a
 * missing clue leads to a cautious default or to no objection.
 */
#include "platform/terminal/terminal_capabilities.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Last: term.h defines a macro for every capability's long name.
#include <term.h>

namespace chroma80 {
namespace {

// tigetstr gives null for an absent string and -1 cast to a pointer for a name that is no string
// capability; both mean no.
bool hasString(const char* capability) {
  const char* value = tigetstr(capability);
  return value != nullptr && value != reinterpret_cast<char*>(-1);
}

std::vector<std::string_view> fieldsOf(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  // Runs one step past the end, so that the last field is closed without a separator after it.
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at == text.size() || text[at] == ';' || text[at] == ':') {
      if (at > start) fields.push_back(text.substr(start, at - start));  // "48:2::1:2:3" has a gap
      start = at + 1;
    }
  }
  return fields;
}

// Carries the arguments in and the facts out through the thread's single pointer; it lives on
// readTerminfo()'s stack, which the join keeps in place.
struct TerminfoQuery {
  const char* term;
  int output_fd;
  TerminfoFacts facts;
};

void* readTerminfoHere(void* argument) {
  auto& query = *static_cast<TerminfoQuery*>(argument);
  TerminfoFacts& facts = query.facts;
  int error = 0;
  // With an error pointer, setupterm returns on failure; with null it would print a message and
  // exit the program.
  if (setupterm(query.term, query.output_fd, &error) != 0) return nullptr;
  facts.found = true;
  // tigetnum gives -1 or -2 where there is no such number.
  facts.colours = std::max(0, tigetnum("colors"));
  facts.direct_colour =
      tigetflag("RGB") > 0 || tigetnum("RGB") > 0 || hasString("RGB") || tigetflag("Tc") > 0;
  facts.erase_uses_background = tigetflag("bce") > 0;
  facts.has_repeat = hasString("rep");
  facts.cursor_addressing = hasString("cup");
  facts.sets_colours = hasString("setaf") || hasString("setf");
  facts.titles = hasString("tsl");
  del_curterm(cur_term);
  return nullptr;
}

constexpr std::size_t kTerminfoStackBytes = 256 * 1024;

// Families whose terminals take OSC 2 titles and CSI 22/23 t (xterm's title stack; tmux keeps one
// per pane), by the start of TERM.
constexpr std::string_view kTitledFamilies[] = {"xterm",   "rxvt", "alacritty", "foot",    "kitty",
                                                "wezterm", "vte",  "gnome",     "konsole", "tmux"};

}  // namespace

TerminfoFacts readTerminfo(const char* term, int output_fd) {
  TerminfoQuery query{term, output_fd, {}};
  // A null name would make setupterm read TERM itself.
  if (term == nullptr || *term == '\0') return query.facts;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kTerminfoStackBytes);
  pthread_t reader;
  // If no thread starts, the facts keep their defaults, as for a terminal with no entry.
  if (pthread_create(&reader, &attributes, readTerminfoHere, &query) == 0) {
    pthread_join(reader, nullptr);
  }
  pthread_attr_destroy(&attributes);
  return query.facts;
}

std::optional<std::string> whyCannotShow(std::string_view term, const TerminfoFacts& terminfo,
                                         bool colours_given) {
  const std::string named = term.empty() ? "TERM is not set" : "TERM=" + std::string(term);
  const std::string suggestion = "; chroma80 --window shows it in a window";
  // Tested before the entry is looked at, as this holds with or without one.
  if (term.empty() || term == "dumb") {
    return "this terminal (" + named + ") cannot place the cursor" + suggestion;
  }
  // An entry not installed says nothing: such terminals (kitty, foot over SSH) are xterm's kind.
  if (!terminfo.found) return std::nullopt;
  if (!terminfo.cursor_addressing) {
    return "this terminal (" + named + ") cannot place the cursor (no cup in terminfo)" +
           suggestion;
  }
  if (!colours_given && !terminfo.sets_colours && !terminfo.direct_colour) {
    return "this terminal (" + named + ") shows no colours (no setaf in terminfo)" + suggestion +
           ", --colours=16 tries it here";
  }
  return std::nullopt;
}

bool takesTitles(std::string_view term, const TerminfoFacts& terminfo) {
  if (terminfo.titles) return true;
  return std::any_of(std::begin(kTitledFamilies), std::end(kTitledFamilies),
                     [term](std::string_view family) { return term.starts_with(family); });
}

ColourMode guessColourMode(const ColourClues& clues) {
  const bool colorterm_says =
      clues.colorterm != nullptr && (std::strcmp(clues.colorterm, "truecolor") == 0 ||
                                     std::strcmp(clues.colorterm, "24bit") == 0);
  if (colorterm_says || clues.terminfo.direct_colour || clues.term.ends_with("-direct")) {
    return ColourMode::TrueColour;
  }
  // Anything short of 256 gets the 16 colours, including the 0 of a missing entry.
  return clues.terminfo.colours >= 256 ? ColourMode::Ansi256 : ColourMode::Ansi16;
}

bool answersTrueColour(std::string_view status_string) {
  // "1$r", then the SGR in force and its final m: 0;48;2;1;2;3m, or 48:2::1:2:3m with a colour
  // space id (maybe empty) after the 2.
  if (!status_string.starts_with("1$r") || !status_string.ends_with('m')) return false;
  // Drops the three leading characters and the final m: "1$r0;48;2;1;2;3m" leaves 0, 48, 2, 1, 2,
  // 3.
  const std::vector<std::string_view> fields =
      fieldsOf(status_string.substr(3, status_string.size() - 4));
  for (std::size_t at = 0; at + 4 < fields.size(); ++at) {
    if (fields[at] != "48" || fields[at + 1] != "2") continue;
    // The second try skips a colour space id: in "48:2:0:1:2:3" red is the fourth field. An empty
    // id was already dropped by fieldsOf().
    for (std::size_t red = at + 2; red <= at + 3 && red + 2 < fields.size(); ++red) {
      if (fields[red] == "1" && fields[red + 1] == "2" && fields[red + 2] == "3") return true;
    }
  }
  return false;
}

bool cjkLocale(const LocaleClues& clues) {
  std::string_view name;
  for (const char* value : {clues.lc_all, clues.lc_ctype, clues.lang}) {
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  // language[_territory][.codeset][@modifier]
  const std::string_view language = name.substr(0, name.find_first_of("_.@"));
  // The whole language is compared, so "ja_JP.UTF-8" matches as "ja" but "kok_IN" is not taken for
  // "ko".
  return language == "ja" || language == "ko" || language == "zh";
}

KeyDecoder::Millis escapeDelayOf(const char* value) {
  if (value == nullptr) return kDefaultEscapeDelayMs;
  char* end = nullptr;
  const long delay = std::strtol(value, &end, 10);
  // Refuses text without digits and text with a tail, such as "50ms"; a number too large for long
  // comes back as the largest long and fails the range test.
  if (end == value || *end != '\0' || delay < 0 || delay > 10000) return kDefaultEscapeDelayMs;
  return delay;
}

}  // namespace chroma80
