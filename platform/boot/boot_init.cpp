#include "platform/boot/boot_init.h"

#include <cerrno>
#include <cstring>

namespace chroma80 {
namespace {

void loadModules(BootSystem& system, const std::string& module_list, std::string& notes) {
  const auto paths = system.readLines(module_list);
  if (!paths) {
    notes += "init: cannot read " + module_list + "\r\n";
    return;
  }
  for (const auto& path : *paths) {
    if (path.empty()) continue;
    const int error = system.loadModule(path);
    // EEXIST: built into the kernel or loaded already, which is as good.
    if (error != 0 && error != EEXIST) {
      notes += "init: cannot load " + path + ": " + std::strerror(error) + "\r\n";
    }
  }
}

bool isEnter(unsigned char key) {
  return key == '\r' || key == '\n';
}

}  // namespace

std::string endedMessage(const ChildEnd& end) {
  switch (end.kind) {
    case ChildEnd::Kind::Exited:
      if (end.number == 0) return kEndedPrompt;
      return "\r\nchroma80 ended with status " + std::to_string(end.number) + ".\r\n" +
             kEndedPrompt;
    case ChildEnd::Kind::Killed:
      return "\r\nchroma80 stopped by signal " + std::to_string(end.number) + " (" +
             strsignal(end.number) + ").\r\n" + kEndedPrompt;
    case ChildEnd::Kind::CannotStart:
      return std::string("\r\nchroma80 cannot start: ") + std::strerror(end.number) + ".\r\n" +
             kEndedPrompt;
  }
  return kEndedPrompt;
}

void runInit(BootSystem& system, const BootSettings& settings) {
  std::string notes;
  for (const auto& failure : system.mountFileSystems()) notes += "init: " + failure + "\r\n";
  system.quietKernel();
  loadModules(system, settings.module_list, notes);
  // What went wrong before the program could start stays on the screen for a key's time, or a
  // while if no key comes: the program would draw over it at once.
  if (!notes.empty()) {
    system.show(notes + "\r\nAny key starts chroma80, or it starts by itself in " +
                    std::to_string(kNotesWait.count()) + " seconds.\r\n",
                false);
    system.readKey(kNotesWait);
  }
  int crashes_in_a_row = 0;
  for (;;) {
    const ChildEnd end = system.runProgram(settings.program);
    if (end.kind == ChildEnd::Kind::Killed && ++crashes_in_a_row < kRestartsAfterCrash) continue;
    std::string message = endedMessage(end);
    // After Esc the screen is the program's to clear; after a failure its own line stays.
    bool clear = end.kind == ChildEnd::Kind::Exited && end.number == 0;
    for (;;) {
      system.show(message, clear);
      clear = true;
      // No bound here: the PC stays on, showing this, until someone chooses.
      const auto key = system.readKey(std::nullopt);
      if (!key) continue;
      if (isEnter(*key)) break;
      const int error = system.powerOff();
      message = std::string("The PC cannot be powered off here: ") + std::strerror(error) +
                ".\r\n" + kEndedPrompt;
    }
    crashes_in_a_row = 0;
  }
}

}  // namespace chroma80
