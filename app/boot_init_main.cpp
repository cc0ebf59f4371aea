// The boot image's /init: chroma80 --console on the first virtual terminal, again and again.
#include <exception>

#include "platform/boot/boot_init.h"
#include "platform/boot/linux_boot_system.h"

int main() {
  using namespace chroma80;
  const BootSettings settings{"/etc/chroma80/modules", {"/bin/chroma80", "--console"}};
  // PID 1 must never end: whatever escapes the loop starts it over.
  for (;;) {
    try {
      LinuxBootSystem system("/dev/tty1");
      runInit(system, settings);
    } catch (const std::exception&) {
    }
  }
}
