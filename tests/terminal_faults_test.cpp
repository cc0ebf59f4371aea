// The terminal front-end through the real binary in a pseudo-terminal, under the faults a shell
// and a hostile user can bring: signals, Ctrl+Z and fg, a terminal closed under it, a reader that
// stops reading, a paste, and a start without a terminal. Whatever happens, the user gets the
// terminal back as it was.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/credits.h"
#include "golden_screens.h"
#include "pty_session.h"
#include "run_binary.h"

namespace chroma80 {
namespace {

using testing::PtyOptions;
using testing::PtySession;

// The 16 ANSI colours for the PC's: PC blue is 1, ANSI blue 4; the bright half adds 8 to both.
constexpr testing::ColourIndices kAnsi16{0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// TERM=xterm has 8 colours in terminfo: the program draws in the 16 ANSI colours.
PtyOptions sixteenColours() {
  PtyOptions options;
  options.environment = {{"TERM", "xterm"}};
  return options;
}

std::function<bool()> showing(const PtySession& session, ScreenId screen) {
  return [&session, screen] {
    return static_cast<bool>(
        testing::showsScreen(session, testing::expectedScreen(screen, kCreditLines), kAnsi16));
  };
}

::testing::AssertionResult sameModes(const termios& before, const termios& after) {
  if (before.c_iflag == after.c_iflag && before.c_oflag == after.c_oflag &&
      before.c_cflag == after.c_cflag && before.c_lflag == after.c_lflag &&
      std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc) == 0) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << std::hex << "iflag " << before.c_iflag << " -> " << after.c_iflag << ", lflag "
         << before.c_lflag << " -> " << after.c_lflag << ", oflag " << before.c_oflag << " -> "
         << after.c_oflag;
}

// The terminal as the user had it: the modes stty -g shows, the main screen, a cursor.
::testing::AssertionResult terminalGivenBack(const PtySession& session) {
  if (auto modes = sameModes(session.modesBefore(), session.modesNow()); !modes) return modes;
  if (session.alternateScreen()) return ::testing::AssertionFailure() << "on the alternate screen";
  if (!session.cursorVisible()) return ::testing::AssertionFailure() << "the cursor is hidden";
  return ::testing::AssertionSuccess();
}

bool isRaw(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO)) == 0;
}

void startOnCrosshatch(PtySession& session) {
  ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu))) << session.screenText();
  session.type("x");
  ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::Crosshatch))) << session.screenText();
  ASSERT_TRUE(isRaw(session.modesNow()));
}

// Esc back to the menu, and Esc again: the program ends with status 0.
void endByEscFromAScreen(PtySession& session) {
  session.type("\x1b");
  ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu))) << session.screenText();
  session.type("\x1b");
  const std::optional<int> status = session.waitForEnd();
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// Every signal whose default action ends a process.
struct EndingSignal {
  const char* name;
  int number;
};

std::vector<EndingSignal> endingSignals() {
  std::vector<EndingSignal> signals{
      {"TERM", SIGTERM},     {"INT", SIGINT},   {"HUP", SIGHUP},       {"QUIT", SIGQUIT},
      {"USR1", SIGUSR1},     {"USR2", SIGUSR2}, {"ALRM", SIGALRM},     {"PIPE", SIGPIPE},
      {"XCPU", SIGXCPU},     {"XFSZ", SIGXFSZ}, {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF},
      {"SYS", SIGSYS},       {"TRAP", SIGTRAP}, {"IO", SIGIO},         {"PWR", SIGPWR},
      {"STKFLT", SIGSTKFLT}, {"SEGV", SIGSEGV}, {"BUS", SIGBUS},       {"FPE", SIGFPE},
      {"ILL", SIGILL},       {"ABRT", SIGABRT}};
  signals.push_back({"RTMIN", SIGRTMIN});
  signals.push_back({"RTMIN_PLUS_3", SIGRTMIN + 3});
  signals.push_back({"RTMAX", SIGRTMAX});
  return signals;
}

class EndingSignals : public ::testing::TestWithParam<EndingSignal> {};

// The terminal is given back first; then the program dies by the signal itself, as the shell
// expects (it shows status 128+N).
TEST_P(EndingSignals, GiveTheTerminalBackThenEndByTheSignal) {
  PtySession session(sixteenColours());
  startOnCrosshatch(session);
  session.signal(GetParam().number);
  const std::optional<int> status = session.waitForEnd();
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam().number)
      << "status " << *status;
  EXPECT_TRUE(terminalGivenBack(session));
}

INSTANTIATE_TEST_SUITE_P(EverySignal, EndingSignals, ::testing::ValuesIn(endingSignals()),
                         [](const auto& test) { return std::string(test.param.name); });

// Each thread of the program's other than its first, with the signals it blocks (from /proc).
std::vector<std::uint64_t> blockedByOtherThreads(pid_t program) {
  std::vector<std::uint64_t> blocked;
  const std::string tasks = "/proc/" + std::to_string(program) + "/task/";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) return blocked;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.' || std::to_string(program) == entry->d_name) continue;
    std::ifstream status(tasks + entry->d_name + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("SigBlk:")) blocked.push_back(std::stoull(line.substr(7), nullptr, 16));
    }
  }
  ::closedir(dir);
  return blocked;
}

// The sound library's threads leave the ending signals to the program thread: a handler run on
// one of them would give the terminal back while the program thread goes on drawing, onto the
// user's own screen.
TEST(TerminalFaults, TheSoundThreadsLeaveTheEndingSignalsToTheProgramThread) {
  PtyOptions options = sixteenColours();
  options.arguments = {};
  const std::string recording =
      ::testing::TempDir() + "chroma80-faults-" + std::to_string(::getpid()) + ".raw";
  options.environment.push_back({"SDL_AUDIODRIVER", "disk"});
  options.environment.push_back({"SDL_DISKAUDIOFILE", recording});
  PtySession session(options);
  ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu))) << session.screenText();
  const std::vector<std::uint64_t> blocked = blockedByOtherThreads(session.pid());
  ASSERT_FALSE(blocked.empty()) << "no sound thread: the speaker did not open";
  for (const EndingSignal& ending : endingSignals()) {
    if (ending.number == SIGSEGV || ending.number == SIGBUS || ending.number == SIGFPE ||
        ending.number == SIGILL || ending.number == SIGABRT) {
      continue;  // a fault is handled on the thread that faults
    }
    for (const std::uint64_t mask : blocked) {
      EXPECT_TRUE(mask >> (ending.number - 1) & 1) << "SIG" << ending.name << " reaches a thread";
    }
  }
  session.type("\x1b");
  EXPECT_TRUE(session.waitForEnd()) << "still running";
  std::remove(recording.c_str());
}

PtyOptions asAShellsJob() {
  PtyOptions options = sixteenColours();
  options.job_control = true;
  return options;
}

TEST(TerminalFaults, CtrlZAndFgKeepTheKeysTypedAroundTheStop) {
  PtySession session(asAShellsJob());
  ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu)));
  // Ctrl+Z with a key right behind it: the key is in the input when the stop begins.
  session.type(
      "\x1a"
      "c");
  ASSERT_TRUE(session.waitForStop());
  session.pump(100);
  EXPECT_TRUE(terminalGivenBack(session)) << "while stopped";
  session.type("x");  // typed while stopped
  session.pump(100);
  session.signal(SIGCONT);  // what fg does
  EXPECT_TRUE(session.waitUntil(showing(session, ScreenId::Crosshatch)))
      << "both keys acted on, in order\n"
      << session.screenText();
  EXPECT_TRUE(isRaw(session.modesNow()));
  EXPECT_TRUE(session.alternateScreen());
  endByEscFromAScreen(session);
  EXPECT_TRUE(terminalGivenBack(session));
}

// Started through a wrapper that stays in the job's group (as sudo does, or `sh -c` without job
// control), the program is still a job the shell can resume.
TEST(TerminalFaults, CtrlZStopsAJobStartedThroughAWrapper) {
  PtyOptions options = asAShellsJob();
  options.wrapper = {"sh", "-c", "\"$0\" \"$@\"; exit $?"};
  PtySession session(options);
  ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu)));
  session.type("\x1a");
  ASSERT_TRUE(session.waitForStop());  // the wrapper stops at once, the program once it gave back
  EXPECT_TRUE(session.waitUntil([&] { return static_cast<bool>(terminalGivenBack(session)); }))
      << "while stopped: " << terminalGivenBack(session).message();
  session.signal(SIGCONT);
  session.type("x");
  EXPECT_TRUE(session.waitUntil(showing(session, ScreenId::Crosshatch))) << session.screenText();
  endByEscFromAScreen(session);
}

// SIGSTOP cannot be caught: the terminal stays as it was, and a shell may change its modes and
// screen meanwhile. On SIGCONT the program takes the modes again and draws the screen anew.
TEST(TerminalFaults, AStopFromOutsideIsFollowedByModesTakenAgainAndARedraw) {
  PtySession session(sixteenColours());
  startOnCrosshatch(session);
  session.signal(SIGSTOP);
  ASSERT_TRUE(session.waitForStop());
  session.setModes(session.modesBefore());
  session.wipeScreen();
  session.signal(SIGCONT);
  EXPECT_TRUE(session.waitUntil(showing(session, ScreenId::Crosshatch))) << session.screenText();
  EXPECT_TRUE(isRaw(session.modesNow()));
}

struct HangUp {
  const char* name;
  bool ignore_hangup;  // as under nohup: the program learns of it from the terminal itself
};

class HangUps : public ::testing::TestWithParam<HangUp> {};

TEST_P(HangUps, ATerminalClosedUnderTheProgramEndsIt) {
  const std::string dir = testing::makeTempDir();
  PtyOptions options = sixteenColours();
  options.ignore_hangup = GetParam().ignore_hangup;
  options.stderr_path = dir + "/err";
  PtySession session(options);
  startOnCrosshatch(session);
  session.closeTerminal();
  const std::optional<int> status = session.waitForEnd();
  ASSERT_TRUE(status) << "still running after the terminal went away";
  const std::string err = testing::readFile(dir + "/err");
  if (GetParam().ignore_hangup) {
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << *status;
    EXPECT_EQ(err, "chroma80: the terminal went away\n");
  } else {
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP) << *status;
    EXPECT_EQ(err, "");
  }
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(BothWays, HangUps,
                         ::testing::Values(HangUp{"BySighup", false},
                                           HangUp{"ByTheTerminal", true}),
                         [](const auto& test) { return std::string(test.param.name); });

constexpr char kDown[] = "\x1b[B";

// Where Down, pressed n times from the colour bars, leads (it steps through the ten screens).
ScreenId afterDowns(int n) {
  return static_cast<ScreenId>((static_cast<int>(ScreenId::ColourBars) + n) % kScreenCount);
}

// Waits up to timeout_ms for a condition while the terminal reads nothing.
bool waitWithoutReading(const std::function<bool()>& condition, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 10) {
    if (condition()) return true;
    ::usleep(10 * 1000);
  }
  return condition();
}

// A terminal that stops reading (and answers no fence, so every frame is written): the program's
// writes come to wait in the full terminal, and the keys typed meanwhile are all acted on once
// it reads again. (What a held-up write costs the processor is measured in the benchmarks.)
TEST(TerminalFaults, OutputHeldBackByTheReaderLosesNoKey) {
  PtyOptions options = sixteenColours();
  options.answer_queries = false;
  PtySession session(options);
  ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu)));
  session.type("c");
  int downs = 0;
  const auto waiting_to_write = [&] { return session.waitingToWrite(); };
  for (bool waiting = false; !waiting && downs < 200;
       waiting = waitWithoutReading(waiting_to_write, 500)) {
    session.type(kDown);
    ++downs;
  }
  ASSERT_TRUE(session.waitingToWrite())
      << "the output never filled the terminal after " << downs << " screens";
  // Typed while the program waits to write.
  for (int i = 0; i < 5; ++i, ++downs) session.type(kDown);
  EXPECT_TRUE(session.waitUntil(showing(session, afterDowns(downs)), 30000))
      << "every key acted on once the terminal reads again\n"
      << session.screenText();
}

TEST(TerminalFaults, APasteOfAThousandKeysIsCutToTheKeyboardBuffer) {
  PtySession session(sixteenColours());
  ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu)));
  // Stopped while the paste arrives, so that all of it waits when the program reads.
  session.signal(SIGSTOP);
  ASSERT_TRUE(session.waitForStop());
  std::string paste = "c";
  for (int i = 1; i < 1000; ++i) paste += kDown;
  session.type(paste);
  // All of it in the program's input before it runs again: read while the kernel still brings
  // the rest, the later keys find room as the first are acted on (as a PC's keyboard would).
  ASSERT_TRUE(session.waitUntil([&] { return session.inputWaiting() >= paste.size(); }))
      << session.inputWaiting() << " of " << paste.size() << " bytes reached the program";
  session.signal(SIGCONT);
  // The buffer holds 15 keys: "c" and 14 Downs are acted on, in order; the rest were dropped.
  EXPECT_TRUE(session.waitUntil(showing(session, afterDowns(14)), 20000)) << session.screenText();
  session.pump(1500);
  EXPECT_TRUE(showing(session, afterDowns(14))()) << "more keys than the buffer holds";
  // Worked through: the next key is answered at once, with no backlog before it.
  session.type("\x1b");
  EXPECT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu), 3000))
      << session.screenText();
}

struct StillScreen {
  const char* name;
  const char* keys;  // from the menu
};

class StillScreens : public ::testing::TestWithParam<StillScreen> {};

// A screen that neither blinks nor reads the clock waits for a key with no timeout: the program
// sits in poll(2) with a timeout of -1 (how often it wakes is measured in the benchmarks).
TEST_P(StillScreens, WaitForAKeyWithNoTimeout) {
  PtySession session(sixteenColours());
  ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu)));
  session.type(GetParam().keys);
  EXPECT_TRUE(session.waitUntil([&] { return session.waitingForInputWithNoTimeout(); }))
      << "still waking with nothing to change";
  session.type("t");
  EXPECT_TRUE(session.waitUntil(showing(session, ScreenId::TextMode))) << "and wakes for a key";
}

INSTANTIATE_TEST_SUITE_P(Screens, StillScreens,
                         ::testing::Values(StillScreen{"MainMenu", ""},
                                           StillScreen{"Crosshatch", "x"},
                                           StillScreen{"WhiteField", "w"}),
                         [](const auto& test) { return std::string(test.param.name); });

// Where no shell could give the terminal back (the program leads its session, as under `script`,
// `xterm -e` or `ssh -t host chroma80`), Ctrl+Z must not stop it for good: it goes on.
TEST(TerminalFaults, CtrlZWhereNoShellCanResumeIsIgnored) {
  PtySession session(sixteenColours());
  ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu)));
  session.type("\x1a");
  session.type("c");
  EXPECT_TRUE(session.waitUntil(showing(session, ScreenId::ColourBars))) << session.screenText();
  EXPECT_FALSE(session.stopped());
  EXPECT_TRUE(session.alternateScreen());
  endByEscFromAScreen(session);
  EXPECT_TRUE(terminalGivenBack(session));
}

struct HugeTerminal {
  const char* name;
  PtyOptions options;
};

PtyOptions claimingHugeSize(const char* term, std::vector<std::string> arguments) {
  PtyOptions options;
  options.environment = {{"TERM", term}};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.claimed_columns = 65535;
  options.claimed_rows = 65535;
  return options;
}

class HugeTerminals : public ::testing::TestWithParam<HugeTerminal> {};

// A terminal may claim 65535x65535 (stty rows 65535 cols 65535): the program works with a capped
// size, so it neither fills the memory nor writes gigabytes of black border, and Esc still ends it.
TEST_P(HugeTerminals, AreWorkedWithAtACappedSize) {
  PtySession session(GetParam().options);
  ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu), 30000))
      << session.screenText();
  session.type("\x1b");
  const std::optional<int> status = session.waitForEnd(30000);
  ASSERT_TRUE(status) << "Esc did not end it";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  // A clear of 1000x1000 spaces at most.
  EXPECT_LT(session.output().size(), 4u << 20);
}

INSTANTIATE_TEST_SUITE_P(Claims, HugeTerminals,
                         ::testing::Values(HugeTerminal{"Bce", claimingHugeSize("xterm", {})},
                                           HugeTerminal{
                                               "SpacesWithoutBce",
                                               claimingHugeSize("vt100", {"--colours=16"})}),
                         [](const auto& test) { return std::string(test.param.name); });

// The program's peak memory on the huge terminal stays that of a normal one.
TEST(TerminalFaults, AHugeTerminalTakesNoMoreMemory) {
  long peak_kb[2] = {};
  for (bool huge : {false, true}) {
    PtyOptions options = huge ? claimingHugeSize("vt100", {"--colours=16"}) : sixteenColours();
    if (!huge) options.arguments.push_back("--colours=16");
    PtySession session(options);
    ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu), 30000));
    peak_kb[huge ? 1 : 0] = session.peakMemoryKb();
  }
  EXPECT_LT(peak_kb[1], peak_kb[0] + 32 * 1024) << "normal " << peak_kb[0] << " kB";
}

// Started with 64 KB of stack (ulimit -s 64), it runs: no large buffer is on the stack.
TEST(TerminalFaults, RunsInASmallStack) {
  PtyOptions options = sixteenColours();
  options.wrapper = {
      "sh", "-c", "ulimit -s " + std::to_string(testing::kSmallStackKb) + " && exec \"$0\" \"$@\""};
  PtySession session(options);
  ASSERT_TRUE(session.waitUntil(showing(session, ScreenId::MainMenu))) << session.screenText();
  for (const char* key : {"t", "\x1b", "z", "\x1b", "\x1b"}) session.type(key);
  const std::optional<int> status = session.waitForEnd();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// Only why it cannot start: no sound device is tried first (an unknown audio driver would be
// reported as "ran without sound").
TEST(TerminalFaults, WithoutATerminalItSaysOnlyThat) {
  const testing::BinaryRun no_input = testing::runShell("SDL_AUDIODRIVER=none-such \"$CHROMA80\"");
  EXPECT_EQ(no_input.exit_status, 2);
  EXPECT_EQ(no_input.err.rfind("chroma80: standard input is not a terminal", 0), 0u)
      << no_input.err;
  EXPECT_EQ(std::count(no_input.err.begin(), no_input.err.end(), '\n'), 1) << no_input.err;

  const std::string dir = testing::makeTempDir();
  PtyOptions options;
  options.arguments = {};
  options.environment = {{"TERM", "xterm"}, {"SDL_AUDIODRIVER", "none-such"}};
  options.stdout_path = dir + "/out";
  options.stderr_path = dir + "/err";
  PtySession session(options);
  const std::optional<int> status = session.waitForEnd();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << *status;
  const std::string err = testing::readFile(dir + "/err");
  EXPECT_EQ(err.rfind("chroma80: standard output is not a terminal", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(testing::readFile(dir + "/out"), "");
  EXPECT_TRUE(sameModes(session.modesBefore(), session.modesNow()));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace chroma80
