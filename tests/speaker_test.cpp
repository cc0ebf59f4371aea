// The speaker's pieces: the square wave it sounds and the queue it shares with the audio thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <numbers>
#include <thread>
#include <vector>

#include "audio_measure.h"
#include "platform/audio/silent_speaker.h"
#include "platform/audio/square_wave.h"
#include "platform/audio/tone_queue.h"

namespace chroma80 {
namespace {

constexpr double kRate = testing::kSampleRateHz;

std::vector<float> render(const std::vector<Tone>& tones, std::size_t samples) {
  SquareWave wave(kRate, 0.25f);
  std::size_t next = 0;
  std::vector<float> out(samples);
  // In blocks like a device's, so that tones cross block edges.
  for (std::size_t at = 0; at < samples; at += 512) {
    const std::size_t count = std::min<std::size_t>(512, samples - at);
    wave.fill(std::span(out).subspan(at, count), [&]() -> std::optional<Tone> {
      if (next == tones.size()) return std::nullopt;
      return tones[next++];
    });
  }
  return out;
}

using testing::frequencyOf;
using testing::Stretch;

// Strict: a single silent sample between tones is a gap.
std::vector<Stretch> stretches(const std::vector<float>& samples) {
  return testing::soundingStretches(samples, 0);
}
double frequencyOf(const std::vector<float>& samples, Stretch s) {
  return frequencyOf(samples, s.first, s.end);
}

Tone tone(float hz, float ticks) {
  return makeTone(hz, ticks);
}

TEST(SquareWave, SoundsEachSignalsFrequencyAndLength) {
  struct Case {
    std::vector<Tone> tones;
    double hz, seconds;
  };
  const Case cases[] = {
      {{tone(2200, 0.5f), tone(2200, 0.5f), tone(2200, 0.5f)}, 1193182.0 / 542, 0.08239},
      {{tone(80, 3), tone(80, 3), tone(80, 3)}, 1193182.0 / 14914, 0.49432},
      {{tone(1500, 1), tone(1500, 1), tone(1500, 1)}, 1193182.0 / 795, 0.16477},
  };
  for (const auto& c : cases) {
    const auto samples = render(c.tones, 48000);
    const auto found = stretches(samples);
    ASSERT_EQ(found.size(), 1u) << c.hz << " Hz: equal tones join into one, without a gap";
    EXPECT_NEAR(found[0].seconds(), c.seconds, 0.002) << c.hz << " Hz";
    EXPECT_NEAR(frequencyOf(samples, found[0]), c.hz, c.hz * 0.005) << c.hz << " Hz";
  }
}

TEST(SquareWave, TheJingleIsTheLowerToneThenTheHigher) {
  std::vector<Tone> jingle(3, tone(1500, 0.5f));
  jingle.insert(jingle.end(), 3, tone(2300, 0.5f));
  const auto samples = render(jingle, 24000);
  const auto found = stretches(samples);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0].seconds(), 6 * 16 * 2048 / 1193182.0, 0.002);
  const std::size_t half = found[0].first + (found[0].end - found[0].first) / 2;
  EXPECT_NEAR(frequencyOf(samples, {found[0].first, half - 100}), 1193182.0 / 795, 8);
  EXPECT_NEAR(frequencyOf(samples, {half + 100, found[0].end}), 1193182.0 / 518, 12);
}

TEST(SquareWave, IsSilentWithNothingQueuedAndTheSameLevelAtEveryFrequency) {
  EXPECT_TRUE(stretches(render({}, 4800)).empty());
  for (float hz : {80.0f, 1500.0f, 2200.0f, 2300.0f}) {
    const auto samples = render({tone(hz, 3)}, 9600);
    float peak = 0;
    for (std::size_t i = 2000; i < 8000; ++i) peak = std::max(peak, std::abs(samples[i]));
    EXPECT_NEAR(peak, 0.25f, 0.06f) << hz;
  }
}

// Power of the part of the spectrum away from the tone's harmonics, against the whole, in dB.
double inharmonicLevelDb(double tone_hz) {
  const auto samples = render({tone(static_cast<float>(tone_hz), 20)}, 9600);
  const std::size_t n = 4800, first = 2400;
  double harmonic = 0, other = 0;
  const double sounded = 1193182.0 / static_cast<int>(1193182.0 / tone_hz);
  for (std::size_t bin = 1; bin < n / 2; ++bin) {
    std::complex<double> sum{};
    for (std::size_t i = 0; i < n; ++i) {
      const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n);
      sum += samples[first + i] * window * std::polar(1.0, -2 * std::numbers::pi * bin * i / n);
    }
    const double hz = bin * kRate / n;
    const double nearest_odd = std::round((hz / sounded - 1) / 2) * 2 + 1;
    (std::abs(hz - nearest_odd * sounded) <= 40 ? harmonic : other) += std::norm(sum);
  }
  return 10 * std::log10(other / harmonic);
}

TEST(SquareWave, FoldsBackNoInharmonicNoise) {
  for (double hz : {2200.0, 2300.0, 1500.0}) EXPECT_LT(inharmonicLevelDb(hz), -40) << hz << " Hz";
}

TEST(ToneQueue, KeepsOrderAndMakesTheThirtyThirdWaitForRoom) {
  ToneQueue queue;
  for (int i = 0; i < kToneQueueCapacity; ++i) queue.push(tone(100.0f + i, 1));
  std::atomic<bool> pushed{false};
  std::thread producer([&] {
    queue.push(tone(999, 1));
    pushed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(pushed) << "the 33rd tone waits while 32 are queued";
  EXPECT_EQ(queue.take()->frequency_hz, 100.0f);
  producer.join();
  EXPECT_TRUE(pushed);
  for (int i = 1; i < kToneQueueCapacity; ++i) EXPECT_EQ(queue.take()->frequency_hz, 100.0f + i);
  EXPECT_EQ(queue.take()->frequency_hz, 999.0f);
  EXPECT_FALSE(queue.take());
}

TEST(ToneQueue, SignalsPlayedOneAfterAnotherNeverMix) {
  ToneQueue queue;
  std::vector<float> heard;
  std::atomic<bool> done{false};
  std::thread player([&] {
    while (!done || heard.size() < 12) {
      if (const auto t = queue.take()) {
        heard.push_back(t->frequency_hz);
      } else {
        queue.markPlayedOut();
        std::this_thread::yield();
      }
    }
    queue.markPlayedOut();
  });
  for (float hz : {2200.0f, 80.0f, 1500.0f, 2200.0f}) {
    for (int i = 0; i < 3; ++i) queue.push(tone(hz, 0.5f));
  }
  done = true;
  EXPECT_TRUE(queue.waitUntilPlayed(std::chrono::seconds(5)));
  player.join();
  const std::vector<float> expected{2200, 2200, 2200, 80,   80,   80,
                                    1500, 1500, 1500, 2200, 2200, 2200};
  EXPECT_EQ(heard, expected);
}

TEST(ToneQueue, WaitUntilPlayedGivesUpWhenNothingPlays) {
  ToneQueue queue;
  queue.push(tone(440, 1));
  EXPECT_FALSE(queue.waitUntilPlayed(std::chrono::milliseconds(20)));
}

TEST(SilentSpeaker, PlaysOutInRealTime) {
  SilentSpeaker speaker;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) speaker.play(tone(1500, 1));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20))
      << "queuing does not wait";
  speaker.finish();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(164));
}

}  // namespace
}  // namespace chroma80
