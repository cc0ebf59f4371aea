#include "platform/boot/boot_init.h"

#include <fnmatch.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>

#include "platform/boot/module_order.h"

namespace chroma80 {
namespace {

void loadModule(BootSystem& system, const std::string& path, std::string& notes) {
  const int error = system.loadModule(path);
  // EEXIST: built into the kernel or loaded already, which is as good.
  if (error != 0 && error != EEXIST) {
    notes += "init: cannot load " + path + ": " + std::strerror(error) + "\r\n";
  }
}

void loadModules(BootSystem& system, const std::string& module_list, std::string& notes) {
  const auto paths = system.readLines(module_list);
  if (!paths) {
    notes += "init: cannot read " + module_list + "\r\n";
    return;
  }
  for (const auto& path : *paths) {
    if (!path.empty()) loadModule(system, path, notes);
  }
}

std::string commandLine(BootSystem& system) {
  const auto lines = system.readLines("/proc/cmdline");
  return lines && !lines->empty() ? lines->front() : std::string();
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// The driver of each display device the image carries, with what it needs. A BIOS PC keeps the
// VGA's own text mode, the real thing; an AMD GPU (whose driver needs firmware the image does not
// carry) keeps the firmware's display. A driver may find devices of its own (virtio's PCI driver
// finds the GPU behind it): those are looked at once more.
void loadDisplayDriver(BootSystem& system, const BootSettings& settings,
                       const std::string& command_line, std::string& notes) {
  if (kernelParameter(command_line, kGpuParameter) == "off") return;
  const FirmwareDisplay firmware = system.firmwareDisplay();
  if (!firmware.uefi && firmware.vga_text_console) return;
  const auto aliases = system.readLines(settings.display_aliases);
  const auto dep = system.readLines(settings.display_modules_dep);
  if (!aliases || !dep) return;
  const std::string dep_text = joined(*dep);
  std::set<std::string> loaded;
  for (int round = 0; round < 2; ++round) {
    bool more = false;
    for (const auto& device : system.displayDevices()) {
      const auto module = moduleForDevice(*aliases, device);
      if (!module || !loaded.insert(*module).second) continue;
      more = true;
      for (const auto& path : orderModules(dep_text, {*module}).paths) {
        loadModule(system, path, notes);
      }
    }
    if (!more) break;
  }
}

// The program's arguments with the command line's options, where the program's own checks take
// them; otherwise one line in the notes and the arguments it always gets.
std::vector<std::string> programWithOptions(const BootSettings& settings,
                                            const std::string& command_line, std::string& notes) {
  const auto value = kernelParameter(command_line, kOptionsParameter);
  if (!value) return settings.program;
  std::vector<std::string> argv = settings.program;
  std::istringstream words(*value);
  for (std::string word; words >> word;) argv.push_back(word);
  if (settings.check_arguments) {
    const std::vector<std::string> arguments(argv.begin() + 1, argv.end());
    if (const auto refused = settings.check_arguments(arguments)) {
      // The program's reason names the value; one line on the screen as far as it can.
      notes += std::string("init: ") + kOptionsParameter + ": " + *refused +
               "; chroma80 starts with its defaults\r\n";
      return settings.program;
    }
  }
  return argv;
}

bool isEnter(unsigned char key) {
  return key == '\r' || key == '\n';
}

bool isPowerOff(unsigned char key) {
  return key == 'p' || key == 'P';
}

// Shows the message on a cleared screen and returns at Enter; P powers the PC off. No key counts
// until the keyboard has been still: what was held from before is not a choice.
void waitForStartAgain(BootSystem& system, std::string message) {
  for (;;) {
    system.show(message, true);
    while (system.readKey(kStillBeforePrompt)) {
    }
    // No bound here: the PC stays on, showing this, until someone chooses.
    std::optional<unsigned char> key;
    do {
      key = system.readKey(std::nullopt);
    } while (!key || (!isEnter(*key) && !isPowerOff(*key)));
    if (isEnter(*key)) return;
    const int error = system.powerOff();
    message = std::string("The PC cannot be powered off here: ") + std::strerror(error) + ".\r\n" +
              kEndedPrompt;
  }
}

}  // namespace

std::string endedMessage(const ChildEnd& end) {
  std::string words = end.last_words;
  if (!words.empty() && words.back() != '\n') words += "\r\n";
  switch (end.kind) {
    case ChildEnd::Kind::Exited:
      if (end.number == 0) return words + "chroma80 has ended.\r\n\r\n" + kEndedPrompt;
      return words + "chroma80 ended with status " + std::to_string(end.number) + ".\r\n\r\n" +
             kEndedPrompt;
    case ChildEnd::Kind::Killed:
      return words + "chroma80 stopped by signal " + std::to_string(end.number) + " (" +
             strsignal(end.number) + ").\r\n\r\n" + kEndedPrompt;
    case ChildEnd::Kind::CannotStart:
      return words + "chroma80 cannot start: " + std::strerror(end.number) + ".\r\n\r\n" +
             kEndedPrompt;
    case ChildEnd::Kind::RestartAsked:
      return words + "The PC cannot be restarted here: " + std::strerror(end.number) + ".\r\n\r\n" +
             kEndedPrompt;
  }
  return kEndedPrompt;
}

std::optional<std::string> kernelParameter(std::string_view command_line, std::string_view name) {
  std::optional<std::string> found;
  size_t at = 0;
  while (at < command_line.size()) {
    while (at < command_line.size() && command_line[at] == ' ') ++at;
    std::string word;
    bool quoted = false;
    for (; at < command_line.size() && (quoted || command_line[at] != ' '); ++at) {
      if (command_line[at] == '"') {
        quoted = !quoted;
      } else {
        word += command_line[at];
      }
    }
    const auto equals = word.find('=');
    if (word.substr(0, equals) != name) continue;
    // The last one counts, as an edited entry's added parameter overrides the entry's own.
    found = equals == std::string::npos ? std::string() : word.substr(equals + 1);
  }
  return found;
}

std::optional<std::string> moduleForDevice(const std::vector<std::string>& alias_lines,
                                           std::string_view modalias) {
  const std::string device(modalias);
  for (const auto& line : alias_lines) {
    std::istringstream words(line);
    std::string alias, pattern, module;
    if (!(words >> alias >> pattern >> module) || alias != "alias") continue;
    if (::fnmatch(pattern.c_str(), device.c_str(), 0) == 0) return module;
  }
  return std::nullopt;
}

void runInit(BootSystem& system, const BootSettings& settings) {
  std::string notes;
  for (const auto& failure : system.mountFileSystems()) notes += "init: " + failure + "\r\n";
  system.quietKernel();
  loadModules(system, settings.module_list, notes);
  const std::string command_line = commandLine(system);
  loadDisplayDriver(system, settings, command_line, notes);
  const auto program = programWithOptions(settings, command_line, notes);
  // What went wrong before the program could start stays on the screen for a key's time, or a
  // while if no key comes: the program would draw over it at once.
  if (!notes.empty()) {
    system.show(notes + "\r\nAny key starts chroma80, or it starts by itself in " +
                    std::to_string(kNotesWait.count()) + " seconds.\r\n",
                false);
    system.readKey(kNotesWait);
  }
  int crashes_near_start = 0;
  for (;;) {
    const auto started = system.now();
    ChildEnd end = system.runProgram(program);
    if (end.kind == ChildEnd::Kind::RestartAsked) {
      end.number = system.restart();
    } else if (end.kind == ChildEnd::Kind::Killed) {
      // Started again at once, unless it keeps crashing as it starts.
      if (system.now() - started >= kCrashNearStart) {
        crashes_near_start = 0;
        continue;
      }
      if (++crashes_near_start < kRestartsAfterCrash) continue;
    }
    waitForStartAgain(system, endedMessage(end));
    crashes_near_start = 0;
  }
}

}  // namespace chroma80
