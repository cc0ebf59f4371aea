// The init's Linux calls that work on any Linux machine: starting a program (and saying why it
// could not start) and waiting for a byte, for ever or for a while.
#include "platform/boot/linux_boot_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace chroma80 {
namespace {

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "chroma80-boot-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& name, const std::string& text, mode_t mode) const {
    const auto path = path_ / name;
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
    return path.string();
  }
  std::string path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

TEST(LinuxBootSystem, SaysWhyTheProgramCouldNotStartOrHowItEnded) {
  const TempDir dir;
  const struct {
    const char* what;
    std::vector<std::string> argv;
    ChildEnd expected;
  } cases[] = {
      {"missing", {dir.path("none")}, {ChildEnd::Kind::CannotStart, ENOENT}},
      {"not executable",
       {dir.file("script", "#!/bin/sh\nexit 0\n", 0644)},
       {ChildEnd::Kind::CannotStart, EACCES}},
      {"not a program",
       {dir.file("garbage", std::string("\x7f\x01garbage", 9), 0755)},
       {ChildEnd::Kind::CannotStart, ENOEXEC}},
      // The status a failed exec ends the child with is still a real program's own.
      {"exits 127", {"/bin/sh", "-c", "exit 127"}, {ChildEnd::Kind::Exited, 127}},
      {"exits 3", {"/bin/sh", "-c", "exit 3"}, {ChildEnd::Kind::Exited, 3}},
      {"killed", {"/bin/sh", "-c", "kill -9 $$"}, {ChildEnd::Kind::Killed, 9}},
  };
  for (const auto& c : cases) {
    LinuxBootSystem system("/dev/null");
    const ChildEnd end = system.runProgram(c.argv);
    EXPECT_EQ(end.kind, c.expected.kind) << c.what;
    EXPECT_EQ(end.number, c.expected.number)
        << c.what << ": " << std::strerror(end.number) << " (" << end.number << ")";
  }
}

// PID 1 may start with no standard input, output or error: the pipe that says why the program
// could not start then takes their numbers, which the program's terminal takes over in the child.
TEST(LinuxBootSystem, SaysWhyTheProgramCouldNotStartWhenStartedWithoutStandardFiles) {
  const TempDir dir;
  const std::string script = dir.file("script", "#!/bin/sh\nexit 0\n", 0644);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int fd = 0; fd <= 2; ++fd) ::close(fd);
    LinuxBootSystem system("/dev/null");
    const ChildEnd end = system.runProgram({script});
    ::_exit(end.kind == ChildEnd::Kind::CannotStart && end.number == EACCES ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the reason was lost";
}

// A pipe to stand for the terminal; the test writes into it, or never does.
class Pipe {
 public:
  Pipe() {
    if (::pipe(fds_) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() {
    closeWriter();
    ::close(fds_[0]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int reader() const { return fds_[0]; }
  void write(char byte) { ASSERT_EQ(::write(fds_[1], &byte, 1), 1); }
  void closeWriter() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2];
};

TEST(ReadByte, ABoundedWaitEndsWhenNoByteComes) {
  Pipe never;
  constexpr std::chrono::milliseconds kWithin{50};
  const auto start = std::chrono::steady_clock::now();
  const ByteRead read = readByte(never.reader(), kWithin);
  EXPECT_EQ(read.outcome, ByteRead::Outcome::TimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, kWithin) << "ended before its time";
}

TEST(ReadByte, GivesTheByteOrSaysTheFileEndedWithOrWithoutABound) {
  using Outcome = ByteRead::Outcome;
  const std::optional<std::chrono::milliseconds> bounds[] = {std::nullopt, std::chrono::minutes{5}};
  for (const auto& within : bounds) {
    Pipe with_key;
    with_key.write('k');
    const ByteRead key = readByte(with_key.reader(), within);
    EXPECT_EQ(key.outcome, Outcome::Byte);
    EXPECT_EQ(key.byte, 'k');

    Pipe hung_up;
    hung_up.closeWriter();
    EXPECT_EQ(readByte(hung_up.reader(), within).outcome, Outcome::Failed);
  }
}

}  // namespace
}  // namespace chroma80
