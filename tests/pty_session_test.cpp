// The pty driver itself: its waits are bounded by the clock, however the program's output comes.
#include "pty_session.h"

#include <gtest/gtest.h>

namespace chroma80::testing {
namespace {

// A program that writes without pause for a second or two and then names its end: each read of
// the driver returns at once, so a wait counted in reads would end long before its bound.
PtyOptions steadyOutputThenMarker() {
  PtyOptions options;
  options.answer_queries = false;
  options.wrapper = {"sh", "-c",
                     "end=$(($(date +%s) + 2)); while [ \"$(date +%s)\" -lt \"$end\" ]; do "
                     "for i in 1 2 3 4 5 6 7 8; do echo tick; done; done; echo finished; "
                     "read line",
                     "sh"};
  return options;
}

TEST(PtySessionWaits, HoldTheirBoundUnderSteadyOutput) {
  PtySession text_session(steadyOutputThenMarker());
  EXPECT_TRUE(text_session.waitForText("finished", 30000));
  text_session.type("\n");
  EXPECT_TRUE(text_session.waitForEnd(30000).has_value());

  PtySession end_session(steadyOutputThenMarker());
  end_session.type("\n");  // read at the end, once the output is over
  EXPECT_TRUE(end_session.waitForEnd(30000).has_value());
}

}  // namespace
}  // namespace chroma80::testing
