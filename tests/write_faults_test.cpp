// Writing where nothing can be written: dumps and exports onto a full disk or a device that is
// always full, the trace and the list of files into a full or closed standard output. Every
// failure stops with status 4 and one line, and leaves no partial file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/files/output_file.h"
#include "run_binary.h"

namespace chroma80 {
namespace {

namespace fs = std::filesystem;
using testing::BinaryRun;
using testing::bytesOf;
using testing::makeTempDir;
using testing::namesIn;
using testing::readFile;
using testing::runShell;

constexpr int kWriteFailed = 4;

std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

bool isOneLine(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

// A whole PNG starts with the signature and ends with the IEND chunk; a whole dump is 4000 bytes.
::testing::AssertionResult isWholePicture(const std::string& path) {
  const std::string bytes = readFile(path);
  if (path.ends_with(".bin")) {
    if (bytes.size() == 4000) return ::testing::AssertionSuccess();
  } else if (path.ends_with(".png")) {
    const std::string signature = "\x89PNG\r\n\x1a\n";
    const std::string iend("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    if (bytes.starts_with(signature) && bytes.ends_with(iend)) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << path << " is not a whole picture (" << bytes.size() << " bytes)";
}

TEST(WholeFile, ReplacesAnExistingFileKeepingItsModeAndLeavesNothingBeside) {
  // The set-user-ID, set-group-ID and sticky bits are kept too.
  for (const mode_t mode : {0640, 0604, 04750, 02750, 01644}) {
    SCOPED_TRACE(mode);
    const std::string dir = makeTempDir();
    const std::string path = dir + "/screen.bin";
    std::ofstream(path) << "an older and longer picture";
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    writeWholeFile(path, bytesOf("new"));
    EXPECT_EQ(readFile(path), "new");
    struct stat status {};
    ::stat(path.c_str(), &status);
    EXPECT_EQ(status.st_mode & 07777, mode);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"screen.bin"});
  }
}

// A name that is a symbolic link is replaced by the file; whatever the link points to, there or
// not, is never opened: a shared directory cannot steer a picture into someone's file.
TEST(WholeFile, ASymbolicLinkAtTheNameIsReplacedAndItsTargetLeftAlone) {
  struct Case {
    const char* name;
    const char* link_to;  // from the directory out/
  };
  const Case cases[] = {
      {"to a file", "../victim/precious"},
      {"to a file that does not exist", "../victim/missing"},
      {"to a directory", "../victim"},
      {"to a device", "/dev/full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = makeTempDir();
    fs::create_directories(dir + "/out");
    fs::create_directories(dir + "/victim");
    std::ofstream(dir + "/victim/precious") << "precious";
    fs::create_symlink(c.link_to, dir + "/out/picture.png");
    writeWholeFile(dir + "/out/picture.png", bytesOf("new"));
    EXPECT_FALSE(fs::is_symlink(dir + "/out/picture.png"));
    EXPECT_EQ(readFile(dir + "/out/picture.png"), "new");
    EXPECT_EQ(readFile(dir + "/victim/precious"), "precious");
    EXPECT_EQ(namesIn(dir + "/victim"), std::vector<std::string>{"precious"});
    EXPECT_EQ(namesIn(dir + "/out"), std::vector<std::string>{"picture.png"});
  }
}

TEST(WholeFile, FailuresNameTheFileAndTheReasonAndLeaveNothingBehind) {
  const std::string dir = makeTempDir();
  fs::create_directory(dir + "/a directory");
  fs::create_directory(dir + "/locked");
  std::ofstream(dir + "/read-only.bin") << "kept";
  ::chmod((dir + "/read-only.bin").c_str(), 0444);
  struct Case {
    std::string path;
    std::string message;
    bool as_root_too = true;  // root may write where the mode says no
  };
  const Case cases[] = {
      {"/dev/full", "cannot write /dev/full: it is a device, not a file"},
      {"/dev/null", "cannot write /dev/null: it is a device, not a file"},
      {dir + "/missing/x.png", "cannot write " + dir + "/missing/x.png: No such file or directory"},
      {dir + "/a directory", "cannot write " + dir + "/a directory: it is a directory, not a file"},
      {dir + "/read-only.bin", "cannot write " + dir + "/read-only.bin: Permission denied", false},
  };
  for (const auto& c : cases) {
    if (!c.as_root_too && ::geteuid() == 0) continue;
    try {
      writeWholeFile(c.path, bytesOf("bytes"));
      ADD_FAILURE() << c.path << " was written";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"a directory", "locked", "read-only.bin"}));
  EXPECT_TRUE(fs::is_empty(dir + "/a directory"));
  EXPECT_EQ(readFile(dir + "/read-only.bin"), "kept");
}

// Whether this machine lets the tests mount a tmpfs of their own (as root, or as a user in a
// user namespace); the reason if not.
std::optional<std::string> whyNoTinyTmpfs() {
  const BinaryRun probe =
      runShell("mkdir m && unshare -rm mount -t tmpfs -o size=4k tmpfs m && echo mounted");
  if (probe.out == "mounted\n") return std::nullopt;
  return "cannot mount a tmpfs here (unshare -rm mount: " + probe.err + ")";
}

// Runs command with a tmpfs of size_kb mounted on ./tiny in a mount namespace of its own, and
// copies what it holds in the end to keep_dir before the tmpfs goes. command may not hold single
// quotes.
BinaryRun runOnTinyTmpfs(int size_kb, const std::string& command, const std::string& keep_dir,
                         const std::string& input = "") {
  return runShell("mkdir tiny && unshare -rm sh -c 'mount -t tmpfs -o size=" +
                      std::to_string(size_kb) + "k tmpfs tiny || exit 99; " + command +
                      "; status=$?; cp -a tiny/. " + keep_dir + "; exit $status'",
                  input);
}

class OnATinyTmpfs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto reason = whyNoTinyTmpfs()) GTEST_SKIP() << "NOT TESTED: " << *reason;
  }
  const std::string kept_ = makeTempDir();
};

TEST_F(OnATinyTmpfs, AnExportThatRunsOutOfSpaceKeepsOnlyWholeFilesAndListsThem) {
  for (const int size_kb : {4, 64}) {
    SCOPED_TRACE(std::to_string(size_kb) + " KB");
    fs::remove_all(kept_);
    fs::create_directory(kept_);
    const BinaryRun run = runOnTinyTmpfs(size_kb, "\"$CHROMA80\" --export tiny", kept_);
    EXPECT_EQ(run.exit_status, kWriteFailed);
    EXPECT_TRUE(isOneLine(run.err)) << run.err;
    EXPECT_TRUE(run.err.starts_with("chroma80: cannot write tiny/") &&
                run.err.ends_with(": No space left on device\n"))
        << run.err;
    std::vector<std::string> listed;
    for (const std::string& name : namesIn(kept_)) {
      EXPECT_TRUE(isWholePicture(kept_ + "/" + name));
      listed.push_back("tiny/" + name);
    }
    EXPECT_EQ(sortedLines(run.out), listed) << "the list holds the files written, and only those";
  }
}

TEST_F(OnATinyTmpfs, ADumpThatDoesNotFitStopsTheRunAndLeavesNoFile) {
  for (const char* name : {"dots.png", "dots.bin"}) {
    SCOPED_TRACE(name);
    fs::remove_all(kept_);
    fs::create_directory(kept_);
    // The first dump fills most of the 4 KB, so the second cannot fit.
    const BinaryRun run = runOnTinyTmpfs(
        4, "\"$CHROMA80\" --script -", kept_,
        std::string("key d\ndump tiny/filler.bin\ndump tiny/") + name + "\nkey Esc\nkey Esc\n");
    EXPECT_EQ(run.exit_status, kWriteFailed);
    EXPECT_EQ(run.err,
              std::string("chroma80: cannot write tiny/") + name + ": No space left on device\n");
    EXPECT_EQ(namesIn(kept_), std::vector<std::string>{"filler.bin"});
    EXPECT_EQ(run.out.find("exit\n"), std::string::npos) << "the run went on";
  }
}

TEST(WriteFaults, TheTraceOrTheListOfFilesWithNowhereToGo) {
  struct Case {
    const char* command;
    const char* message;
  };
  const Case cases[] = {
      {"\"$CHROMA80\" --script - >/dev/full", "cannot write the trace: No space left on device"},
      {"\"$CHROMA80\" --script - >&-", "cannot write the trace: standard output is closed"},
      {"\"$CHROMA80\" --export pictures >/dev/full",
       "cannot write the list of files: No space left on device"},
      {"\"$CHROMA80\" --export pictures >&-",
       "cannot write the list of files: standard output is closed"},
  };
  for (const auto& c : cases) {
    const BinaryRun run = runShell(c.command, "key c\nkey Esc\nkey Esc\n");
    EXPECT_EQ(run.exit_status, kWriteFailed) << c.command;
    EXPECT_EQ(run.err, std::string("chroma80: ") + c.message + "\n") << c.command;
  }
}

TEST(WriteFaults, ARunWhoseTraceIsLostStopsWithoutGoingOn) {
  std::string script;
  for (int i = 0; i < 20000; ++i) script += "key Enter\n";  // each buzzes, a few lines of trace
  script += "dump after.bin\n";
  const BinaryRun run =
      runShell("\"$CHROMA80\" --script - >/dev/full; test -e after.bin && echo dumped", script);
  EXPECT_EQ(run.err, "chroma80: cannot write the trace: No space left on device\n");
  EXPECT_EQ(run.out, "") << "the run went on to its last dump";
}

}  // namespace
}  // namespace chroma80
