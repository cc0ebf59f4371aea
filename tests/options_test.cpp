// The command line: good and bad argument lists, and what --help and --version print, both on
// parseOptions and through the real binary.
#include "app/options.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console/exit_status.h"
#include "platform/vga/font.h"
#include "run_binary.h"

namespace chroma80 {
namespace {

using Args = std::vector<std::string>;

// Puts each argument in quotes for the failure messages, so that an empty one can be seen:
// {"--script", ""} becomes '--script' ''.
std::string joined(const Args& args) {
  std::string text;
  for (const std::string& arg : args) {
    // The quotes make the text non-empty after the first argument, even an empty one, so the space
    // is never missed.
    if (!text.empty()) text += ' ';
    text += '\'';
    text += arg;
    text += '\'';
  }
  return text;
}

// Text for the failure messages only; the tests compare the Options themselves. Enumerations are
// shown as their numbers, and colours as -1 when none were chosen.
std::string describe(const Options& o) {
  std::ostringstream text;
  text << "mode " << static_cast<int>(o.mode) << " script '" << o.script_path << "' export '"
       << o.export_dir << "' font '" << o.font_path.value_or("(none)") << "' scale " << o.scale
       << " aspect_4_3 " << o.aspect_4_3 << " display " << o.display
       << (o.display_given ? " given" : "") << " video mode " << static_cast<int>(o.video_mode.kind)
       << " sound " << o.sound << " colours " << (o.colours ? static_cast<int>(*o.colours) : -1)
       << " blink " << static_cast<int>(o.blink) << " integer " << o.integer_scale;
  return text.str();
}

// Builds an expected result from a default Options, so a case names only what its arguments
// change, and a field changed by mistake shows up as a difference. The change is a plain function
// pointer: the lambdas given to it can capture nothing.
Options with(
    RunMode mode, void (*change)(Options&) = [](Options&) {}) {
  Options options;
  options.mode = mode;
  change(options);
  return options;
}

// The arguments are given without the program's name, and expected is the complete result, not
// just the fields of interest.
struct GoodCase {
  Args args;
  Options expected;
};

// Where a case gives an option but sets no field for it, the value given is the default: --sca 1
// and --bl=program expect nothing beyond the mode. Changing a default in Options therefore changes
// what these cases mean.
const GoodCase kGoodCases[] = {
    {{}, with(RunMode::Terminal)},
    {{"--window"}, with(RunMode::Window)},
    {{"--window", "--window"}, with(RunMode::Window)},
    {{"--console", "--no-sound", "--aspect=4:3"},
     with(RunMode::Console,
          [](Options& o) {
            o.sound = false;
            o.aspect_4_3 = true;
          })},
    {{"--fullscreen", "--display=2", "--aspect", "4:3", "--integer", "--no-sound", "--font",
      "my.psf"},
     with(RunMode::Fullscreen,
          [](Options& o) {
            o.display = 2;
            // Set apart from the number, so that a display asked for can be told from the default
            // one.
            o.display_given = true;
            o.aspect_4_3 = true;
            o.integer_scale = true;
            o.sound = false;
            o.font_path = "my.psf";
          })},
    {{"--window", "--display=1", "--display=3"},  // the last one counts
     with(RunMode::Window,
          [](Options& o) {
            // Only the number shows which of the two options counted; giving one twice is no
            // error.
            o.display = 3;
            o.display_given = true;
          })},
    {{"--console", "--mode=pc", "--display", "1"},
     with(RunMode::Console,
          [](Options& o) {
            // Width, height and rate stay empty for a mode given by name.
            o.video_mode = {ModeRequest::Kind::Pc, 0, 0, std::nullopt};
            o.display = 1;
            o.display_given = true;
          })},
    {{"--console", "--mode", "1920x1080@60", "--mode=native"},  // the last one counts
     with(RunMode::Console,
          [](Options& o) {
            // The later request replaces the earlier one whole: nothing of 1920x1080@60 may remain
            // in the size or the rate.
            o.video_mode = {ModeRequest::Kind::Native, 0, 0, std::nullopt};
          })},
    {{"--con", "--mo=800x600"},
     with(RunMode::Console,
          [](Options& o) {
            // No @HZ was given, so the rate stays empty rather than 0. The option names are cut as
            // short as --con, since --co would also fit --colours.
            o.video_mode = {ModeRequest::Kind::Size, 800, 600, std::nullopt};
          })},
    {{"--script", "-"}, with(RunMode::Script, [](Options& o) { o.script_path = "-"; })},
    // A value is the next word even when it looks like an option.
    {{"--script", "--window"},
     with(RunMode::Script, [](Options& o) { o.script_path = "--window"; })},
    {{"--script=keys.txt", "--scale=8", "--font=f.psf.gz"},
     with(RunMode::Script,
          [](Options& o) {
            o.script_path = "keys.txt";
            // The largest scale allowed; 9 is among the bad cases.
            o.scale = 8;
            o.font_path = "f.psf.gz";
          })},
    {{"--export", "out", "--scale", "3", "--"},
     with(RunMode::Export,
          [](Options& o) {
            o.export_dir = "out";
            // The closing -- ends the options, and with nothing after it there is no stray
            // argument to refuse.
            o.scale = 3;
          })},
    // Unambiguous abbreviations, with both ways of giving a value.
    {{"--exp=out", "--sca", "1"}, with(RunMode::Export, [](Options& o) { o.export_dir = "out"; })},
    {{"--fu", "--dis", "63", "--int", "--no"},
     with(RunMode::Fullscreen,
          [](Options& o) {
            // The highest display number allowed; 64 is among the bad cases.
            o.display = 63;
            o.display_given = true;
            o.integer_scale = true;
            o.sound = false;
          })},
    {{"--colours=256", "--blink", "terminal"},
     with(RunMode::Terminal,
          [](Options& o) {
            o.colours = ColourMode::Ansi256;
            o.blink = BlinkBy::Terminal;
          })},
    {{"--col", "16", "--bl=program"},
     with(RunMode::Terminal, [](Options& o) { o.colours = ColourMode::Ansi16; })},
    {{"--colours", "24bit", "--no-sound"},
     with(RunMode::Terminal,
          [](Options& o) {
            o.colours = ColourMode::TrueColour;
            o.sound = false;
          })},
    // --help and --version win over anything after them, as in GNU programs.
    {{"--help", "--frobnicate", "stray"}, with(RunMode::Help)},
    {{"--export", "out", "--scale=2", "--version"}, with(RunMode::Version)},
    {{"-h"}, with(RunMode::Help)},
    {{"-V"}, with(RunMode::Version)},
    {{"--he"}, with(RunMode::Help)},
};

TEST(CommandLine, GoodArgumentListsGiveTheirOptions) {
  for (const GoodCase& good : kGoodCases) {
    // A refusal is caught inside the loop, so one bad case is reported and the remaining ones
    // still run.
    try {
      const Options parsed = parseOptions(good.args);
      EXPECT_EQ(parsed, good.expected) << joined(good.args) << "\n  gave     " << describe(parsed)
                                       << "\n  expected " << describe(good.expected);
    } catch (const UsageError& error) {
      ADD_FAILURE() << joined(good.args) << " refused: " << error.what();
    }
  }
}

// The message is compared whole, without the program's name and the hint at --help that the binary
// adds around it.
struct BadCase {
  Args args;
  const char* message;
};

// Arguments are read from left to right and the first fault decides: --frobnicate before --help is
// refused, while the good cases have --help win when it comes first. Unknown and ambiguous options
// are quoted as typed. In -window the single dash makes w a short option, hence the '-w' in its
// message. A list with a bad value also names a mode that takes the option, or needs none, so that
// the value is the only thing wrong with it.
const BadCase kBadCases[] = {
    {{"--frobnicate"}, "unknown option '--frobnicate'"},
    {{"--frobnicate=3"}, "unknown option '--frobnicate=3'"},
    {{"-x"}, "unknown option '-x'"},
    {{"-window"}, "unknown option '-w' in '-window'; long options start with --"},
    {{"--s", "-"}, "option '--s' is ambiguous: --script, --scale"},
    {{"--export=d", "--sc=2"}, "option '--sc' is ambiguous: --script, --scale"},
    {{"--window=yes"}, "--window takes no value"},
    {{"--help=me"}, "--help takes no value"},
    {{"--script"}, "--script needs a value"},
    {{"--export", "d", "--scale"}, "--scale needs a value"},
    {{"--export="}, "--export needs a directory name"},
    {{"--script", ""}, "--script needs a file name (- for standard input)"},
    {{"--window", "--font="}, "--font needs a file name"},
    {{"stray"}, "unexpected argument 'stray'"},
    {{"--window", "--", "--fullscreen"}, "unexpected argument '--fullscreen'"},
    {{"--window", "--fullscreen"}, "--window and --fullscreen cannot be used together"},
    {{"--console", "--window"}, "--console and --window cannot be used together"},
    {{"--console", "--mode=720x400@"},
     "--mode takes auto, pc, native, WxH or WxH@HZ (800x600, 1920x1080@60), not '720x400@'"},
    {{"--console", "--mode", "crt"},
     "--mode takes auto, pc, native, WxH or WxH@HZ (800x600, 1920x1080@60), not 'crt'"},
    {{"--window", "--mode=pc"}, "--mode applies to --console only, not to --window"},
    {{"--mode=pc"}, "--mode applies to --console only, not to the terminal mode"},
    {{"--export", "d", "--script", "-"}, "--export and --script cannot be used together"},
    {{"--frobnicate", "--help"}, "unknown option '--frobnicate'"},
    // Values out of range or of the wrong kind.
    {{"--export", "d", "--scale=9"}, "--scale wants a whole number from 1 to 8, not '9'"},
    {{"--export", "d", "--scale=0"}, "--scale wants a whole number from 1 to 8, not '0'"},
    {{"--export", "d", "--scale=2x"}, "--scale wants a whole number from 1 to 8, not '2x'"},
    {{"--export", "d", "--scale="}, "--scale wants a whole number from 1 to 8, not ''"},
    {{"--window", "--display=-1"}, "--display wants a whole number from 0 to 63, not '-1'"},
    {{"--window", "--display", "64"}, "--display wants a whole number from 0 to 63, not '64'"},
    {{"--window", "--aspect=16:9"}, "--aspect takes 4:3, not '16:9'"},
    {{"--colours=8"}, "--colours takes 16, 256 or 24bit, not '8'"},
    {{"--colours=truecolor"}, "--colours takes 16, 256 or 24bit, not 'truecolor'"},
    {{"--blink=never"}, "--blink takes program or terminal, not 'never'"},
    // Options that mean nothing in the chosen mode, each against a mode it does not apply to.
    {{"--scale=2"}, "--scale applies to --script and --export only, not to the terminal mode"},
    {{"--window", "--scale=2"}, "--scale applies to --script and --export only, not to --window"},
    {{"--export", "d", "--display=1"},
     "--display applies to --window, --fullscreen and --console only, not to --export"},
    {{"--display=1"},
     "--display applies to --window, --fullscreen and --console only, not to the terminal "
     "mode"},
    {{"--font", "f.psf"},
     "--font applies to --window, --fullscreen, --console, --script and --export only, not to "
     "the terminal mode"},
    {{"--script=-", "--aspect=4:3"},
     "--aspect applies to --window, --fullscreen and --console only, not to --script"},
    {{"--integer"},
     "--integer applies to --window, --fullscreen and --console only, not to the terminal mode"},
    {{"--colours=16", "--window"}, "--colours applies to the terminal mode only, not to --window"},
    {{"--fullscreen", "--blink=terminal"},
     "--blink applies to the terminal mode only, not to --fullscreen"},
    {{"--no-sound", "--script", "-"},
     "--no-sound applies to the terminal mode, --window, --fullscreen and --console only, not "
     "to --script"},
    {{"--export=d", "--no-sound"},
     "--no-sound applies to the terminal mode, --window, --fullscreen and --console only, not "
     "to --export"},
};

TEST(CommandLine, BadArgumentListsAreRefusedWithTheirReason) {
  for (const BadCase& bad : kBadCases) {
    try {
      const Options parsed = parseOptions(bad.args);
      // Reached only when nothing was thrown; the description shows what the list was taken for.
      ADD_FAILURE() << joined(bad.args) << " accepted as " << describe(parsed);
    } catch (const UsageError& error) {
      // Made a std::string so that the texts are compared and not two pointers.
      EXPECT_EQ(std::string(error.what()), bad.message) << joined(bad.args);
    }
  }
}

// parseOptions keeps getopt's state between calls; a refused list must not spoil the next one.
TEST(CommandLine, EachParseStartsAfresh) {
  // The list fails after --window was already read, so both the mode and the place in the list
  // could leak into the next call.
  EXPECT_THROW(parseOptions({"--window", "-x"}), UsageError);
  // A --window left over from the refused list would clash with --export here.
  EXPECT_EQ(parseOptions({"--export=d"}).export_dir, "d");
  EXPECT_EQ(parseOptions({"-hx"}).mode, RunMode::Help);  // left in the middle of "-hx"
  // If the scan went on inside the last list, the unread x would be refused as an unknown option.
  EXPECT_EQ(parseOptions({"--window"}).mode, RunMode::Window);
  EXPECT_EQ(parseOptions({}).mode, RunMode::Terminal);
}

// The names come from longOptionNames, so an option added there without a line in the help text
// fails here.
TEST(HelpText, ListsEveryOptionOnALineOfItsOwnInEightyColumns) {
  const std::string help = kHelpText;
  for (const std::string& name : longOptionNames()) {
    // A line starts with two spaces, then a short option such as "-h, " or four spaces of the same
    // width. The character after the name must be =, a space or the line's end, so a longer option
    // that begins with the same letters does not count.
    const std::regex line_of_its_own("(^|\\n)  (-[a-zA-Z], |    )--" + name + "([= ]|\\n)");
    EXPECT_TRUE(std::regex_search(help, line_of_its_own)) << "--" << name;
  }
  std::istringstream lines(help);
  // 79 leaves the last of the eighty columns free.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79U) << line;
}

// Checks only that each word occurs somewhere in the text, not where or in what order.
TEST(HelpText, NamesTheEnvironmentTheExitStatusesAndTheFont) {
  const std::string help = kHelpText;
  for (const char* word : {"ESCDELAY", "COLORTERM", "TERM", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER",
                           "Exit status", "128+N", "man chroma80", "font built in"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

TEST(CommandLineBinary, HelpAndVersionGoToStandardOutput) {
  auto run = testing::runChroma80("--help");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, kHelpText);
  EXPECT_EQ(run.err, "");
  // A shortened name, so abbreviations are tried through the real binary too.
  run = testing::runChroma80("--vers");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, kVersionText);
  // Compares the first line alone. The two literals are joined by the compiler, so
  // CHROMA80_VERSION must be defined as a quoted string.
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "chroma80 " CHROMA80_VERSION);
  EXPECT_NE(run.out.find("MIT licence"), std::string::npos);
}

// The expected text is complete, with the program's name in front, the hint behind and one line
// end; standard output must stay empty, so a script reading it gets no part of an error.
TEST(CommandLineBinary, BadCommandLinesEndWithStatusTwoAndOneLine) {
  const struct {
    const char* arguments;
    const char* err;
  } cases[] = {
      {"--window --export=x",
       "chroma80: --window and --export cannot be used together (see chroma80 --help)\n"},
      {"--export x --scale 12",
       "chroma80: --scale wants a whole number from 1 to 8, not '12' (see chroma80 --help)\n"},
      {"--display 1",
       "chroma80: --display applies to --window, --fullscreen and --console only, not to the "
       "terminal mode "
       "(see chroma80 --help)\n"},
  };
  for (const auto& bad : cases) {
    const auto run = testing::runChroma80(bad.arguments);
    EXPECT_EQ(run.exit_status, statusCode(ExitStatus::CannotStart)) << bad.arguments;
    EXPECT_EQ(run.out, "") << bad.arguments;
    EXPECT_EQ(run.err, bad.err);
  }
}

// A help text lost on a full disk or a closed pipe is a failure, not a success.
TEST(CommandLineBinary, HelpAndVersionToAnUnwritableOutputFail) {
  for (const char* option : {"--help", "--version"}) {
    // Two different failures: /dev/full accepts the open and refuses the write for lack of space,
    // while >&- starts the program with no standard output at all.
    for (const char* output : {">/dev/full", ">&-"}) {
      // The shell puts in the binary's path from CHROMA80; the inner quotes keep a path with
      // spaces in one piece.
      const std::string command = std::string("\"$CHROMA80\" ") + option + " " + output;
      const auto run = testing::runShell(command);
      EXPECT_EQ(run.exit_status, statusCode(ExitStatus::WriteFailed)) << command;
      // Only the beginning is compared, since the system's reason after it differs between the two
      // outputs.
      EXPECT_TRUE(run.err.starts_with("chroma80: cannot write to standard output: ")) << run.err;
      // The first line end must be the last character, which means exactly one line. An empty text
      // would pass this line, because npos equals size() - 1 when the size is 0; the check above
      // is the one that refuses it.
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
  }
}

}  // namespace
}  // namespace chroma80
