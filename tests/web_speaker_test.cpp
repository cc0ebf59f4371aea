// The page's speaker: tones waited out by the wall clock until audio runs, streamed once it does,
// the queue's order kept across the change, and no wake-ups once everything has sounded.
#include "platform/web/web_speaker.h"

#include <gtest/gtest.h>

#include <vector>

namespace chroma80 {
namespace {

// Records what the speaker hands over instead of sounding it. Time moves only when a test assigns
// clock, so pump() sees exactly the audio time the test chose.
class FakeAudio final : public AudioOutput {
 public:
  std::optional<Frame> now() override {
    ++clock_reads;
    return clock;
  }
  double sampleRateHz() override { return 48000; }
  void play(std::span<const float> samples, Frame start) override {
    starts.push_back(start);
    frames += static_cast<Frame>(samples.size());
  }

  std::optional<Frame> clock;  // none: no audio runs
  std::vector<Frame> starts;
  // The summed length of the blocks, to compare with the length of the tones; the samples
  // themselves are not kept.
  Frame frames = 0;
  int clock_reads = 0;
};

const Tone kBuzz = makeTone(80, 3);  // 165 ms

TEST(WebSpeaker, WithoutAudioTheQueueEmptiesByTheWallClock) {
  FakeAudio audio;
  WebSpeaker speaker(audio);
  for (int i = 0; i < kToneQueueCapacity; ++i) {
    ASSERT_TRUE(speaker.hasRoom(0));
    speaker.queue(kBuzz, 0);
  }
  EXPECT_FALSE(speaker.hasRoom(0)) << "32 tones wait";
  const double first_end_ms = kBuzz.seconds() * 1000;
  EXPECT_NEAR(*speaker.nextWakeMs(0), first_end_ms, 1e-6);
  // A place frees at the moment the first tone ends: at about 164 ms the queue is still full, at
  // about 165 ms it has room.
  EXPECT_FALSE(speaker.hasRoom(first_end_ms - 1));
  EXPECT_TRUE(speaker.hasRoom(first_end_ms));
  const double all_ms = kToneQueueCapacity * first_end_ms;  // to a rounding of the sums
  EXPECT_TRUE(speaker.busy(all_ms - 1));
  EXPECT_EQ(speaker.nextWakeMs(all_ms + 0.001), std::nullopt) << "nothing left to wake for";
  EXPECT_FALSE(speaker.busy(all_ms + 0.001));
  EXPECT_TRUE(audio.starts.empty());
}

TEST(WebSpeaker, WithAudioASignalStreamsFromTheNextWait) {
  FakeAudio audio;
  audio.clock = 96000;
  WebSpeaker speaker(audio);
  for (int i = 0; i < 3; ++i) speaker.queue(kBuzz, 2000);
  EXPECT_TRUE(audio.starts.empty()) << "rendered with the rest of its signal, at the wait";
  EXPECT_EQ(speaker.nextWakeMs(2000), 2000.0);
  // Both clocks advance together: 10 ms is 480 frames at 48 per ms, so at 2010 ms the audio clock
  // reads 96480. The loop ends once busy() says that the last tone is over.
  for (double now_ms = 2000; speaker.busy(now_ms); now_ms += 10) {
    audio.clock = 96000 + static_cast<Frame>((now_ms - 2000) * 48);
    speaker.pump(now_ms);
  }
  ASSERT_FALSE(audio.starts.empty());
  // The first block is due one block length after the clock read at 2000 ms, so it is handed over
  // before its time comes.
  EXPECT_EQ(audio.starts.front(), 96000 + static_cast<Frame>(ToneStream::kBlockFrames));
  // A lower bound, about 3 * 0.165 * 48000 = 23760 frames, so extra frames after the last tone do
  // not fail the test.
  EXPECT_GE(audio.frames, static_cast<Frame>(3 * kBuzz.seconds() * 48000));
  EXPECT_EQ(speaker.nextWakeMs(9000), std::nullopt);
  const int reads = audio.clock_reads;
  speaker.pump(9000);
  EXPECT_EQ(audio.clock_reads, reads) << "with nothing to render, the page is not asked the time";
}

TEST(WebSpeaker, TonesBehindSilentOnesStaySilentToKeepTheirOrder) {
  FakeAudio audio;
  WebSpeaker speaker(audio);
  speaker.queue(kBuzz, 0);  // before the first key: no audio
  // Frame 0 is a valid time: the optional now holds a value, which is what tells running audio
  // from none.
  audio.clock = 0;          // the first key starts it
  speaker.queue(kBuzz, 10);
  speaker.pump(10);
  EXPECT_TRUE(audio.starts.empty()) << "the second tone follows the first in silence";
  const double both_ms = 2 * kBuzz.seconds() * 1000 + 0.001;
  EXPECT_TRUE(speaker.busy(both_ms - 1));
  EXPECT_FALSE(speaker.busy(both_ms));
  speaker.queue(kBuzz, both_ms);
  speaker.pump(both_ms);
  EXPECT_FALSE(audio.starts.empty()) << "once the silent ones are over, tones sound";
}

TEST(WebSpeaker, AudioThatStopsHandsItsTonesToTheWallClock) {
  FakeAudio audio;
  audio.clock = 0;
  WebSpeaker speaker(audio);
  for (int i = 0; i < 4; ++i) speaker.queue(kBuzz, 0);
  speaker.pump(0);
  // The blocks scheduled before the stop stay in starts, so the later check compares with this
  // count and not with zero.
  const std::size_t blocks = audio.starts.size();
  audio.clock.reset();  // the browser suspends the audio: its clock stands still
  EXPECT_TRUE(speaker.busy(100));
  speaker.pump(100);
  EXPECT_EQ(audio.starts.size(), blocks) << "nothing more is scheduled";
  // Allows the whole queue to be waited out afresh from the stop, until about 760 ms, so it holds
  // however much of the tones counts as already played.
  EXPECT_FALSE(speaker.busy(100 + 4 * kBuzz.seconds() * 1000)) << "waited out, not forever";
}

}  // namespace
}  // namespace chroma80
