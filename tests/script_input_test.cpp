// Scripts as they reach the real binary: files that cannot be read, bytes that do not belong in a
// script, lines of any length and every way of passing the script in. A bad script stops with
// status 2 and one short line: before anything runs where it is in a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "run_binary.h"

namespace chroma80 {
namespace {

using testing::BinaryRun;
using testing::runShell;

constexpr int kCannotStart = 2;

// The part of a trace after the start-up jingle.
std::string afterStartup(const std::string& trace) {
  const auto menu = trace.find("enter MainMenu\n");
  return menu == std::string::npos ? trace : trace.substr(menu);
}

TEST(ScriptInput, AScriptThatCannotBeReadStopsBeforeAnythingRuns) {
  // As root the file's mode would not keep it from being read: drop to nobody for that case, with
  // a copy of the binary where nobody may run it (the tree may lie in a home only its owner
  // enters).
  const std::string as_nobody =
      ::geteuid() == 0 ? "chmod 755 . && cp \"$CHROMA80\" chroma80 && CHROMA80=./chroma80 && "
                         "setpriv --reuid=65534 --regid=65534 --clear-groups "
                       : "";
  struct Case {
    std::string command;
    std::string message;
  };
  const Case cases[] = {
      {"mkdir scripts && \"$CHROMA80\" --script scripts",
       "cannot read script scripts: Is a directory"},
      // Opened, then every read fails.
      {"\"$CHROMA80\" --script /proc/self/mem",
       "cannot read script /proc/self/mem: Input/output error"},
      {"echo 'key c' > locked.txt && chmod 000 locked.txt && " + as_nobody +
           "\"$CHROMA80\" --script locked.txt",
       "cannot read script locked.txt: Permission denied"},
      {"\"$CHROMA80\" --script - <&-", "cannot read script on standard input: it is closed"},
      {"mkdir scripts && \"$CHROMA80\" --script - < scripts",
       "cannot read script on standard input: Is a directory"},
  };
  for (const auto& c : cases) {
    const BinaryRun run = runShell(c.command);
    EXPECT_EQ(run.exit_status, kCannotStart) << c.command;
    EXPECT_EQ(run.out, "") << c.command;
    EXPECT_EQ(run.err, "chroma80: " + c.message + "\n") << c.command;
  }
}

TEST(ScriptInput, BytesThatDoNotBelongInAScriptStopItBeforeAnythingRuns) {
  struct Case {
    std::string script;
    std::string message;
  };
  const Case cases[] = {
      {std::string("key d\ndump fake.png\0.bin\nkey Esc\n", 32),
       "script line 2: control character 0x00 in the line"},
      {"key d\nkey \x1B[A\n", "script line 2: control character 0x1B in the line"},
      {"key d\rkey Esc\r", "script line 1: a carriage return inside the line"},
      {"key d\nticks 1573041\n",
       "script line 2: bad tick count '1573041': more than a day (1573040 ticks)"},
  };
  for (const auto& c : cases) {
    const BinaryRun run = runShell("\"$CHROMA80\" --script -; echo status $?; ls", c.script);
    EXPECT_EQ(run.out, "status 2\nerr\nin\nout\n")
        << "nothing ran, nothing was written: " << c.script;
    EXPECT_EQ(run.err, "chroma80: " + c.message + "\n");
  }
}

// From a pipe, the line before it has run by the time the long line is refused.
TEST(ScriptInput, AHundredMegabyteLineIsQuotedShortInOneLine) {
  const BinaryRun run = runShell(
      "{ echo 'key c'; printf 'key '; head -c 100000000 /dev/zero | tr '\\0' x; echo; } | "
      "\"$CHROMA80\" --script -");
  EXPECT_EQ(run.exit_status, kCannotStart);
  EXPECT_TRUE(afterStartup(run.out).ends_with("enter ColourBars\n")) << run.out;
  EXPECT_EQ(run.err,
            "chroma80: script line 2: the line is longer than 8192 bytes: "
            "'key xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'...\n");
}

// The same script, however it comes: the trace is the same, from the script's first line.
TEST(ScriptInput, EveryWayOfPassingTheScriptRunsItWhole) {
  const std::string script = "key c\nkey Down\n# a comment\nticks 3\nkey x\nkey Esc\nkey Esc\n";
  const BinaryRun plain = runShell("\"$CHROMA80\" --script -", script);
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  const std::string expected = afterStartup(plain.out);
  struct Case {
    std::string command;
    std::string input;
  };
  const Case cases[] = {
      {"cat in > s.txt && \"$CHROMA80\" --script s.txt", script},
      {"cat in | \"$CHROMA80\" --script -", script},
      {"cat in | \"$CHROMA80\" --script /dev/stdin", script},
      // Standard input that a shell has already read part of: the script starts where it stands.
      {"{ read -r first; \"$CHROMA80\" --script -; }", "key Hyper\n" + script},
      {"\"$CHROMA80\" --script -", "\xEF\xBB\xBF" + script},
      {"sed 's/$/\\r/' in | \"$CHROMA80\" --script -", script},
  };
  for (const auto& c : cases) {
    const BinaryRun run = runShell(c.command, c.input);
    EXPECT_EQ(run.exit_status, 0) << c.command << ": " << run.err;
    EXPECT_EQ(afterStartup(run.out), expected) << c.command;
  }
}

}  // namespace
}  // namespace chroma80
