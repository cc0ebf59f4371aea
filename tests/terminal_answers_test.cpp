// The terminal's answers to the program's start-up queries and the keys typed around them, through
// the real binary in a pseudo-terminal whose every byte and its timing the test writes itself:
// answers late, twice, a byte at a time; keys typed while the answers are awaited; a key whose
// bytes come slowly; and an end before the terminal has answered.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/credits.h"
#include "golden_screens.h"
#include "platform/terminal/key_decoder.h"
#include "pty_session.h"

namespace chroma80 {
namespace {

using testing::PtyOptions;
using testing::PtySession;

// TERM=xterm: the program draws in the 16 ANSI colours (PC blue is 1, ANSI blue 4).
constexpr testing::ColourIndices kAnsi16{0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// What xterm answers to the width probe, the colour query (no 24-bit colour here, so that the
// colours stay the 16 of TERM) and DA1.
const std::string kAnswers = "\x1b[1;9R\x1bP0$r\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
constexpr char kDown[] = "\x1b[B";
constexpr char kDa1Query[] = "\x1b[c";

PtyOptions unansweredTerminal(std::vector<std::pair<std::string, std::string>> environment = {}) {
  PtyOptions options;
  options.answer_queries = false;  // the test answers
  options.environment = {{"TERM", "xterm"}};
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  return options;
}

std::optional<ScreenId> shownScreen(const PtySession& session) {
  for (const ScreenId screen : testing::kAllScreens) {
    if (testing::showsScreen(session, testing::expectedScreen(screen, kCreditLines), kAnsi16)) {
      return screen;
    }
  }
  return std::nullopt;
}

// Reads what the program writes for this long, as a terminal does between the bytes it sends.
void keepReading(PtySession& session, int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (auto now = std::chrono::steady_clock::now(); now < until;
       now = std::chrono::steady_clock::now()) {
    session.pump(static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1));
  }
}

void typeByteByByte(PtySession& session, std::string_view bytes, int gap_ms) {
  for (const char byte : bytes) {
    session.type(std::string_view(&byte, 1));
    keepReading(session, gap_ms);
  }
}

// The test's side of the terminal: it answers and types only when told, and notes every screen
// the program shows.
struct Driver {
  PtySession& session;
  std::vector<ScreenId> seen;

  void look() {
    const std::optional<ScreenId> screen = shownScreen(session);
    if (screen && (seen.empty() || seen.back() != *screen)) seen.push_back(*screen);
  }
  bool waitFor(ScreenId screen) {
    return session.waitUntil([&] {
      look();
      return !seen.empty() && seen.back() == screen;
    });
  }
  void waitForQueries() {
    ASSERT_TRUE(session.waitUntil([&] {
      return session.output().find(kDa1Query) != std::string::npos;
    })) << "no DA1 query";
  }
};

struct DriverCase {
  const char* name;
  std::function<void(Driver&)> act;  // after the queries were sent
  ScreenId shown;                    // the one screen, beside the menu, the program shows then
  std::vector<std::pair<std::string, std::string>> environment = {};
};

const DriverCase kDriverCases[] = {
    {"answers at once, then Down",
     [](Driver& driver) {
       driver.session.type(kAnswers);
       driver.session.type(kDown);
     },
     ScreenId::ColourBars},
    {"answers after 3 s, then Down",
     [](Driver& driver) {
       ASSERT_TRUE(driver.waitFor(ScreenId::MainMenu));
       keepReading(driver.session, 3000);
       driver.session.type(kAnswers);
       driver.session.type(kDown);
     },
     ScreenId::ColourBars},
    {"answers twice, then Down",
     [](Driver& driver) {
       driver.session.type(kAnswers);
       ASSERT_TRUE(driver.waitFor(ScreenId::MainMenu));
       driver.session.type(kAnswers);
       driver.session.type(kDown);
     },
     ScreenId::ColourBars},
    {"answers a byte every 60 ms, then Down",
     [](Driver& driver) {
       typeByteByByte(driver.session, kAnswers, 60);
       driver.session.type(kDown);
     },
     ScreenId::ColourBars},
    {"Alt+P and c typed before the answers",
     [](Driver& driver) {
       driver.session.type("\x1bP");
       keepReading(driver.session, 30);
       driver.session.type("c");
       keepReading(driver.session, 200);
       driver.session.type(kAnswers);
     },
     ScreenId::ColourBars},
    {"F9 a byte every 400 ms, ESCDELAY 1000",
     [](Driver& driver) {
       driver.session.type(kAnswers);
       ASSERT_TRUE(driver.waitFor(ScreenId::MainMenu));
       typeByteByByte(driver.session, "\x1b[20~", 400);  // F9 is C on a PC
     },
     ScreenId::ColourBars,
     {{"ESCDELAY", "1000"}}},
};

TEST(TerminalAnswers, AreNeverKeysAndKeysAroundThemStayKeys) {
  for (const DriverCase& c : kDriverCases) {
    SCOPED_TRACE(c.name);
    PtySession session(unansweredTerminal(c.environment));
    Driver driver{session, {}};
    driver.waitForQueries();
    c.act(driver);
    EXPECT_TRUE(driver.waitFor(c.shown)) << session.screenText();
    for (const ScreenId screen : driver.seen) {
      EXPECT_TRUE(screen == ScreenId::MainMenu || screen == c.shown)
          << "showed " << screenName(screen);
    }
    EXPECT_FALSE(session.waitForEnd(0)) << "ended by itself";
  }
}

// A shell after the program: what it reads once the program has ended is what the program left
// in the terminal's input.
PtyOptions underAShell() {
  PtyOptions options = unansweredTerminal();
  options.wrapper = {"sh", "-c",
                     "\"$0\" \"$@\"; echo \"status $?\"; IFS= read -r line; "
                     "echo \"the shell read ${#line} bytes\""};
  return options;
}

// Once the program has ended well: the shell reads a line, of which only what the test types.
void expectNothingLeftForTheShell(PtySession& session) {
  ASSERT_TRUE(session.waitForText("status ")) << session.screenText();
  EXPECT_TRUE(session.waitForText("status 0")) << session.screenText();
  session.type("END\r");
  ASSERT_TRUE(session.waitForText("the shell read ")) << session.screenText();
  EXPECT_TRUE(session.waitForText("the shell read 3 bytes", 0)) << session.screenText();
}

TEST(TerminalAnswers, EndingBeforeTheTerminalAnsweredLeavesNothingForTheShell) {
  PtySession session(underAShell());
  Driver driver{session, {}};
  driver.waitForQueries();
  ASSERT_TRUE(driver.waitFor(ScreenId::MainMenu)) << session.screenText();
  session.type("\x1b");
  keepReading(session, 1000);  // a terminal slow to answer: the answers come after the Esc
  session.type(kAnswers);
  expectNothingLeftForTheShell(session);
}

// The system call the shell's child (the program) is in, from /proc; -1 once it has ended.
long programCall(const PtySession& shell) {
  const std::string self = std::to_string(shell.pid());
  std::ifstream children("/proc/" + self + "/task/" + self + "/children");
  std::string child;
  if (!(children >> child)) return -1;
  std::ifstream call("/proc/" + child + "/syscall");
  long number = -1;
  call >> number;
  return number;
}

bool sleeps(long call) {
  return call == SYS_clock_nanosleep || call == SYS_nanosleep;
}
bool polls(long call) {
  return call == SYS_poll || call == SYS_ppoll;
}

TEST(TerminalAnswers, EndingWithTheAnswersStillAwaitedWaitsForThemBriefly) {
  PtySession session(underAShell());
  Driver driver{session, {}};
  driver.waitForQueries();
  ASSERT_TRUE(driver.waitFor(ScreenId::MainMenu)) << session.screenText();
  // A terminal that has said nothing for longer than the program waits for it at the start.
  keepReading(session, static_cast<int>(KeyDecoder::kRepliesSilenceMs) + 500);
  session.type("\x1b");
  // The return tone sounds over the cleared screen; then the program waits for the answers.
  ASSERT_TRUE(session.waitUntil([&] { return sleeps(programCall(session)); }));
  EXPECT_TRUE(session.waitUntil([&] { return polls(programCall(session)); }))
      << "ended without waiting for the answers";
  session.type(kAnswers);
  expectNothingLeftForTheShell(session);
}

}  // namespace
}  // namespace chroma80
