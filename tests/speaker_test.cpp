// The speaker's pieces: the square wave it sounds and the queue it shares with the audio thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <mutex>
#include <new>
#include <numbers>
#include <thread>
#include <vector>

#include "audio_measure.h"
#include "platform/audio/queueing_speaker.h"
#include "platform/audio/silent_speaker.h"
#include "platform/audio/speaker_feed.h"
#include "platform/audio/square_wave.h"
#include "platform/audio/tone_queue.h"

// Counts the allocations the current thread makes while it is told to.
namespace {
thread_local bool counting_allocations = false;
thread_local int allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (counting_allocations) ++allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// Not inlined: GCC would otherwise see free() meet memory from operator new and warn.
[[gnu::noinline]] void operator delete(void* memory) noexcept {
  std::free(memory);
}
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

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
    wave.fill(std::span(out).subspan(at, count), [&]() -> std::optional<PreparedTone> {
      if (next == tones.size()) return std::nullopt;
      return wave.prepare(tones[next++]);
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

TEST(SquareWave, FillsWithoutAllocatingOnceTheTonesArePrepared) {
  SquareWave wave(kRate, 0.25f);
  // Each signal's divisor, the first time it sounds: its table is made by prepare(), not by fill().
  std::vector<PreparedTone> prepared;
  for (float hz : {1500.0f, 2300.0f, 2200.0f, 80.0f}) prepared.push_back(wave.prepare(tone(hz, 1)));
  std::vector<float> block(512);
  std::size_t next = 0;
  const SquareWave::NextTone next_tone = [&]() -> std::optional<PreparedTone> {
    if (next == prepared.size()) return std::nullopt;
    return prepared[next++];
  };
  allocations = 0;
  counting_allocations = true;
  for (int i = 0; i < 40; ++i) wave.fill(block, next_tone);
  counting_allocations = false;
  EXPECT_EQ(next, prepared.size()) << "every tone was played";
  EXPECT_EQ(allocations, 0);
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

PreparedTone queued(float hz, float ticks) {
  return {tone(hz, ticks), nullptr};
}

constexpr std::chrono::milliseconds kNoWait{0};
constexpr std::chrono::seconds kAsLongAsItTakes{30};

TEST(ToneQueue, KeepsOrderAndMakesTheThirtyThirdWaitForRoom) {
  ToneQueue queue;
  for (int i = 0; i < kToneQueueCapacity; ++i) {
    EXPECT_TRUE(queue.push(queued(100.0f + i, 1), kNoWait)) << i;
  }
  EXPECT_FALSE(queue.push(queued(999, 1), kNoWait)) << "the 33rd tone waits while 32 are queued";
  std::thread producer([&] { EXPECT_TRUE(queue.push(queued(999, 1), kAsLongAsItTakes)); });
  EXPECT_EQ(queue.take()->tone.frequency_hz, 100.0f);
  producer.join();  // taking one made room for it
  for (int i = 1; i < kToneQueueCapacity; ++i) {
    EXPECT_EQ(queue.take()->tone.frequency_hz, 100.0f + i);
  }
  EXPECT_EQ(queue.take()->tone.frequency_hz, 999.0f);
  EXPECT_FALSE(queue.take());
}

TEST(ToneQueue, GoesRoundItsRingWithoutLosingATone) {
  ToneQueue queue;
  float next_in = 0, next_out = 0;
  for (int round = 0; round < 200; ++round) {
    while (queue.push(queued(next_in + 37, 1), kNoWait)) ++next_in;
    for (int i = 0; i < 1 + round % 5; ++i) {
      ASSERT_EQ(queue.take()->tone.frequency_hz, next_out + 37) << round;
      ++next_out;
    }
  }
  EXPECT_EQ(next_in - next_out, kToneQueueCapacity - 5) << "the last round took five";
}

TEST(ToneQueue, SignalsPlayedOneAfterAnotherNeverMix) {
  ToneQueue queue;
  std::vector<float> heard;
  std::atomic<bool> done{false};
  std::thread player([&] {
    while (!done || heard.size() < 12) {
      if (const auto t = queue.take()) {
        heard.push_back(t->tone.frequency_hz);
      } else {
        queue.markPlayedOut();
        std::this_thread::yield();
      }
    }
    queue.markPlayedOut();
  });
  for (float hz : {2200.0f, 80.0f, 1500.0f, 2200.0f}) {
    for (int i = 0; i < 3; ++i) queue.push(queued(hz, 0.5f), kAsLongAsItTakes);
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
  queue.push(queued(440, 1), kNoWait);
  EXPECT_FALSE(queue.waitUntilPlayed(std::chrono::milliseconds(20)));
}

// A device's thread: asks the feed for one buffer after another and keeps what it gets.
class FakeDevice {
 public:
  static constexpr std::size_t kBufferSamples = 512;
  FakeDevice(SpeakerFeed& feed, ToneQueue& queue) : queue_(queue) {
    thread_ = std::thread([this, &feed] {
      std::array<float, kBufferSamples> buffer{};
      while (!stopping_) {
        feed.fill(buffer);
        const std::lock_guard lock(mutex_);
        captured_.insert(captured_.end(), buffer.begin(), buffer.end());
      }
    });
  }
  ~FakeDevice() {
    stopping_ = true;
    queue_.close();
    thread_.join();
  }
  std::vector<float> captured() const {
    const std::lock_guard lock(mutex_);
    return captured_;
  }
  // Waits until the feed sleeps, the queue played out; false if it does not within 10 s. Played
  // out first: a feed that has not yet woken for a tone just pushed still reads as asleep, but the
  // queue does not read as played out until the feed has taken and played the tone.
  bool waitUntilAsleep() const {
    for (int i = 0; i < 10000; ++i) {
      if (queue_.waitUntilPlayed(kNoWait) && queue_.playerAsleep()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

 private:
  ToneQueue& queue_;
  mutable std::mutex mutex_;
  std::vector<float> captured_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

TEST(SpeakerFeed, SleepsWithNothingToPlayAndWakesForASignalWithItsFirstSamplesIntact) {
  ToneQueue queue;
  SquareWave wave(kRate, 0.25f);
  constexpr std::size_t kIdle = 4 * FakeDevice::kBufferSamples;
  SpeakerFeed feed(queue, wave, kIdle);
  // One tone: the fake device plays as fast as it can, so tones pushed one by one could be played
  // with silence between them whenever the pushing thread is held up.
  const auto playChirp = [&] { queue.push(wave.prepare(tone(2200, 1.5f)), kAsLongAsItTakes); };
  // At once, with the device starting; then after a sleep, with no sample given meanwhile.
  playChirp();
  FakeDevice device(feed, queue);
  ASSERT_TRUE(device.waitUntilAsleep());
  const std::vector<float> first = device.captured();
  ASSERT_TRUE(device.waitUntilAsleep());
  EXPECT_EQ(device.captured().size(), first.size()) << "asleep: no buffer asked for";
  playChirp();
  ASSERT_TRUE(device.waitUntilAsleep());
  const std::vector<float> all = device.captured();

  const std::vector<Stretch> at_once = stretches(first);
  ASSERT_EQ(at_once.size(), 1u);
  const std::vector<float> after_sleep(all.begin() + static_cast<std::ptrdiff_t>(first.size()),
                                       all.end());
  ASSERT_EQ(after_sleep.size(), first.size());
  const std::vector<Stretch> woken = stretches(after_sleep);
  ASSERT_EQ(woken.size(), 1u);
  // Sample 0 is the wave's start, at phase 0, which is 0: the sound shows from sample 1.
  EXPECT_EQ(woken[0].first, 1u) << "the signal starts with the first buffer it wakes to";
  EXPECT_TRUE(std::equal(first.begin(), first.end(), after_sleep.begin()))
      << "the same samples, from the first on";
  EXPECT_NEAR(woken[0].seconds(), 0.08239, 0.002);
  EXPECT_GE(first.size() - at_once[0].end, kIdle - FakeDevice::kBufferSamples)
      << "the device's buffers end in silence before it sleeps";
}

// A clock that moves only when the speaker sleeps.
struct FakeTime {
  SilentSpeaker::TimePoint now{};
  std::vector<SilentSpeaker::TimePoint> sleeps;
  SilentSpeaker::Time time() {
    return {[this] { return now; },
            [this](SilentSpeaker::TimePoint until) {
              sleeps.push_back(until);
              now = std::max(now, until);
            }};
  }
};

std::chrono::nanoseconds lengthOf(const Tone& t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(t.seconds()));
}

TEST(SilentSpeaker, QueuesWithoutWaitingAndFinishesWhenTheLastToneWouldEnd) {
  FakeTime clock;
  SilentSpeaker speaker(clock.time());
  for (int i = 0; i < 3; ++i) speaker.play(tone(1500, 1));
  EXPECT_TRUE(clock.sleeps.empty()) << "queuing does not wait";
  speaker.finish();
  ASSERT_EQ(clock.sleeps.size(), 1u);
  EXPECT_EQ(clock.sleeps[0].time_since_epoch(), 3 * lengthOf(tone(1500, 1)));
}

TEST(SilentSpeaker, MakesTheThirtyThirdToneWaitForRoomTakingKeysMeanwhile) {
  FakeTime clock;
  SilentSpeaker speaker(clock.time());
  int keys_taken = 0;
  speaker.whileWaiting([&] { ++keys_taken; });
  const Tone buzz = tone(80, 3);  // 165 ms
  for (int i = 0; i < kToneQueueCapacity; ++i) speaker.play(buzz);
  EXPECT_TRUE(clock.sleeps.empty()) << "32 tones fit the queue";
  EXPECT_EQ(keys_taken, 0);
  speaker.play(buzz);
  ASSERT_FALSE(clock.sleeps.empty()) << "the 33rd waits";
  EXPECT_EQ(clock.now.time_since_epoch(), lengthOf(buzz)) << "until the first tone has played";
  // Keys were taken every slice of the wait, not once at its end.
  EXPECT_GE(keys_taken, 16);
  EXPECT_EQ(static_cast<std::size_t>(keys_taken), clock.sleeps.size());
}

}  // namespace
}  // namespace chroma80
