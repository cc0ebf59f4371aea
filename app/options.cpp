#include "app/options.h"

#include <charconv>

namespace chroma80 {
namespace {

int parseNumber(const std::string& option, const std::string& text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
    throw UsageError(option + " wants a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + text + "'");
  }
  return value;
}

void setMode(Options& options, RunMode mode, bool& mode_given, const std::string& option) {
  if (mode_given && options.mode != mode) {
    throw UsageError(option + " cannot be combined with another run mode");
  }
  options.mode = mode;
  mode_given = true;
}

}  // namespace

const char* const kUsage =
    "usage: chroma80 [--window | --fullscreen [--display N]] [--font FILE] [--aspect 4:3]\n"
    "                [--no-sound]\n"
    "       chroma80 --script FILE     run a script of keys (- for standard input), no terminal\n"
    "       chroma80 --export DIR [--scale N] [--font FILE]\n"
    "                                  write every still screen as NN-name.png and .bin\n"
    "\n"
    "Shows colour monitor test patterns on an 80x25 PC text screen: in this terminal by default,\n"
    "or in a window. On the menu press C X D R G B W T Z for a pattern; on a pattern, Down and Up\n"
    "step through them and Esc goes back to the menu. Esc on the menu ends the program.\n";

Options parseOptions(const std::vector<std::string>& args) {
  Options options;
  bool mode_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      setMode(options, RunMode::Help, mode_given, arg);
    } else if (arg == "--version") {
      setMode(options, RunMode::Version, mode_given, arg);
    } else if (arg == "--script") {
      setMode(options, RunMode::Script, mode_given, arg);
      options.script_path = value();
    } else if (arg == "--export") {
      setMode(options, RunMode::Export, mode_given, arg);
      options.export_dir = value();
    } else if (arg == "--window") {
      setMode(options, RunMode::Window, mode_given, arg);
    } else if (arg == "--fullscreen") {
      setMode(options, RunMode::Fullscreen, mode_given, arg);
    } else if (arg == "--font") {
      options.font_path = value();
    } else if (arg == "--scale") {
      options.scale = parseNumber(arg, value(), 1, 16);
    } else if (arg == "--display") {
      options.display = parseNumber(arg, value(), 0, 63);
    } else if (arg == "--aspect") {
      const std::string& shape = value();
      if (shape != "4:3" && shape != "1:1") throw UsageError("--aspect takes 4:3 or 1:1");
      options.aspect_4_3 = shape == "4:3";
    } else if (arg == "--no-sound") {
      options.sound = false;
    } else {
      throw UsageError("unknown option '" + arg + "'");
    }
  }
  return options;
}

}  // namespace chroma80
