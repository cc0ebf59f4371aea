/*
 * Turns the command line into an Options value or a UsageError with a one-line reason. One table,
 * kOptionRows, drives it: getopt_long's own table is built from it, its rows say which option
 * chooses a mode and which modes the others mean something in, and the messages take their names
 * from it. parseOptions walks the words once, letting apply check and store each value as it
 * comes, and tests the options against the mode only after the last word, when the mode is
 * settled.
 */
#include "app/options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <span>
#include <type_traits>

#include "platform/files/message_text.h"
#include "platform/keys/key_names.h"

namespace chroma80 {
namespace {

// The modes an option means something in, one bit per RunMode.
using ModeSet = unsigned;

// The bit's place is the enumerator's value: Window is 1 and Fullscreen 2, so kScreenModes is 2 |
// 4 = 6.
constexpr ModeSet modeBit(RunMode mode) {
  return 1U << static_cast<unsigned>(mode);
}

constexpr ModeSet kScreenModes = modeBit(RunMode::Window) | modeBit(RunMode::Fullscreen);
constexpr ModeSet kConsoleMode = modeBit(RunMode::Console);
constexpr ModeSet kFileModes = modeBit(RunMode::Script) | modeBit(RunMode::Export);
constexpr ModeSet kTerminalMode = modeBit(RunMode::Terminal);
// Every mode that runs the program on keys.
constexpr ModeSet kKeyModes =
    kTerminalMode | kScreenModes | kConsoleMode | modeBit(RunMode::Script);

// getopt_long's value for each option: the short letter where there is one, else above any char.
enum OptionId : int {
  kHelpId = 'h',
  kVersionId = 'V',
  kWindowId = 256,
  kFullscreenId,
  kScriptId,
  kExportId,
  kFontId,
  kScaleId,
  kDisplayId,
  kAspectId,
  kIntegerId,
  kColoursId,
  kBlinkId,
  kNoSoundId,
  kKeysId,
  kCycleId,
  kConsoleId,
  kModeId,
};

struct OptionRow {
  const char* name;
  int has_arg;  // getopt's no_argument or required_argument
  int id;
  std::optional<RunMode> mode;  // set for the options that choose the mode
  ModeSet applies_to;           // for the others: the modes they mean something in
};

// longOptions copies these rows in order, so that the index getopt_long reports is also an index
// here. A row that chooses a mode has 0 for its modes, which is not read: only rows without a mode
// reach that check.
constexpr OptionRow kOptionRows[] = {
    {"window", no_argument, kWindowId, RunMode::Window, 0},
    {"fullscreen", no_argument, kFullscreenId, RunMode::Fullscreen, 0},
    {"console", no_argument, kConsoleId, RunMode::Console, 0},
    {"script", required_argument, kScriptId, RunMode::Script, 0},
    {"export", required_argument, kExportId, RunMode::Export, 0},
    {"help", no_argument, kHelpId, RunMode::Help, 0},
    {"version", no_argument, kVersionId, RunMode::Version, 0},
    {"font", required_argument, kFontId, {}, kScreenModes | kFileModes | kConsoleMode},
    {"scale", required_argument, kScaleId, {}, kFileModes},
    {"display", required_argument, kDisplayId, {}, kScreenModes | kConsoleMode},
    {"mode", required_argument, kModeId, {}, kConsoleMode},
    {"aspect", required_argument, kAspectId, {}, kScreenModes | kConsoleMode},
    {"integer", no_argument, kIntegerId, {}, kScreenModes | kConsoleMode},
    {"colours", required_argument, kColoursId, {}, kTerminalMode},
    {"blink", required_argument, kBlinkId, {}, kTerminalMode},
    {"no-sound", no_argument, kNoSoundId, {}, kTerminalMode | kScreenModes | kConsoleMode},
    {"keys", required_argument, kKeysId, {}, kKeyModes},
    {"cycle", required_argument, kCycleId, {}, kKeyModes},
};

// "+": stop at the first argument that is not an option (there are none to take);
// ":": tell a missing value from an unknown option.
constexpr const char* kShortOptions = "+:hV";

// The id must be in the table, as the search's result is used without a test for the end. The ids
// getopt_long hands back come from the table, and both short letters have rows too.
const OptionRow& optionRowOf(int id) {
  return *std::find_if(std::begin(kOptionRows), std::end(kOptionRows),
                       [id](const OptionRow& row) { return row.id == id; });
}

std::string nameOf(const OptionRow& row) {
  return std::string("--") + row.name;
}

// The terminal mode is what runs without a mode option, so it has no row and must be answered
// before the search, which counts on finding one.
std::string modeName(RunMode mode) {
  if (mode == RunMode::Terminal) return "the terminal mode";
  return nameOf(*std::find_if(std::begin(kOptionRows), std::end(kOptionRows),
                              [mode](const OptionRow& row) { return row.mode == mode; }));
}

// "--window, --fullscreen and --export".
std::string modeList(ModeSet modes) {
  // Names come out in the order of this list, not of the command line; Help and Version are not in
  // it, since no option's set holds them.
  std::vector<std::string> names;
  for (RunMode mode : {RunMode::Terminal, RunMode::Window, RunMode::Fullscreen, RunMode::Console,
                       RunMode::Script, RunMode::Export}) {
    if (modes & modeBit(mode)) names.push_back(modeName(mode));
  }
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The joiner goes before each name but the first: " and " before the last, a comma before the
    // others.
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += names[i];
  }
  return list;
}

// What getopt_long left behind on '?': an unknown or ambiguous option, or a value given to an
// option that takes none. argument is the command-line word being read.
std::string unknownOption(const std::string& argument, int unknown_id) {
  const bool long_option = argument.starts_with("--");
  // For a long option given a value it does not take, getopt_long leaves that option's id in
  // optopt; for an unknown or ambiguous one it leaves 0.
  if (long_option && unknown_id != 0) return nameOf(optionRowOf(unknown_id)) + " takes no value";
  if (!long_option) {
    const std::string option = std::string("-") + static_cast<char>(unknown_id);
    // Two characters are a dash and the letter itself. A longer word, such as -window, was read as
    // a row of short letters and failed at w, so the message shows the whole word and hints at the
    // two dashes.
    if (argument.size() == 2) return "unknown option " + quotedForMessage(option);
    return "unknown option " + quotedForMessage(option) + " in " + quotedForMessage(argument) +
           "; long options start with --";
  }
  // The name without its dashes and value: in "--s=3" the = is at 3, so 3 - 2 = 1 character is
  // taken, "s". Without an = the count is huge and substr stops at the end of the word.
  const std::string typed = argument.substr(2, argument.find('=') - 2);
  int matches = 0;
  std::string candidates;
  for (const OptionRow& row : kOptionRows) {
    if (!std::string_view(row.name).starts_with(typed)) continue;
    candidates += (matches++ == 0 ? "" : ", ") + nameOf(row);
  }
  // "--s" begins both script and scale, so the candidates read "--script, --scale". The typed text
  // needs no quoting here, being the beginning of names in the table.
  if (matches > 1) return "option '--" + typed + "' is ambiguous: " + candidates;
  return "unknown option " + quotedForMessage(argument);
}

// The whole text must be the number: from_chars skips no leading blanks and takes no plus sign, a
// value too large for int sets the error, and the end check refuses a tail as in "2x". Both limits
// are themselves allowed.
int parseNumber(const OptionRow& row, const std::string& text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
    throw UsageError(nameOf(row) + " wants a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not " + quotedForMessage(text));
  }
  return value;
}

template <typename T>
struct Word {
  const char* text;
  T value;
};

// Named may be any type with text and value members, which is how the colour mode names share this
// with Word. The type_identity_t keeps the span out of template deduction, so that a plain array
// can be passed and converted. The list of choices grows as the search goes and is complete only
// when no word matched, just when the message needs it.
template <typename T, typename Named = Word<T>>
T oneOf(const OptionRow& row, const std::string& text,
        std::span<const std::type_identity_t<Named>> words) {
  std::string choices;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (text == words[i].text) return words[i].value;
    if (i > 0) choices += i + 1 == words.size() ? " or " : ", ";
    choices += words[i].text;
  }
  throw UsageError(nameOf(row) + " takes " + choices + ", not " + quotedForMessage(text));
}

// The one word stores true; without the option, aspect_4_3 keeps its default, false.
constexpr Word<bool> kAspects[] = {{"4:3", true}};
constexpr Word<BlinkBy> kBlinkers[] = {{"program", BlinkBy::Program},
                                       {"terminal", BlinkBy::Terminal}};

// "c Down Alt+F1": key names as a script's key lines write them, apart by spaces or tabs; added
// to those of an earlier --keys.
void addKeysTypedAhead(const OptionRow& row, const std::string& text,
                       std::vector<KeyString>& keys) {
  const KeyNames names = parseKeyNames(text);
  if (!names.unknown.empty()) {
    throw UsageError(nameOf(row) + ": unknown key " + quotedForMessage(names.unknown) +
                     " (key names as in a script's key lines: c, Down, Esc, Alt+F1, 0x00,0x48)");
  }
  if (names.keys.empty()) throw UsageError(nameOf(row) + " needs key names, such as 'c Down'");
  keys.insert(keys.end(), names.keys.begin(), names.keys.end());
  // Counted over every --keys so far, not this one alone. The keys are already added by then,
  // which does no harm: the exception leaves parseOptions, and the Options go with it.
  if (keys.size() > kMostKeysTypedAhead) {
    throw UsageError(nameOf(row) + " takes at most " + std::to_string(kMostKeysTypedAhead) +
                     " keys, as many as the keyboard buffer holds");
  }
}

// Seconds, whole or with a fraction ("60", "2.5"), as BIOS ticks.
std::uint32_t parseCycle(const OptionRow& row, const std::string& text) {
  const std::optional<std::uint64_t> milliseconds = cycleMilliseconds(text);
  if (!milliseconds) {
    throw UsageError(nameOf(row) + " wants seconds from 0.1 to 86400 (a day), not " +
                     quotedForMessage(text));
  }
  return ticksInMilliseconds(*milliseconds);
}

ModeRequest parseVideoMode(const OptionRow& row, const std::string& text) {
  const std::optional<ModeRequest> request = parseModeRequest(text);
  if (!request) {
    throw UsageError(nameOf(row) + " takes auto, pc, native, WxH or WxH@HZ (800x600, " +
                     "1920x1080@60), not " + quotedForMessage(text));
  }
  return *request;
}

// getopt_long accepts "--script=" as an option with an empty value, so emptiness has to be refused
// here. The last parameter finishes the sentence after "needs".
std::string nameValue(const OptionRow& row, const std::string& text, const char* what) {
  if (text.empty()) throw UsageError(nameOf(row) + " needs " + what);
  return text;
}

// Stores one option, with value empty for those that take none. A later value replaces an earlier
// one, except that --keys adds to the keys before it. Options that only choose a mode are done
// after the first line and fall to the default case.
void apply(Options& options, const OptionRow& row, const std::string& value) {
  if (row.mode) options.mode = *row.mode;
  switch (row.id) {
    case kScriptId:
      options.script_path = nameValue(row, value, "a file name (- for standard input)");
      break;
    case kExportId:
      options.export_dir = nameValue(row, value, "a directory name");
      break;
    case kFontId:
      options.font_path = nameValue(row, value, "a file name");
      break;
    case kScaleId:
      options.scale = parseNumber(row, value, 1, kMaxScale);
      break;
    case kDisplayId:
      options.display = parseNumber(row, value, 0, 63);
      // 0 is both a valid display and the default, so the number alone cannot tell whether one was
      // asked for; the console uses every output when it was not.
      options.display_given = true;
      break;
    case kModeId:
      options.video_mode = parseVideoMode(row, value);
      break;
    case kAspectId:
      options.aspect_4_3 = oneOf<bool>(row, value, kAspects);
      break;
    case kIntegerId:
      options.integer_scale = true;
      break;
    case kColoursId:
      options.colours = oneOf<ColourMode, ColourModeName>(row, value, kColourModeNames);
      break;
    case kBlinkId:
      options.blink = oneOf<BlinkBy>(row, value, kBlinkers);
      break;
    case kNoSoundId:
      options.sound = false;
      break;
    case kKeysId:
      addKeysTypedAhead(row, value, options.unattended.typed_ahead);
      break;
    case kCycleId:
      options.unattended.cycle_ticks = parseCycle(row, value);
      break;
    default:
      break;
  }
}

// The null flag pointer makes getopt_long return the row's id instead of storing it somewhere. The
// row of zeros ends the table, which is passed without a length.
std::vector<option> longOptions() {
  std::vector<option> table;
  for (const OptionRow& row : kOptionRows) {
    table.push_back({row.name, row.has_arg, nullptr, row.id});
  }
  table.push_back({nullptr, 0, nullptr, 0});
  return table;
}

}  // namespace

// In the table's order, the options that choose a mode included.
std::vector<std::string> longOptionNames() {
  std::vector<std::string> names;
  for (const OptionRow& row : kOptionRows) names.push_back(row.name);
  return names;
}

// Written by hand beside kOptionRows: a new option, or a changed limit such as kMaxScale, does not
// show here by itself. It is printed with fputs, so a percent sign would need no doubling.
const char* const kHelpText =
    "Usage: chroma80 [MODE] [OPTION]...\n"
    "Test patterns for colour monitors on an 80x25 PC colour text screen: colour\n"
    "bars, crosshatch, dots, red, green, blue and white fields, text, random fill.\n"
    "\n"
    "Modes (without one, in this terminal, which must be 80x25 or larger):\n"
    "      --window              in a window: 720x400, scaled by whole numbers\n"
    "      --fullscreen          over the whole display, the picture filling it\n"
    "      --console             on a Linux virtual terminal: the PC's own text\n"
    "                            screen, keyboard and speaker (as root)\n"
    "      --script=FILE         run the keys in FILE (- for standard input)\n"
    "                            lines like 'key Down' (see man chroma80, SCRIPTS)\n"
    "      --export=DIR          write every still screen to DIR as PNG and .bin\n"
    "  -h, --help                show this help and exit\n"
    "  -V, --version             show the version and the licence and exit\n"
    "\n"
    "In the terminal:\n"
    "      --colours=16|256|24bit    colours sent (default: what the terminal tells)\n"
    "      --blink=program|terminal  who blinks blinking cells (default: program)\n"
    "      --no-sound            silent, the tones' lengths still kept (window and\n"
    "                            console too)\n"
    "In a window or full screen (on the console too):\n"
    "      --display=N           the display to open on, from 0 (default 0); on the\n"
    "                            console the output (default: every one connected)\n"
    "      --aspect=4:3          the shape a CRT gives it, black at the sides\n"
    "      --integer             whole-number scaling with square pixels\n"
    "      --font=FILE           a PSF font 8 pixels wide (for PNG files too)\n"
    "On the console, where the kernel sets modes (a GPU's own driver):\n"
    "      --mode=MODE           each output's mode: pc, the PC text mode's own\n"
    "                            720x400 at 70 Hz, for a CRT; native, a flat panel's\n"
    "                            own pixels; WxH or WxH@HZ, one the output lists;\n"
    "                            auto (default): pc on VGA or a CRT, else native\n"
    "For PNG files (--export, and a script's dump FILE.png):\n"
    "      --scale=N             each pixel an NxN block, N from 1 to 8 (default 1)\n"
    "With nobody at the keyboard (every mode but --export):\n"
    "      --keys=KEYS           typed ahead at the start: --keys=z, --keys='c Down'\n"
    "      --cycle=SECONDS       Down every SECONDS, until a key is pressed\n"
    "\n"
    "Keys:\n"
    "  C X D R G B W T Z   colour bars, crosshatch, dots, red, green, blue and white\n"
    "                      field, text, random fill (either case)\n"
    "  Down, Up            next, previous screen, round through the menu\n"
    "  Esc                 back to the menu; on the menu, end the program\n"
    "  Other keys are refused with a low buzz. Keys act by their PC key code:\n"
    "  P is Down, H is Up, Home is G, Insert is R, F8 F9 F10 are B C D.\n"
    "\n"
    "Environment:\n"
    "  ESCDELAY         milliseconds between a key sequence's bytes at most (50)\n"
    "  COLORTERM        truecolor or 24bit: the terminal shows 24-bit colour\n"
    "  TERM             the terminal's type; a name ending in -direct: 24-bit colour\n"
    "  SDL_VIDEODRIVER  the window's video driver: x11, wayland, kmsdrm\n"
    "  SDL_AUDIODRIVER  the sound driver: pipewire, pulseaudio, alsa, dummy\n"
    "\n"
    "Exit status:\n"
    "  0       Esc on the menu ended the program\n"
    "  2       bad command line, unreadable or bad script, not a terminal or one\n"
    "          that cannot show the screen (TERM=dumb), unusable font, no window,\n"
    "          no virtual terminal (--console), the terminal or display gone\n"
    "  3       the script ran out\n"
    "  4       a dump, an export, the trace or this text could not be written,\n"
    "          or memory ran out\n"
    "  5, 6    an internal argument out of range (a bug: please report it)\n"
    "  7       any other internal fault (a bug: please report it)\n"
    "  128+N   ended by signal N\n"
    "\n"
    "Font: the VGA font built in (console-data's default8x16), or the file --font\n"
    "names. Manual: man chroma80\n";

// CHROMA80_VERSION has to be a string literal, as it is joined to its neighbours when compiled.
const char* const kVersionText =
    "chroma80 " CHROMA80_VERSION
    "\n"
    "Copyright (c) 2026 The chroma80 developers\n"
    "MIT licence: free to use, copy, change and share, with NO WARRANTY; see LICENSE.\n";

Options parseOptions(const std::vector<std::string>& args) {
  // getopt_long takes the first word for the program's name and starts at the second, so a name is
  // put before the arguments.
  std::vector<std::string> words{"chroma80"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of words, which must not grow or change from here on. The
  // null pointer after them ends the array as in main's argv.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  const std::vector<option> long_options = longOptions();

  Options options;
  const OptionRow* mode_option = nullptr;
  // Held back until the loop is over, because the mode may come later on the line: in "--scale=2
  // --export=DIR" the scale is read while the mode is still Terminal.
  std::vector<const OptionRow*> mode_dependent;
  opterr = 0;  // the messages are ours
  optind = 0;  // and each call starts afresh
  for (;;) {
    // Noted before the call, which moves optind on, so that a message can quote the word being
    // read. On the first pass optind is still 0 though word 1 is read, hence the max.
    const int word = std::max(optind, 1);
    int index = -1;
    const int id = getopt_long(argc, argv.data(), kShortOptions, long_options.data(), &index);
    if (id == -1) break;
    if (id == '?') throw UsageError(unknownOption(words[word], optopt));
    // The colon in kShortOptions makes a missing value come back as ':' instead of '?', with the
    // option's id in optopt.
    if (id == ':') throw UsageError(nameOf(optionRowOf(optopt)) + " needs a value");
    // Only a long option sets index; for -h or -V it stays -1 and the row is found by the letter.
    const OptionRow& row = index >= 0 ? kOptionRows[index] : optionRowOf(id);
    // As GNU programs do, --help and --version ignore whatever else the command line holds.
    if (row.mode == RunMode::Help || row.mode == RunMode::Version) {
      // A fresh Options drops what was stored before, and the words after this one are not read.
      // An error in an earlier word has already been thrown, so "--scale=99 --help" is still
      // refused.
      Options only;
      only.mode = *row.mode;
      return only;
    }
    if (row.mode) {
      // The modes are compared, so the same mode option may come twice: "--script=a --script=b"
      // runs b, while --window with --fullscreen is refused.
      if (mode_option && mode_option->mode != row.mode) {
        throw UsageError(nameOf(*mode_option) + " and " + nameOf(row) + " cannot be used together");
      }
      mode_option = &row;
    } else {
      mode_dependent.push_back(&row);
    }
    // optarg is null for an option without a value, and a std::string cannot be made from null.
    apply(options, row, optarg ? optarg : "");
  }
  // getopt_long stops at the first word that is no option or just after "--"; whatever is left
  // from there is refused.
  if (optind < argc) throw UsageError("unexpected argument " + quotedForMessage(words[optind]));
  for (const OptionRow* row : mode_dependent) {
    // For "--scale=2" alone the mode is Terminal, bit 1, and the row's modes are Script and
    // Export, 8 | 16 = 24. They share no bit, so the message is "--scale applies to --script and
    // --export only, not to the terminal mode".
    if (!(row->applies_to & modeBit(options.mode))) {
      throw UsageError(nameOf(*row) + " applies to " + modeList(row->applies_to) +
                       " only, not to " + modeName(options.mode));
    }
  }
  return options;
}

}  // namespace chroma80
