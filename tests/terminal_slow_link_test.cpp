// The terminal front-end over a slow link: a terminal that reads the program's output at 960
// bytes a second (a 9600 baud serial line) gets the latest picture, not every screen that came
// and went while it was behind; each frame it gets is a whole screen.
#include <gtest/gtest.h>
#include <sys/wait.h>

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

bool shows(const PtySession& session, ScreenId screen) {
  return static_cast<bool>(
      testing::showsScreen(session, testing::expectedScreen(screen, kCreditLines), kAnsi16));
}

ScreenId afterDowns(int n) {
  return static_cast<ScreenId>((static_cast<int>(ScreenId::ColourBars) + n) % kScreenCount);
}

PtyOptions readingAt(int bytes_per_second) {
  PtyOptions options;
  options.environment = {{"TERM", "xterm"}};
  options.read_bytes_per_second = bytes_per_second;
  return options;
}

// The bytes of C then Down x7 where every screen is drawn: each key typed once the screen before
// it is on the terminal.
std::size_t bytesOfEveryScreen() {
  PtySession session(readingAt(0));
  EXPECT_TRUE(session.waitUntil([&] { return shows(session, ScreenId::MainMenu); }));
  const std::size_t before = session.output().size();
  session.type("c");
  for (int n = 0; n <= kDowns; ++n) {
    EXPECT_TRUE(session.waitUntil([&] { return shows(session, afterDowns(n)); }))
        << screenName(afterDowns(n));
    if (n < kDowns) session.type(kDown);
  }
  return session.output().size() - before;
}

TEST(SlowLink, TheLatestPictureWinsAndEachFrameIsAWholeScreen) {
  const std::size_t every_screen = bytesOfEveryScreen();

  PtySession session(readingAt(960));
  ASSERT_TRUE(session.waitUntil([&] { return shows(session, ScreenId::MainMenu); }, 60000))
      << session.screenText();
  // From here each fence's answer marks the end of a frame: the terminal must show a whole
  // screen there.
  std::vector<std::string> torn;
  session.onAttributesAnswer([&] {
    for (int screen = 0; screen < kScreenCount; ++screen) {
      if (shows(session, static_cast<ScreenId>(screen))) return;
    }
    torn.push_back(session.screenText());
  });
  const std::size_t before = session.output().size();
  session.type("c");
  for (int n = 0; n < kDowns; ++n) {
    session.readFor(100);  // keys 100 ms apart, as a technician stepping through the screens
    session.type(kDown);
  }
  EXPECT_TRUE(session.waitUntil([&] { return shows(session, afterDowns(kDowns)); }, 60000))
      << session.screenText();
  const std::size_t sent = session.output().size() - before;
  EXPECT_LE(sent * 10, every_screen * 6)
      << sent << " bytes, against " << every_screen << " for every screen";
  EXPECT_TRUE(torn.empty()) << torn.size() << " frames ended on a torn screen, the first:\n"
                            << (torn.empty() ? "" : torn.front());
  session.type("\x1b");
  EXPECT_TRUE(session.waitUntil([&] { return shows(session, ScreenId::MainMenu); }, 60000));
  session.type("\x1b");
  const std::optional<int> status = session.waitForEnd(60000);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

}  // namespace
}  // namespace chroma80
