// The real binary in directories and limits someone else set up: links and named pipes where the
// pictures go, a named pipe for a script or a font, a file-size limit, little memory, little
// stack, and a script that never ends. Each stops with one line and its status, or runs; none
// hangs, writes where it was not asked to, or leaves a file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run_binary.h"

namespace chroma80 {
namespace {

namespace fs = std::filesystem;
using testing::BinaryRun;
using testing::runShell;

constexpr int kCannotStart = 2;
constexpr int kWriteFailed = 4;
// A bound on a run that would otherwise hang (the old behaviour of several cases): no timing is
// asserted, a run that reaches it has failed whatever the machine's load.
const std::string kBounded = "timeout 60 ";

// Sanitizers reserve terabytes of address space and much more stack: limits on either cannot be
// tried on such a build.
bool sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#endif
#endif
  return false;
}

// The names a shell command's `ls -A` printed, one a line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A name in the export directory, or a dump's name, that is a link: the link becomes the file,
// what it pointed to is untouched, and a dangling link creates nothing where it pointed.
TEST(HostileFiles, LinksAtTheNamesArReplacedAndWhatTheyPointAtIsNeverWritten) {
  struct Case {
    const char* name;
    std::string command;
  };
  const std::string setup =
      "mkdir -p pics victim && echo precious > victim/precious && "
      "ln -s ../victim/precious pics/00-main-menu.png && "
      "ln -s ../victim/missing pics/00-main-menu.bin && ";
  const Case cases[] = {
      {"export", setup + "\"$CHROMA80\" --export pics > list"},
      {"dump", setup + "\"$CHROMA80\" --script - > trace"},
  };
  const std::string check =
      " && cat victim/precious && ls victim && test ! -L pics/00-main-menu.png && "
      "test ! -L pics/00-main-menu.bin && head -c 4 pics/00-main-menu.png | od -An -c && "
      "wc -c < pics/00-main-menu.bin";
  for (const auto& c : cases) {
    const BinaryRun run =
        runShell(kBounded + "sh -c '" + c.command + "'" + check,
                 "dump pics/00-main-menu.png\ndump pics/00-main-menu.bin\nkey Esc\n");
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(run.out, "precious\nprecious\n 211   P   N   G\n4000\n") << c.name;
  }
}

TEST(HostileFiles, AnExportDirectoryThatIsADanglingLinkIsSaidToBeOne) {
  const BinaryRun run = runShell("ln -s gone/pictures pics && \"$CHROMA80\" --export pics");
  EXPECT_EQ(run.exit_status, kWriteFailed);
  EXPECT_EQ(run.err,
            "chroma80: cannot make pics: it is a symbolic link to gone/pictures, which does not "
            "exist\n");
}

// What is not a file at an export's or a dump's name is refused unopened: a named pipe is never
// written (a reader the test holds open would see the bytes) and never waited on.
TEST(HostileFiles, NamesThatAreNotFilesAreRefusedUnopened) {
  struct Case {
    const char* name;
    std::string make;  // makes pics/00-main-menu.png
    std::string run;
    std::string message;
  };
  const std::string export_run = "\"$CHROMA80\" --export pics";
  const std::string dump_run = "echo dump pics/00-main-menu.png | \"$CHROMA80\" --script -";
  const std::string as_fifo = "mkfifo pics/00-main-menu.png && exec 3<>pics/00-main-menu.png";
  const std::string as_socket =
      "python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind(\"pics/00-main-menu.png\")'";
  const std::string as_dir = "mkdir pics/00-main-menu.png";
  const std::string prefix = "chroma80: cannot write pics/00-main-menu.png: it is ";
  const Case cases[] = {
      {"export onto a named pipe", as_fifo, export_run, prefix + "a named pipe (FIFO), not a file"},
      {"dump onto a named pipe", as_fifo, dump_run, prefix + "a named pipe (FIFO), not a file"},
      {"export onto a socket", as_socket, export_run, prefix + "a socket, not a file"},
      {"export onto a directory", as_dir, export_run, prefix + "a directory, not a file"},
  };
  for (const auto& c : cases) {
    // A pipe's bytes, had any been written, are read back once the test's writer is closed.
    const BinaryRun run =
        runShell("mkdir pics && " + c.make + " && " + kBounded + c.run +
                 " >/dev/null; echo status $?; if [ -p pics/00-main-menu.png ]; then "
                 "exec 4<pics/00-main-menu.png 3>&-; cat <&4; fi");
    EXPECT_EQ(run.out, "status 4\n") << c.name << ": nothing may go into the pipe";
    EXPECT_EQ(run.err, c.message + "\n") << c.name;
  }
}

TEST(HostileFiles, AScriptOrAFontOnANamedPipeWithNoWriterIsRefusedAtOnce) {
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {"--script pipe",
       "cannot read script pipe: it is a named pipe and no program is writing "
       "to it"},
      {"--font pipe --export pics",
       "cannot use font pipe: it is a named pipe and no program is writing to it"},
  };
  for (const auto& c : cases) {
    const BinaryRun run = runShell("mkfifo pipe && " + kBounded + "\"$CHROMA80\" " + c.arguments);
    EXPECT_EQ(run.exit_status, kCannotStart) << c.arguments;
    EXPECT_EQ(run.err, "chroma80: " + c.message + "\n") << c.arguments;
  }
  // With a writer, a named pipe is a script like any other.
  const BinaryRun fed =
      runShell("mkfifo pipe && exec 3<>pipe && printf 'key c\\nkey Esc\\nkey Esc\\n' >&3 && " +
               kBounded + "\"$CHROMA80\" --script pipe");
  EXPECT_EQ(fed.exit_status, 0) << fed.err;
  EXPECT_NE(fed.out.find("enter ColourBars\n"), std::string::npos) << fed.out;
  // Standard input is taken as it comes, empty or not.
  const BinaryRun empty = runShell("true | \"$CHROMA80\" --script /dev/stdin");
  EXPECT_EQ(empty.exit_status, 3) << empty.err;
  EXPECT_TRUE(empty.out.ends_with("end of script\n")) << empty.out;
}

// Under a file-size limit (ulimit -f counts 512-byte blocks in sh) a write fails (EFBIG) instead of
// a signal killing the program: the file being written is removed, the ones before it are whole and
// listed.
TEST(HostileFiles, AFileSizeLimitIsAWriteFailureThatLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    std::string command;
    std::string message;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"export",
       "\"$CHROMA80\" --export pics --scale 8",
       "chroma80: cannot write pics/00-main-menu.png: File too large",
       {}},
      {"dump",
       "\"$CHROMA80\" --script - --scale 8",
       "chroma80: cannot write pics/menu.png: File too large",
       {"menu.bin"}},
  };
  for (const auto& c : cases) {
    const BinaryRun run = runShell("mkdir pics && (ulimit -f 10 && " + kBounded + c.command +
                                       " >/dev/null); echo status $?; ls -A pics",
                                   "dump pics/menu.bin\ndump pics/menu.png\nkey Esc\n");
    std::vector<std::string> expected{"status 4"};
    expected.insert(expected.end(), c.kept.begin(), c.kept.end());
    EXPECT_EQ(linesOf(run.out), expected) << c.name;
    EXPECT_EQ(run.err, c.message + "\n") << c.name;
  }
}

// Less and less memory, down to where the program itself no longer loads: every run that starts
// ends whole (status 0, or 3 where the script runs out) or with one line and status 4, naming the
// file it could not write where that is what ran out; never with an abort.
TEST(HostileFiles, MemoryThatRunsOutIsOneLineNeverAnAbort) {
  if (sanitized()) {
    GTEST_SKIP() << "NOT TESTED: an address-space limit cannot apply to a sanitized build";
  }
  struct Case {
    const char* name;
    std::string command;
    int whole_status;
    std::string file;
  };
  const Case cases[] = {
      {"export", "\"$CHROMA80\" --export pics --scale 8", 0, "pics/00-main-menu.png"},
      {"dump", "\"$CHROMA80\" --script - --scale 8", 3, "pics/menu.png"},
  };
  for (const auto& c : cases) {
    int failures_seen = 0;
    for (int limit_kb = 60000; limit_kb >= 3000; limit_kb -= limit_kb > 16000 ? 11000 : 1500) {
      const std::string limit = "ulimit -v " + std::to_string(limit_kb) + " && ";
      if (runShell(limit + "\"$CHROMA80\" --version").exit_status != 0) break;  // cannot load
      const BinaryRun run =
          runShell("mkdir pics && (" + limit + c.command + " >/dev/null)", "dump pics/menu.png\n");
      SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(limit_kb) + " KB");
      if (run.exit_status == c.whole_status) {
        EXPECT_EQ(run.err, "");
        continue;
      }
      ++failures_seen;
      EXPECT_EQ(run.exit_status, kWriteFailed) << run.err;
      const std::string cannot_write = "chroma80: cannot write " + c.file + ": ";
      EXPECT_TRUE(run.err == "chroma80: out of memory\n" ||
                  (run.err.starts_with(cannot_write) && run.err.ends_with(" memory\n") &&
                   run.err.find('\n') == run.err.size() - 1))
          << run.err;
    }
    EXPECT_GT(failures_seen, 0) << c.name << ": memory never ran out";
  }
}

TEST(HostileFiles, AScriptRunsInA64KilobyteStack) {
  if (sanitized()) GTEST_SKIP() << "NOT TESTED: a sanitized build needs a far larger stack";
  const BinaryRun run =
      runShell("ulimit -s 64 && \"$CHROMA80\" --script - --scale 2 && wc -c < menu.bin",
               "key c\nkey Esc\ndump menu.png\ndump menu.bin\nkey Esc\n");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(run.out.ends_with("exit\n4000\n")) << run.out;
}

// A script from a pipe runs as it comes: nothing is spooled first, so an endless one runs too, and
// its first bad line stops it after the lines before have run.
TEST(HostileFiles, APipedScriptRunsAsItComes) {
  // The input goes on only once the run has dumped: a run that waited for the end would hang.
  const BinaryRun streamed =
      runShell(kBounded +
               "sh -c '{ printf \"key c\\ndump seen.bin\\nticks 1\\n\"; "
               "while [ ! -e seen.bin ]; do sleep 0.05; done; printf \"key Esc\\nkey Esc\\n\"; "
               "yes ticks 0; } | \"$CHROMA80\" --script -'");
  EXPECT_EQ(streamed.exit_status, 0) << streamed.err;
  EXPECT_TRUE(streamed.out.ends_with("exit\n")) << streamed.out;
  EXPECT_NE(streamed.out.find("enter ColourBars\n"), std::string::npos) << streamed.out;

  const BinaryRun bad =
      runShell("printf 'key c\\nkey Down\\nbogus 1\\nkey Esc\\n' | \"$CHROMA80\" --script -");
  EXPECT_EQ(bad.exit_status, kCannotStart);
  EXPECT_EQ(bad.err, "chroma80: script line 3: unknown command 'bogus'\n");
  EXPECT_NE(bad.out.find("enter Crosshatch\n"), std::string::npos) << bad.out;
  EXPECT_EQ(bad.out.find("enter MainMenu\n", bad.out.find("enter Crosshatch")), std::string::npos)
      << "line 4 ran: " << bad.out;
}

}  // namespace
}  // namespace chroma80
