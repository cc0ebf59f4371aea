// The boot image's /init: chroma80 --console on the first virtual terminal, again and again, with
// the options of the kernel's command line where chroma80's own checks take them.
#include <exception>

#include "app/options.h"
#include "platform/boot/boot_init.h"
#include "platform/boot/linux_boot_system.h"

namespace {

std::optional<std::string> refusedForTheConsole(const std::vector<std::string>& arguments) {
  using namespace chroma80;
  try {
    const Options options = parseOptions(arguments);
    if (options.mode != RunMode::Console) return "only the options of --console are taken here";
  } catch (const UsageError& refused) {
    return refused.what();
  }
  return std::nullopt;
}

}  // namespace

int main() {
  using namespace chroma80;
  const BootSettings settings{"/etc/chroma80/modules",
                              "/etc/chroma80/display-modules.dep",
                              "/etc/chroma80/display-modules.alias",
                              {"/bin/chroma80", "--console"},
                              refusedForTheConsole};
  // PID 1 must never end: whatever escapes the loop starts it over.
  for (;;) {
    try {
      LinuxBootSystem system("/dev/tty1");
      runInit(system, settings);
    } catch (const std::exception&) {
    }
  }
}
