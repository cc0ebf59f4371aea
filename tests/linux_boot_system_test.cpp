// The init's Linux calls that work on any Linux machine: starting a program (and saying why it
// could not start) and waiting for a byte, for ever or for a while.
#include "platform/boot/linux_boot_system.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <lzma.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/boot/module_file.h"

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

TEST(LinuxBootSystem, KeepsTheEndOfWhatTheProgramWroteOnItsStandardError) {
  const struct {
    const char* what;
    std::string script;
    std::string last_words;
  } cases[] = {
      {"a line", "echo 'chroma80: no virtual terminal' >&2; exit 2",
       "chroma80: no virtual terminal\r\n"},
      {"without its newline, and after a kill", "printf 'half' >&2; kill -9 $$", "half"},
      {"control characters left out", "printf 'a\\033[2Jb\\r\\n' >&2", "a[2Jb\r\n"},
      // Only the end of a long story: whole lines.
      {"the end of many lines", "for i in $(seq 1 500); do echo \"line $i\" >&2; done",
       "line 500\r\n"},
      {"nothing", "echo 'on standard output'", ""},
  };
  for (const auto& c : cases) {
    LinuxBootSystem system("/dev/null");
    const ChildEnd end = system.runProgram({"/bin/sh", "-c", c.script});
    const std::string& words = end.last_words;
    ASSERT_GE(words.size(), c.last_words.size()) << c.what << ": " << words;
    EXPECT_EQ(words.substr(words.size() - c.last_words.size()), c.last_words) << c.what;
    EXPECT_LE(words.size(), 1200u) << c.what;
    if (std::string(c.what) == "the end of many lines") {
      EXPECT_EQ(words.rfind("line ", 0), 0u) << "a line cut short: " << words.substr(0, 20);
    } else {
      EXPECT_EQ(words, c.last_words) << c.what;
    }
  }
}

TEST(RestartChord, IsCtrlAndAltHeldAndDeletePressed) {
  const struct {
    const char* what;
    std::vector<std::pair<int, int>> events;  // (key, value) before the last, Delete's press
    int last_key;
    bool restart;
  } cases[] = {
      {"left Ctrl, left Alt", {{KEY_LEFTCTRL, 1}, {KEY_LEFTALT, 1}}, KEY_DELETE, true},
      {"right Ctrl, right Alt, keypad Delete",
       {{KEY_RIGHTALT, 1}, {KEY_RIGHTCTRL, 1}},
       KEY_KPDOT,
       true},
      {"Ctrl held, repeating",
       {{KEY_LEFTCTRL, 1}, {KEY_LEFTCTRL, 2}, {KEY_LEFTALT, 1}},
       KEY_DELETE,
       true},
      {"Alt released", {{KEY_LEFTCTRL, 1}, {KEY_LEFTALT, 1}, {KEY_LEFTALT, 0}}, KEY_DELETE, false},
      {"one Alt released, the other held",
       {{KEY_LEFTCTRL, 1}, {KEY_LEFTALT, 1}, {KEY_RIGHTALT, 1}, {KEY_LEFTALT, 0}},
       KEY_DELETE,
       true},
      {"Ctrl+Delete", {{KEY_LEFTCTRL, 1}}, KEY_DELETE, false},
      {"Alt+Delete", {{KEY_LEFTALT, 1}}, KEY_DELETE, false},
      {"Ctrl+Alt+Backspace", {{KEY_LEFTCTRL, 1}, {KEY_LEFTALT, 1}}, KEY_BACKSPACE, false},
  };
  for (const auto& c : cases) {
    RestartChord chord;
    for (const auto& [key, value] : c.events) {
      EXPECT_FALSE(chord.key(key, value)) << c.what;
    }
    EXPECT_EQ(chord.key(c.last_key, 1), c.restart) << c.what;
    EXPECT_FALSE(chord.key(c.last_key, 2)) << c.what << ": Delete's repeat is no second press";
    EXPECT_FALSE(chord.key(c.last_key, 0)) << c.what;
  }
}

std::string packXz(const std::string& data) {
  std::string out(lzma_stream_buffer_bound(data.size()), '\0');
  size_t used = 0;
  EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC32, nullptr,
                                    reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                                    reinterpret_cast<uint8_t*>(out.data()), &used, out.size()),
            LZMA_OK);
  out.resize(used);
  return out;
}

std::string packZstd(const std::string& data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  const size_t used = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 19);
  EXPECT_FALSE(ZSTD_isError(used));
  out.resize(used);
  return out;
}

TEST(ModuleFile, UnpacksXzAndZstdWholeAndRefusesThemCutShortOrWrong) {
  EXPECT_EQ(moduleCompression("/lib/modules/6.1/kernel/drivers/gpu/drm/tiny/bochs.ko"),
            ModuleCompression::None);
  EXPECT_EQ(moduleCompression("bochs.ko.xz"), ModuleCompression::Xz);
  EXPECT_EQ(moduleCompression("bochs.ko.zst"), ModuleCompression::Zstd);
  // An ELF module's start and a few MB that compress well and some that do not, as a driver's.
  std::string module =
      "\x7f"
      "ELF";
  for (int i = 0; i < 3 << 20; ++i) module += static_cast<char>((i * 2654435761u) >> 24);
  module += std::string(1 << 20, '\0');
  const struct {
    ModuleCompression compression;
    std::string packed;
  } cases[] = {{ModuleCompression::Xz, packXz(module)},
               {ModuleCompression::Zstd, packZstd(module)}};
  for (const auto& c : cases) {
    const auto unpacked = unpackModule(c.packed, c.compression);
    ASSERT_TRUE(unpacked);
    EXPECT_TRUE(*unpacked == module) << "unpacked to " << unpacked->size() << " bytes";
    EXPECT_FALSE(unpackModule(c.packed.substr(0, c.packed.size() / 2), c.compression))
        << "cut short";
    EXPECT_FALSE(unpackModule(c.packed.substr(0, c.packed.size() - 1), c.compression))
        << "one byte short";
    EXPECT_FALSE(unpackModule(module.substr(0, 4096), c.compression)) << "not compressed";
    EXPECT_FALSE(unpackModule("", c.compression)) << "empty";
  }
  EXPECT_EQ(unpackModule(module, ModuleCompression::None), module);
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
