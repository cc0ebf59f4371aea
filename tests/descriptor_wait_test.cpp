// One wait on several descriptors: only the ready ones are acted on, in the order watched.
#include "platform/common/descriptor_wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace chroma80 {
namespace {

struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(ends), 0); }
  ~Pipe() {
    ::close(ends[0]);
    ::close(ends[1]);
  }
  void put() { EXPECT_EQ(::write(ends[1], "x", 1), 1); }
};

TEST(DescriptorWait, ActsOnTheReadyOnesInTheOrderWatched) {
  Pipe first, second, idle;
  std::string acted;
  DescriptorWait wait;
  wait.watch(first.ends[0], [&](short revents) { acted += (revents & POLLIN) ? "1" : "?"; });
  wait.watch(idle.ends[0], [&](short) { acted += "idle"; });
  wait.watch(second.ends[0], [&](short revents) { acted += (revents & POLLIN) ? "2" : "?"; });
  second.put();
  // The byte put into second is already waiting, so this wait has one ready descriptor, and
  // neither first nor idle may add to the string.
  wait.wait(-1);
  EXPECT_EQ(acted, "2");
  first.put();
  // Nothing reads the byte put into second earlier, so that pipe is still readable. With first
  // ready as well, this wait appends "12" to the "2" already there, giving "212".
  wait.wait(0);
  EXPECT_EQ(acted, "212") << "both ready: in the order watched";
}

TEST(DescriptorWait, AWaitOfNoneWithNothingReadyActsOnNothing) {
  Pipe pipe;
  bool acted = false;
  DescriptorWait wait;
  wait.watch(pipe.ends[0], [&](short) { acted = true; });
  wait.wait(0);
  EXPECT_FALSE(acted);
}

TEST(DescriptorWait, AHangUpIsActedOn) {
  Pipe pipe;
  short seen = 0;
  DescriptorWait wait;
  wait.watch(pipe.ends[0], [&](short revents) { seen = revents; });
  ::close(pipe.ends[1]);
  // The destructor closes both ends, and by then the old number could belong to another
  // descriptor; closing -1 merely fails.
  pipe.ends[1] = -1;
  wait.wait(-1);
  EXPECT_TRUE(seen & POLLHUP);
}

}  // namespace
}  // namespace chroma80
