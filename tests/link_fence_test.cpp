// When a frame carries a fence and how long frames wait for its answer, by a fake clock.
#include "platform/terminal/link_fence.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace chroma80 {
namespace {

// One event in a case's timeline, played in list order against a single LinkFence. at_ms is
// absolute time on the fake clock, not a delay since the step before. A Frame step must set
// fenced, because the test dereferences it; an Answer step needs neither optional.
struct Step {
  enum What { Answer, Frame, Check } what;
  Millis at_ms;
  std::optional<bool> fenced = std::nullopt;        // Frame: whether it must carry a fence
  // The deadline expected from framesHeldUntil; nullopt means that frames need not wait. A Check
  // row writes a nullopt for fenced first, only to reach this field by position.
  std::optional<Millis> held_until = std::nullopt;  // Check
};

struct FenceCase {
  const char* what;
  std::vector<Step> steps;
};

// A frame of 240 bytes: a lost fence is given up 2 s after it went out.
constexpr std::size_t kFrameBytes = 240;

// The fence interval runs from the sending, not from the answer: a fence sent at 200 and answered
// at 205 lets the next one out at 1200, while 1199 is still too soon. In the slow case the first
// round trip takes 1800 - 200 = 1600 ms, so the frame at 1800 is fenced at once.
const FenceCase kFenceCases[] = {
    {"a terminal that never answered DA1 gets no fence",
     {{Step::Frame, 0, false}, {Step::Check, 1, std::nullopt, std::nullopt}}},
    {"after the start-up's answer the first frame is fenced and the next waits for its answer",
     {{Step::Answer, 100},
      {Step::Frame, 200, true},
      {Step::Check, 201, std::nullopt, 2200},
      {Step::Answer, 205},
      {Step::Check, 205, std::nullopt, std::nullopt}}},
    {"a fast round trip fences again only a second later",
     {{Step::Answer, 100},
      {Step::Frame, 200, true},
      {Step::Answer, 205},
      {Step::Frame, 300, false},
      {Step::Frame, 1199, false},
      {Step::Frame, 1200, true}}},
    {"a slow round trip fences every frame",
     {{Step::Answer, 100},
      {Step::Frame, 200, true},
      {Step::Answer, 1800},
      {Step::Frame, 1800, true},
      {Step::Answer, 1850},
      {Step::Frame, 1900, true},
      {Step::Answer, 1910},
      {Step::Frame, 1920, false}}},
    {"a fence left unanswered is given up at its deadline, and no more fences go out",
     {{Step::Answer, 100},
      {Step::Frame, 200, true},
      {Step::Check, 2199, std::nullopt, 2200},
      {Step::Check, 2200, std::nullopt, std::nullopt},
      {Step::Frame, 2300, false},
      {Step::Frame, 9000, false}}},
    {"a late answer brings the fences back, the link taken as slow",
     {{Step::Answer, 100},
      {Step::Frame, 200, true},
      {Step::Answer, 3000},
      {Step::Frame, 3001, true}}},
};

TEST(LinkFence, FencesAndHoldsAsEachCaseSays) {
  for (const FenceCase& c : kFenceCases) {
    // A fresh link for each case, so that no answer or pending fence carries over from the row
    // before.
    LinkFence link;
    int index = 0;
    for (const Step& step : c.steps) {
      const std::string where = std::string(c.what) + ", step " + std::to_string(index++);
      switch (step.what) {
        case Step::Answer:
          link.answered(step.at_ms);
          break;
        case Step::Frame:
          EXPECT_EQ(link.fenceFrame(step.at_ms), *step.fenced) << where;
          // Asked again so that the link's own answer, not the expected one, decides whether a
          // fence is recorded as sent. This relies on fenceFrame giving the same answer twice at
          // the same time.
          if (link.fenceFrame(step.at_ms)) link.fenceSent(step.at_ms, kFrameBytes);
          break;
        case Step::Check:
          EXPECT_EQ(link.framesHeldUntil(step.at_ms), step.held_until) << where;
          break;
      }
    }
  }
}

}  // namespace
}  // namespace chroma80
