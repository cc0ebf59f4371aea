// The terminal's answers to the program's start-up queries and the keys typed around them, through
// the real binary in a pseudo-terminal whose every byte and its timing the test writes itself:
// answers late, twice, a byte at a time; keys typed while the answers are awaited; a key whose
// bytes come slowly; and an end before the terminal has answered.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/credits.h"
#include "golden_screens.h"
#include "platform/terminal/key_decoder.h"
#include "pty_session.h"
#include "run_binary.h"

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
    {"answers a byte every 60 ms once begun, then Down",
     [](Driver& driver) {
       driver.session.type(kAnswers.substr(0, 2));
       typeByteByByte(driver.session, kAnswers.substr(2), 60);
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

// A terminal slow to answer: the answers come after the Esc, once the program is ending, whether
// the Esc came at once or after the terminal had said nothing for longer than the start-up waits.
TEST(TerminalAnswers, EndingWithTheAnswersStillAwaitedWaitsForThemBriefly) {
  for (const int silence_ms : {0, static_cast<int>(KeyDecoder::kRepliesSilenceMs) + 500}) {
    SCOPED_TRACE("Esc after " + std::to_string(silence_ms) + " ms");
    PtySession session(underAShell());
    Driver driver{session, {}};
    driver.waitForQueries();
    ASSERT_TRUE(driver.waitFor(ScreenId::MainMenu)) << session.screenText();
    keepReading(session, silence_ms);
    session.type("\x1b");
    // The return tone sounds over the cleared screen; then the program waits for the answers.
    ASSERT_TRUE(session.waitUntil([&] { return sleeps(programCall(session)); }));
    EXPECT_TRUE(session.waitUntil([&] { return polls(programCall(session)); }))
        << "ended without waiting for the answers";
    session.type(kAnswers);
    expectNothingLeftForTheShell(session);
  }
}

// The system calls strace saw, one a line.
std::vector<std::string> traceLines(const std::string& path) {
  std::ifstream trace(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(trace, line);) lines.push_back(line);
  return lines;
}

// The timeout of a poll(2) or ppoll(2) line; -1 for none (until input).
long waitOf(const std::string& line) {
  static const std::regex poll(R"(^poll\(\[.*\], \d+, (-?\d+)\))");
  static const std::regex ppoll(R"(^ppoll\(\[.*\], \d+, \{tv_sec=(\d+), tv_nsec=(\d+)\})");
  std::smatch match;
  if (std::regex_search(line, match, poll)) return std::stol(match[1]);
  if (std::regex_search(line, match, ppoll)) {
    return std::stol(match[1]) * 1000 + std::stol(match[2]) / 1000000;
  }
  return -1;
}

// A terminal that answers nothing gets its first frame as soon as the questions are out: between
// the write that asks and the write of the first frame the program waits for nothing.
TEST(TerminalAnswers, ASilentTerminalGetsItsFirstFrameWithoutAWait) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  const std::string dir = testing::makeTempDir();
  PtyOptions options = unansweredTerminal();
  options.wrapper = {"strace", "-e",          "trace=write,poll,ppoll", "-s", "100000",
                     "-o",     dir + "/trace"};
  PtySession session(options);
  Driver driver{session, {}};
  ASSERT_TRUE(driver.waitFor(ScreenId::MainMenu)) << session.screenText();
  session.type("\x1b");
  ASSERT_TRUE(session.waitForEnd());
  const std::vector<std::string> lines = traceLines(dir + "/trace");
  const auto questions = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("write(1, ") && line.find("\\33[c") != std::string::npos;
  });
  ASSERT_NE(questions, lines.end()) << "no questions asked";
  const auto frame = std::find_if(questions + 1, lines.end(), [](const std::string& line) {
    return line.starts_with("write(1, ");
  });
  ASSERT_NE(frame, lines.end()) << "no frame";
  EXPECT_NE(frame->find("PRESS A KEY"), std::string::npos) << *frame;
  for (auto line = questions + 1; line != frame; ++line) {
    const bool waits = line->starts_with("poll(") || line->starts_with("ppoll(");
    EXPECT_TRUE(!waits || waitOf(*line) == 0) << "waited before the first frame: " << *line;
  }
  std::filesystem::remove_all(dir);
}

// Once the start-up's questions went unanswered, a lone Esc waits only ESCDELAY for more of a
// sequence, as in curses: while it is pending the program sleeps no longer than that.
TEST(TerminalAnswers, ALoneEscFromASilentTerminalSettlesByTheEscapeDelay) {
  constexpr int kEscapeDelayMs = 300;
  PtySession session(unansweredTerminal({{"ESCDELAY", std::to_string(kEscapeDelayMs)}}));
  Driver driver{session, {}};
  driver.waitForQueries();
  ASSERT_TRUE(driver.waitFor(ScreenId::MainMenu)) << session.screenText();
  session.type("c");
  ASSERT_TRUE(driver.waitFor(ScreenId::ColourBars)) << session.screenText();
  session.type("\x1b");
  int longest_wait = 0;
  EXPECT_TRUE(session.waitUntil([&] {
    longest_wait = std::max(longest_wait, session.pollTimeoutMs().value_or(0));
    return driver.waitFor(ScreenId::MainMenu);
  })) << session.screenText();
  EXPECT_LE(longest_wait, kEscapeDelayMs) << "the Esc waited for answers that never come";
  session.type("\x1b");
  const std::optional<int> status = session.waitForEnd();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// The test's side of a terminal that answers the start-up and each fence (DA1) as told: each
// time the program's output holds a question not yet seen, answers it, or not.
class FenceAnswerer {
 public:
  FenceAnswerer(PtySession& session, std::function<bool(int)> answers)
      : session_(session), answers_(std::move(answers)) {}

  void look() {
    const std::string& output = session_.output();
    for (std::size_t at = output.find(kDa1Query, seen_); at != std::string::npos;
         at = output.find(kDa1Query, seen_)) {
      seen_ = at + 1;
      if (!started_) {
        session_.type(kAnswers);
        started_ = true;
        continue;
      }
      if (answers_(fences_)) session_.type("\x1b[?62;22c");
      ++fences_;
    }
  }
  bool waitFor(ScreenId screen) {
    return session_.waitUntil([&] {
      look();
      return shownScreen(session_) == screen;
    });
  }
  int fences() const { return fences_; }  // the questions after the start-up's

 private:
  PtySession& session_;
  std::function<bool(int)> answers_;  // whether to answer the n-th fence (from 0)
  std::size_t seen_ = 0;              // how far the output was looked through
  int fences_ = 0;
  bool started_ = false;  // the start-up's questions answered
};

// A fence whose answer is lost, or a terminal that stops answering them, holds no frame for long:
// the next screen is drawn, and the program goes on as for a terminal that never answered. The
// waits are those of a test (ten seconds); the program's own is a few round trips.
TEST(TerminalAnswers, ALostFenceAnswerOrATerminalThatStopsAnsweringHoldsNoFrame) {
  const struct {
    const char* name;
    std::function<bool(int)> answers;
  } cases[] = {{"the first fence's answer lost", [](int fence) { return fence != 0; }},
               {"no fence answered", [](int) { return false; }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session(unansweredTerminal());
    FenceAnswerer terminal{session, c.answers};
    ASSERT_TRUE(terminal.waitFor(ScreenId::MainMenu)) << session.screenText();
    // Each key a fresh screen; each must come while fences go unanswered.
    for (const auto& [key, screen] :
         {std::pair{"x", ScreenId::Crosshatch}, std::pair{"r", ScreenId::RedField},
          std::pair{"t", ScreenId::TextMode}}) {
      session.type(key);
      EXPECT_TRUE(terminal.waitFor(screen)) << screenName(screen) << "\n" << session.screenText();
    }
    EXPECT_GE(terminal.fences(), 1) << "no fence was sent";
    session.type("\x1b");
    ASSERT_TRUE(terminal.waitFor(ScreenId::MainMenu));
    session.type("\x1b");
    const std::optional<int> status = session.waitForEnd();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  }
}

}  // namespace
}  // namespace chroma80
