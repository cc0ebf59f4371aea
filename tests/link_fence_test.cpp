// When a frame carries a fence, how long frames wait for its answer and how large a piece of a
// frame may be, by a fake clock.
#include "platform/terminal/link_fence.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace chroma80 {
namespace {

// One call on the link, or one question about it, in the order of the clock. Which optional field
// counts depends on what: Frame needs fenced, Check compares held_until and Piece compares piece.
// For the last two an empty value is itself an expectation: nothing is held, or frames go whole.
// The tables fill the fields by position, so {Step::Frame, 200, true, {}, {}, 1000} passes over
// two of them to reach bytes, and a field added in the middle would shift the rest.
struct Step {
  enum What { Questions, Answer, Frame, Check, Piece } what;
  Millis at_ms;
  std::optional<bool> fenced = std::nullopt;        // Frame: whether it must carry a fence
  std::optional<Millis> held_until = std::nullopt;  // Check
  std::optional<std::size_t> piece = std::nullopt;  // Piece: the most bytes a piece may have
  std::size_t bytes = 240;                          // Questions, Frame: how many went out
};

// The steps run in their order on one link; what is the text a failure is reported under.
struct FenceCase {
  const char* what;
  std::vector<Step> steps;
};

// The start-up's questions at 0, 60 bytes, answered at 2: a fast link, 30 bytes a millisecond.
const std::vector<Step> kFastStart{{Step::Questions, 0, {}, {}, {}, 60}, {Step::Answer, 2}};
// The same answered after 60 ms: a slow link of 1 byte a millisecond (a 9600 baud line).
const std::vector<Step> kSlowStart{{Step::Questions, 0, {}, {}, {}, 60}, {Step::Answer, 60}};

// Joins a start-up to the steps of a case. The first list is taken by value, so kFastStart and
// kSlowStart stay unchanged for the next case. Both must be defined above kFenceCases, which
// copies them while the file's objects are initialised from top to bottom.
std::vector<Step> operator+(std::vector<Step> first, const std::vector<Step>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// Deadlines are sums: when the fence went out, 100 ms, four times the start-up's round trip, and
// its bytes' time. 240 bytes at 30 a millisecond take 8 ms, so a fence sent at 200 holds frames
// until 200 + 100 + 8 + 8 = 316. The part besides the bytes' time stops at 1000 ms: in the last
// case 100 + 4 * 600 would be 2500, yet 700 + 1000 + 100 = 1800 is expected, 10 bytes taking 100
// ms at a tenth of a byte a millisecond.
const FenceCase kFenceCases[] = {
    {"a terminal that never answered DA1 gets no fence, and frames never wait",
     {{Step::Questions, 0, {}, {}, {}, 60},
      {Step::Frame, 1, false},
      {Step::Check, 2, std::nullopt, std::nullopt},
      {Step::Frame, 5000, false},
      {Step::Piece, 5000}}},
    {"the start-up's questions hold no frame",
     {{Step::Questions, 0, {}, {}, {}, 60}, {Step::Check, 1, std::nullopt, std::nullopt}}},
    {"an answer no question asked for tells nothing",
     {{Step::Answer, 50}, {Step::Frame, 100, false}}},
    {"an answer more than was asked for changes nothing",
     kFastStart + std::vector<Step>{{Step::Frame, 200, true},
                                    {Step::Answer, 205},
                                    {Step::Answer, 900},
                                    {Step::Frame, 1000, false},
                                    {Step::Frame, 1200, true}}},
    {"the start-up's questions answered twice: the second was asked by none, and the fence holds",
     kFastStart + std::vector<Step>{{Step::Answer, 3},
                                    {Step::Frame, 200, true},
                                    {Step::Check, 201, std::nullopt, 200 + 100 + 4 * 2 + 8},
                                    {Step::Answer, 205},
                                    {Step::Answer, 206},
                                    {Step::Check, 206, std::nullopt, std::nullopt},
                                    {Step::Frame, 300, false}}},
    {"after the start-up's answer the first frame is fenced, and the next waits a few round trips",
     kFastStart + std::vector<Step>{{Step::Frame, 200, true},
                                    {Step::Check, 201, std::nullopt, 200 + 100 + 4 * 2 + 8},
                                    {Step::Answer, 205},
                                    {Step::Check, 205, std::nullopt, std::nullopt}}},
    {"a fast round trip fences again only a second later, and frames go whole",
     kFastStart + std::vector<Step>{{Step::Frame, 200, true},
                                    {Step::Answer, 205},
                                    {Step::Frame, 300, false},
                                    {Step::Frame, 1199, false},
                                    {Step::Frame, 1200, true},
                                    {Step::Piece, 1200}}},
    {"a slow round trip fences every frame, in pieces of a second of the link's bytes",
     kSlowStart + std::vector<Step>{{Step::Piece, 60, {}, {}, 1000},
                                    {Step::Frame, 200, true, {}, {}, 1000},
                                    {Step::Check, 201, std::nullopt, 200 + 100 + 4 * 60 + 1000},
                                    {Step::Answer, 1200},
                                    {Step::Frame, 1200, true},
                                    {Step::Answer, 1300},
                                    {Step::Frame, 1300, true}}},
    {"a large frame's round trip, less the latency, measures the link's rate",
     kSlowStart + std::vector<Step>{{Step::Frame, 200, true, {}, {}, 2000},
                                    {Step::Answer, 1260},
                                    {Step::Piece, 1260, {}, {}, 2000}}},
    {"a fence left unanswered is given up at its deadline, and no more fences go out",
     kFastStart + std::vector<Step>{{Step::Frame, 200, true},
                                    {Step::Check, 315, std::nullopt, 316},
                                    {Step::Check, 316, std::nullopt, std::nullopt},
                                    {Step::Frame, 400, false},
                                    {Step::Frame, 9000, false},
                                    {Step::Piece, 9000}}},
    {"a lost fence on a slow link is given up within its bytes' time and a few round trips",
     kSlowStart + std::vector<Step>{{Step::Frame, 200, true, {}, {}, 1000},
                                    {Step::Check, 1539, std::nullopt, 1540},
                                    {Step::Check, 1540, std::nullopt, std::nullopt},
                                    {Step::Frame, 1600, false}}},
    {"a late answer brings the fences back, the link's rate lowered a step towards it",
     kFastStart + std::vector<Step>{{Step::Frame, 200, true, {}, {}, 3000},
                                    {Step::Answer, 3200},
                                    {Step::Piece, 3201, {}, {}, 7500},
                                    {Step::Frame, 3201, true}}},
    {"a terminal slow to answer its first questions is not taken for a slow link",
     {{Step::Questions, 0, {}, {}, {}, 60},
      {Step::Answer, 3000},
      {Step::Piece, 3000},
      {Step::Frame, 3100, true},
      {Step::Check, 3101, std::nullopt, 4100},
      {Step::Frame, 3200, false}}},
    {"a fast link's deadline is never more than a second past its bytes' time",
     {{Step::Questions, 0, {}, {}, {}, 60},
      {Step::Answer, 600},
      {Step::Frame, 700, true, {}, {}, 10},
      {Step::Check, 701, std::nullopt, 700 + 1000 + 100}}},
};

TEST(LinkFence, FencesAndHoldsAsEachCaseSays) {
  for (const FenceCase& c : kFenceCases) {
    // A new link for each case, so no measured rate or open fence passes from one to the next.
    LinkFence link;
    int index = 0;
    for (const Step& step : c.steps) {
      // The number counts from 0 and includes the start-up's steps: in a case built on kFastStart,
      // the first step of its own is step 2.
      const std::string where = std::string(c.what) + ", step " + std::to_string(index++);
      switch (step.what) {
        case Step::Questions:
          link.questionsSent(step.at_ms, step.bytes);
          break;
        case Step::Answer:
          link.answered(step.at_ms);
          break;
        case Step::Frame:
          EXPECT_EQ(link.fenceFrame(step.at_ms), *step.fenced) << where;
          // Follows the link's own decision, not the table's, so after a failed expectation the
          // later steps still match what the link was told. Asking twice at one time also requires
          // that the question alone changes no answer. The bytes of a frame without a fence are
          // not reported.
          if (link.fenceFrame(step.at_ms)) link.fenceSent(step.at_ms, step.bytes);
          break;
        // A piece is a second of the link's bytes. 2000 bytes sent at 200 and answered at 1260
        // took 1060 ms, less 60 of latency, which is 2 bytes a millisecond and so 2000 a piece.
        // The late answer brings 30 bytes a millisecond down to a quarter, 7500 a second, not at
        // once to the 1 its 3000 ms suggest. The step's time is not used here.
        case Step::Piece:
          EXPECT_EQ(link.pieceBytes(), step.piece) << where;
          break;
        // The deadline is the first moment that is free again: a Check at 315 expects 316, one at
        // 316 expects no hold.
        case Step::Check:
          EXPECT_EQ(link.framesHeldUntil(step.at_ms), step.held_until) << where;
          break;
      }
    }
  }
}

}  // namespace
}  // namespace chroma80
