// The boot image's BootSystem: the Linux calls behind each of the init's steps, on one virtual
// terminal.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/boot/boot_init.h"

namespace chroma80 {

// What a wait for one byte on a file descriptor gave.
struct ByteRead {
  enum class Outcome { Byte, TimedOut, Failed } outcome;
  unsigned char byte;
};

// One byte from fd, waiting for ever or at most `within`; Failed at the end of the file or on an
// error.
ByteRead readByte(int fd, std::optional<std::chrono::milliseconds> within);

class LinuxBootSystem final : public BootSystem {
 public:
  explicit LinuxBootSystem(std::string terminal_path);
  ~LinuxBootSystem() override;
  LinuxBootSystem(const LinuxBootSystem&) = delete;
  LinuxBootSystem& operator=(const LinuxBootSystem&) = delete;

  std::vector<std::string> mountFileSystems() override;
  void quietKernel() override;
  std::optional<std::vector<std::string>> readLines(const std::string& path) override;
  int loadModule(const std::string& path) override;
  ChildEnd runProgram(const std::vector<std::string>& argv) override;
  void show(const std::string& text, bool clear) override;
  std::optional<unsigned char> readKey(std::optional<std::chrono::milliseconds> within) override;
  int powerOff() override;

 private:
  int terminal();  // the terminal, opened when first needed (it exists once /dev is mounted)
  void closeTerminal();
  void giveKeyboardBack();

  std::string terminal_path_;
  int terminal_fd_ = -1;
};

}  // namespace chroma80
