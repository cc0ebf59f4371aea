// The page's tone stream: blocks laid end to end on the audio clock, the tones taken as blocks
// need them, and the samples the native speaker's square wave gives for the same tones.
#include "platform/web/tone_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio_measure.h"

namespace chroma80 {
namespace {

constexpr double kRate = testing::kSampleRateHz;
constexpr Frame kBlock = ToneStream::kBlockFrames;

struct Block {
  Frame start;
  std::vector<float> samples;
};

struct Recorder {
  std::vector<Block> blocks;
  ToneStream::BlockSink sink() {
    return [this](std::span<const float> samples, Frame start) {
      blocks.push_back({start, {samples.begin(), samples.end()}});
    };
  }
  // The blocks laid end to end; fails if any gap or overlap lies between them.
  std::vector<float> joined() const {
    std::vector<float> all;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (i > 0) {
        EXPECT_EQ(blocks[i].start, blocks[i - 1].start + kBlock) << "block " << i;
      }
      all.insert(all.end(), blocks[i].samples.begin(), blocks[i].samples.end());
    }
    return all;
  }
};

// Renders as the page does: a pump at each wake, the audio clock a little further each time.
void playOut(ToneStream& stream, Recorder& recorder, Frame from, Frame step) {
  for (Frame now = from; stream.nextRender(); now += step) stream.renderUntil(now, recorder.sink());
}

TEST(ToneStream, ASignalIsOneStreamWithTheNativeWavesSamples) {
  const Tone chirp = makeTone(2200, 0.5f);
  ToneStream stream(kRate, 0.25f);
  for (int i = 0; i < 3; ++i) stream.queue(chirp);
  Recorder recorder;
  playOut(stream, recorder, 5000, 300);
  ASSERT_FALSE(recorder.blocks.empty());
  EXPECT_EQ(recorder.blocks.front().start, 5000 + kBlock) << "a block after the clock";
  const std::vector<float> samples = recorder.joined();

  // The native speaker's generator, fed the same tones in one go.
  SquareWave native(kRate, 0.25f);
  const PreparedTone prepared = native.prepare(chirp);
  std::vector<float> expected(samples.size());
  int left = 3;
  native.fill(expected, [&]() -> std::optional<PreparedTone> {
    if (left == 0) return std::nullopt;
    --left;
    return prepared;
  });
  EXPECT_EQ(samples, expected);
  const auto stretches = testing::soundingStretches(samples, 48);
  ASSERT_EQ(stretches.size(), 1u);
  EXPECT_NEAR(stretches[0].seconds(), 3 * chirp.seconds(), 1 / kRate + 1e-9);
}

TEST(ToneStream, TonesQueuedWhileSoundingJoinWithoutAGap) {
  ToneStream stream(kRate, 0.25f);
  Recorder recorder;
  stream.queue(makeTone(1500, 3));
  stream.renderUntil(0, recorder.sink());
  stream.renderUntil(2 * kBlock, recorder.sink());
  stream.queue(makeTone(800, 3));  // the next signal, while the first still sounds
  playOut(stream, recorder, 3 * kBlock, 500);
  const auto stretches = testing::soundingStretches(recorder.joined(), 48);
  ASSERT_EQ(stretches.size(), 1u);
  EXPECT_NEAR(stretches[0].seconds(), 2 * makeTone(1500, 3).seconds(), 2 / kRate);
}

TEST(ToneStream, ToneAfterSilenceStartsANewStreamFromThePeriodsStart) {
  ToneStream stream(kRate, 0.25f);
  Recorder first;
  stream.queue(makeTone(1000, 1));
  playOut(stream, first, 0, 400);
  EXPECT_FALSE(stream.busy(first.blocks.back().start + kBlock));
  EXPECT_FALSE(stream.nextRender()) << "nothing to render while silent";

  Recorder second;
  stream.queue(makeTone(1000, 1));
  EXPECT_EQ(stream.nextRender(), Frame{0}) << "a new tone renders at once";
  playOut(stream, second, 100000, 400);
  EXPECT_EQ(second.blocks.front().start, 100000 + kBlock);
  EXPECT_EQ(first.joined(), second.joined()) << "the same tone from silence, the same samples";
}

TEST(ToneStream, TonesLeaveTheQueueWhenTheirBlockIsRendered) {
  ToneStream stream(kRate, 0.25f);
  const Tone short_tone = makeTone(2200, 1 / 32.0f);  // 2048 PIT periods: 82 samples
  for (int i = 0; i < kToneQueueCapacity; ++i) stream.queue(short_tone);
  EXPECT_TRUE(stream.full());
  Recorder recorder;
  stream.renderUntil(0, recorder.sink());
  EXPECT_FALSE(stream.full());
  EXPECT_TRUE(stream.busy(0));
}

TEST(ToneStream, APageHeldUpGoesOnFromNowInsteadOfThePast) {
  ToneStream stream(kRate, 0.25f);
  Recorder recorder;
  stream.queue(makeTone(80, 9));
  stream.renderUntil(0, recorder.sink());
  const std::size_t before = recorder.blocks.size();
  stream.renderUntil(48000, recorder.sink());  // a second later, as from a throttled timer
  ASSERT_GT(recorder.blocks.size(), before);
  EXPECT_EQ(recorder.blocks[before].start, 48000 + kBlock);
}

TEST(ToneStream, AbandonGivesBackTheTonesNotTaken) {
  ToneStream stream(kRate, 0.25f);
  Recorder recorder;
  stream.queue(makeTone(80, 9));
  stream.renderUntil(0, recorder.sink());
  stream.queue(makeTone(1500, 1));
  stream.queue(makeTone(2300, 1));
  const std::deque<Tone> back = stream.abandon();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].divisor, makeTone(1500, 1).divisor);
  EXPECT_FALSE(stream.busy(0));
  EXPECT_FALSE(stream.nextRender());
}

}  // namespace
}  // namespace chroma80
