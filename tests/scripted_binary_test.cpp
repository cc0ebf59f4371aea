// The real binary driven by scripts: pictures dumped byte for byte, traces, exit statuses.
#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "app/credits.h"
#include "app/run_modes.h"
#include "console/console.h"
#include "fake_platform.h"
#include "golden_screens.h"
#include "menu/screens.h"
#include "run_binary.h"

namespace chroma80 {
namespace {

using testing::expectedScreen;
using testing::readFile;
using testing::runChroma80;
using testing::sameScreen;

// Bytes of any other length than a full screen give a zeroed buffer, so a missing or short dump is
// compared as zeros and the copy cannot run past the end.
ScreenBuffer asBuffer(const std::string& bytes) {
  ScreenBuffer buffer{};
  if (bytes.size() == buffer.size()) std::copy(bytes.begin(), bytes.end(), buffer.begin());
  return buffer;
}

// Dumps a screen reached from the menu, and again reached from another pattern screen.
class DumpedScreens : public ::testing::TestWithParam<ScreenId> {};

TEST_P(DumpedScreens, HoldTheirPictureFromTheMenuAndFromAnotherPattern) {
  const ScreenId screen = GetParam();
  const std::string key = screen == ScreenId::MainMenu
                              ? "Esc"
                              : std::string(1, static_cast<char>(*screenOf(screen).key));
  // The detour has to lead away from the screen under test, so Dots takes x where the others take
  // d.
  const std::string other = screen == ScreenId::Dots ? "x" : "d";
  const std::string dir = testing::makeTempDir();
  // The program starts on the menu, so MainMenu is first left with c and entered again with Esc;
  // its first dump thus also shows a redrawn screen.
  std::string script = "key " + (screen == ScreenId::MainMenu ? std::string("c") : key) + "\n";
  script += screen == ScreenId::MainMenu ? "key Esc\n" : "";
  script += "dump " + dir + "/first.bin\nkey " + other + "\nkey " + key + "\ndump " + dir +
            "/second.bin\n";
  const auto run = runChroma80("--script -", script);
  // Status 3 means the script ran out while the program was still running; Esc on the menu would
  // have ended it with 0.
  EXPECT_EQ(run.exit_status, 3) << run.err;
  ScreenBuffer expected = expectedScreen(screen, kCreditLines);
  // RandomFill has already stored one byte when it is dumped. No ticks command moves the clock, so
  // both dumps hold that same single store.
  if (screen == ScreenId::RandomFill) expected[125] = 0;  // the store of tick 0
  EXPECT_TRUE(sameScreen(expected, asBuffer(readFile(dir + "/first.bin")))) << "first entry";
  EXPECT_TRUE(sameScreen(expected, asBuffer(readFile(dir + "/second.bin"))))
      << "entered from " << other;
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, DumpedScreens, ::testing::ValuesIn(testing::kAllScreens),
                         testing::ScreenParamName{});

TEST(ScriptedRun, ColourBarsFromStandardInputAndOutWithEsc) {
  const std::string dir = testing::makeTempDir();
  const auto run =
      runChroma80("--script -", "key c\ndump " + dir + "/bars.bin\nkey Esc\nkey Esc\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  // The trace gives the key's bytes in hex and then its code in decimal with letters folded to
  // upper case: c is 63 in hex, and its code 67 is C. The signal comes before the screen it leads
  // to. The first Esc returns to the menu and the second, pressed there, ends the program; the
  // dump leaves no line.
  EXPECT_EQ(run.out,
            "signal StartupJingle\n"
            "tone 1500 0.5\ntone 1500 0.5\ntone 1500 0.5\n"
            "tone 2300 0.5\ntone 2300 0.5\ntone 2300 0.5\n"
            "enter MainMenu\n"
            "key 63 code 67\n"
            "signal AcknowledgeChirp\ntone 2200 0.5\ntone 2200 0.5\ntone 2200 0.5\n"
            "enter ColourBars\n"
            "key 1B code 27\n"
            "signal ReturnTone\ntone 1500 1\ntone 1500 1\ntone 1500 1\n"
            "enter MainMenu\n"
            "key 1B code 27\n"
            "signal ReturnTone\ntone 1500 1\ntone 1500 1\ntone 1500 1\n"
            "exit\n");
  EXPECT_TRUE(sameScreen(expectedScreen(ScreenId::ColourBars, kCreditLines),
                         asBuffer(readFile(dir + "/bars.bin"))));
}

TEST(ScriptedRun, RefusedKeysExtendedKeysAndTheEndOfTheScript) {
  const auto run = runChroma80("--script -", "key Enter\nkey F8\nkey Alt+F1\nkey Ctrl+Right\n");
  EXPECT_EQ(run.exit_status, 3);
  // Drops the startup jingle: 15 is the length of the "enter MainMenu" line with its newline.
  const std::string after_startup = run.out.substr(run.out.find("enter MainMenu\n") + 15);
  // Extended keys are chosen by their scan code, folded as a letter would be: Alt+F1 is 68 in hex,
  // 104, which is h and becomes 72, H; Ctrl+Right goes from 116 to 84 alike. F8 is 66, already B,
  // and stays. Enter is refused on the menu, which answers with the buzz and "stay" and is not
  // entered anew.
  EXPECT_EQ(after_startup,
            "key 0D code 13\nsignal ErrorBuzz\ntone 80 3\ntone 80 3\ntone 80 3\nstay\n"
            "key 00 42 code 66\nsignal AcknowledgeChirp\ntone 2200 0.5\ntone 2200 0.5\n"
            "tone 2200 0.5\nenter BlueField\n"
            "key 00 68 code 72\nsignal AcknowledgeChirp\ntone 2200 0.5\ntone 2200 0.5\n"
            "tone 2200 0.5\nenter GreenField\n"
            "key 00 74 code 84\nsignal AcknowledgeChirp\ntone 2200 0.5\ntone 2200 0.5\n"
            "tone 2200 0.5\nenter TextMode\n"
            "end of script\n");
}

TEST(ScriptedRun, RandomFillOnTheVirtualClock) {
  const std::string dir = testing::makeTempDir();
  // The 20 ticks let more stores pile up before the refused key, so the last dump can come out
  // nearly clear only if the screen was really wiped.
  const auto run = runChroma80("--script -", "key z\ndump " + dir + "/t0.bin\nticks 1\ndump " +
                                                 dir + "/t1.bin\nticks 20\nclock 7\nkey 5\ndump " +
                                                 dir + "/again.bin\n");
  EXPECT_EQ(run.exit_status, 3) << run.err;
  ScreenBuffer expected = expectedScreen(ScreenId::RandomFill, kCreditLines);
  expected[125] = 0;
  EXPECT_TRUE(sameScreen(expected, asBuffer(readFile(dir + "/t0.bin"))));
  // One tick adds one store to the one already there, so the expected picture is built up and not
  // started afresh.
  expected[914] = 112;
  EXPECT_TRUE(sameScreen(expected, asBuffer(readFile(dir + "/t1.bin"))));
  // The refused key restarts the fill on a cleared screen at tick 7: one store only.
  const ScreenBuffer again = asBuffer(readFile(dir + "/again.bin"));
  int changed = 0;
  const ScreenBuffer cleared = expectedScreen(ScreenId::RandomFill, kCreditLines);
  for (int i = 0; i < kScreenBytes; ++i) changed += again[i] != cleared[i];
  // At most one and not exactly one: a store may write the value the cleared screen already holds,
  // which leaves no difference to count.
  EXPECT_LE(changed, 1);
  EXPECT_NE(run.out.find("key 35 code 53\nsignal ErrorBuzz\ntone 80 3\ntone 80 3\ntone 80 3\n"
                         "enter RandomFill\n"),
            std::string::npos);
}

TEST(ScriptedRun, ABadScriptStopsBeforeAnythingRuns) {
  const auto run = runChroma80("--script -", "key c\nkey Esc\nwait 5\n");
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "chroma80: script line 3: unknown command 'wait'\n");
}

TEST(ScriptedRun, FailuresToReadOrWriteFilesAreOneLineErrors) {
  auto run = runChroma80("--script /nonexistent/script.txt");
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.err,
            "chroma80: cannot read script /nonexistent/script.txt: No such file or directory\n");
  run = runChroma80("--script -", "dump /nonexistent/dir/x.bin\n");
  // A dump that cannot be written ends with 4, apart from the 2 of a script that cannot be read.
  EXPECT_EQ(run.exit_status, 4);
  EXPECT_EQ(run.err, "chroma80: cannot write /nonexistent/dir/x.bin: No such file or directory\n");
}

TEST(CommandLine, UnknownOptionsAndHelp) {
  auto run = runChroma80("--frobnicate");
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.err, "chroma80: unknown option '--frobnicate' (see chroma80 --help)\n");
  run = runChroma80("--help");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.out.find("Usage: chroma80"), std::string::npos);
}

// Whatever an argument holds, the message about it is one line that cannot act on the terminal.
TEST(CommandLine, ArgumentsAreQuotedEscapedInOneLine) {
  struct Case {
    const char* arguments;
    const char* message;
  };
  // The arguments go through a shell, where printf inside double quotes hands over the raw control
  // byte as part of one argument. The newline stands between a and b because command substitution
  // strips newlines at the end.
  const Case cases[] = {
      {"\"$(printf 'a\nb')\"", "unexpected argument 'a\\x0Ab'"},
      {"--scale \"$(printf '\033[2J')\"",
       "--scale wants a whole number from 1 to 8, not '\\x1B[2J'"},
      {"--window --aspect \"$(printf '4:3\r')\"", "--aspect takes 4:3, not '4:3\\x0D'"},
  };
  for (const auto& c : cases) {
    const auto run = runChroma80(c.arguments);
    EXPECT_EQ(run.exit_status, 2) << c.arguments;
    EXPECT_EQ(run.err, std::string("chroma80: ") + c.message + " (see chroma80 --help)\n");
  }
}

// Every failure ends where main ends the program: one line on stderr and the failure's status.
TEST(Failures, EndTheProgramWithTheirStatusAndOneLine) {
  testing::FakePlatform fake;
  Console console{fake.platform()};
  struct Case {
    const char* name;
    std::function<int()> run;
    int status;
    const char* line;
  };
  // The comma expressions give the lambdas an int to return after a call made only for its throw.
  // Row 26 is one past the 25 rows, and offset 4000 one past the last byte of 80 x 25 cells of two
  // bytes each. The last case throws nothing: its own status comes back and stderr stays empty.
  const Case cases[] = {
      {"a Console argument out of range", [&] { return console.moveCursor(26, 1), 0; }, 5,
       "chroma80: moveCursor: row 26 is out of range (error 5)\n"},
      {"an offset that does not fit", [&] { return console.storeScreenByte(4000, 7), 0; }, 6,
       "chroma80: storeScreenByte: offset 4000 is out of range (error 6)\n"},
      {"a bad command line",
       [] {
         return parseOptions({"--export", "d", "--scale=9"}), 0;
       },
       2, "chroma80: --scale wants a whole number from 1 to 8, not '9' (see chroma80 --help)\n"},
      {"a terminal that went away",
       []() -> int { throw Failure(ExitStatus::FrontEndGone, "the terminal went away"); }, 2,
       "chroma80: the terminal went away\n"},
      {"memory that ran out", []() -> int { throw std::bad_alloc(); }, 4,
       "chroma80: out of memory\n"},
      {"a run that ends", [] { return 3; }, 3, ""},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    // The status is returned and the process goes on, which lets one loop try each failure in
    // turn.
    EXPECT_EQ(runReportingFailures(c.run), c.status) << c.name;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line) << c.name;
  }
}

}  // namespace
}  // namespace chroma80
