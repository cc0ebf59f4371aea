// The terminal front-end over a slow link: a terminal that reads the program's output at 960
// bytes a second (a 9600 baud serial line) gets the latest picture, not every screen that came
// and went while it was behind; a large frame goes in pieces, and a key typed while one is on its
// way is answered by the next piece, not after the old frame's rest. Keys are typed as the
// terminal answers the program's fences; how fast the pictures come is the benchmark's to measure.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <set>
#include <string>
#include <vector>

#include "app/credits.h"
#include "golden_screens.h"
#include "pty_session.h"

namespace chroma80 {
namespace {

using testing::PtyOptions;
using testing::PtySession;

constexpr testing::ColourIndices kAnsi16{0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
constexpr char kDown[] = "\x1b[B";
constexpr int kDowns = 7;
constexpr int kSlowLinkMs = 60000;

bool shows(const PtySession& session, ScreenId screen) {
  return static_cast<bool>(
      testing::showsScreen(session, testing::expectedScreen(screen, kCreditLines), kAnsi16));
}

ScreenId afterDowns(int n) {
  return static_cast<ScreenId>((static_cast<int>(ScreenId::ColourBars) + n) % kScreenCount);
}

PtyOptions readingAt(int bytes_per_second) {
  PtyOptions options;
  options.environment = {{"TERM", "xterm"}, {"LC_ALL", "C.UTF-8"}};
  options.read_bytes_per_second = bytes_per_second;
  return options;
}

// The terminal's answers to the program's fences, counted; and the program's fences sent.
class Fences {
 public:
  explicit Fences(PtySession& session) : session_(session), from_(session.output().size()) {
    session.onAttributesAnswer([this] { ++answered_; });
  }
  int answered() const { return answered_; }
  // Waits until the terminal has answered every fence sent so far: nothing is on its way.
  bool waitUntilAllAnswered() {
    return session_.waitUntil(
        [&] {
          const std::string& output = session_.output();
          int sent = 0;
          for (std::size_t at = output.find("\x1b[c", from_); at != std::string::npos;
               at = output.find("\x1b[c", at + 1)) {
            ++sent;
          }
          return answered_ >= sent;  // one asked before may be answered since
        },
        kSlowLinkMs);
  }
  // Waits for the next answer after those counted so far.
  bool waitForNextAnswer() {
    const int before = answered_;
    return session_.waitUntil([&] { return answered_ > before; }, kSlowLinkMs);
  }

 private:
  PtySession& session_;
  std::size_t from_;  // the output before is not counted
  int answered_ = 0;
};

void expectCleanEnd(PtySession& session) {
  session.type("\x1b");
  EXPECT_TRUE(session.waitUntil([&] { return shows(session, ScreenId::MainMenu); }, kSlowLinkMs));
  session.type("\x1b");
  const std::optional<int> status = session.waitForEnd(kSlowLinkMs);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// The bytes of the crosshatch drawn over the menu where the link keeps up.
std::size_t crosshatchBytes() {
  PtySession session(readingAt(0));
  EXPECT_TRUE(session.waitUntil([&] { return shows(session, ScreenId::MainMenu); }));
  Fences fences(session);
  EXPECT_TRUE(fences.waitUntilAllAnswered());
  const std::size_t before = session.output().size();
  session.type("x");
  EXPECT_TRUE(session.waitUntil([&] { return shows(session, ScreenId::Crosshatch); }));
  EXPECT_TRUE(fences.waitUntilAllAnswered());
  return session.output().size() - before;
}

TEST(SlowLink, AKeyPreEmptsTheRestOfAnOldFrame) {
  const std::size_t whole_crosshatch = crosshatchBytes();

  PtySession session(readingAt(960));
  ASSERT_TRUE(session.waitUntil([&] { return shows(session, ScreenId::MainMenu); }, kSlowLinkMs))
      << session.screenText();
  Fences fences(session);
  ASSERT_TRUE(fences.waitUntilAllAnswered());
  const std::size_t before = session.output().size();
  session.type("x");
  // The first piece of the crosshatch has reached the terminal; the user goes back at once.
  ASSERT_TRUE(fences.waitForNextAnswer()) << "no fence after the first piece";
  EXPECT_FALSE(shows(session, ScreenId::Crosshatch)) << "the crosshatch went whole";
  session.type("\x1b");
  EXPECT_TRUE(session.waitUntil([&] { return shows(session, ScreenId::MainMenu); }, kSlowLinkMs))
      << session.screenText();
  ASSERT_TRUE(fences.waitUntilAllAnswered());
  const std::size_t sent = session.output().size() - before;
  EXPECT_LT(sent, whole_crosshatch)
      << "the old frame's rest went out: " << sent
      << " bytes from the key to the menu, the whole crosshatch " << whole_crosshatch;
  session.type("\x1b");
  const std::optional<int> status = session.waitForEnd(kSlowLinkMs);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// C then Down x7, each key typed as the terminal answers a fence: the screens in between are
// skipped, not each drawn whole, and the last is whole.
TEST(SlowLink, TheLatestPictureWins) {
  PtySession session(readingAt(960));
  ASSERT_TRUE(session.waitUntil([&] { return shows(session, ScreenId::MainMenu); }, kSlowLinkMs))
      << session.screenText();
  Fences fences(session);
  ASSERT_TRUE(fences.waitUntilAllAnswered());
  std::set<ScreenId> drawn_whole;  // of those in between, at a fence's answer
  int answers = 0;
  session.onAttributesAnswer([&] {
    ++answers;
    for (int n = 0; n < kDowns; ++n) {
      if (shows(session, afterDowns(n))) drawn_whole.insert(afterDowns(n));
    }
  });
  session.type("c");
  for (int n = 0; n < kDowns; ++n) {
    const int before = answers;
    ASSERT_TRUE(session.waitUntil([&] { return answers > before; }, kSlowLinkMs)) << "no fence";
    session.type(kDown);
  }
  EXPECT_TRUE(session.waitUntil([&] { return shows(session, afterDowns(kDowns)); }, kSlowLinkMs))
      << session.screenText();
  EXPECT_LT(drawn_whole.size(), static_cast<std::size_t>(kDowns))
      << "every screen in between was drawn whole";
  expectCleanEnd(session);
}

}  // namespace
}  // namespace chroma80
