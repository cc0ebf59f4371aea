// The PC speaker's player: the pitches it sets and when it silences the speaker. Only the order
// of the calls is checked here; how close the lengths come is measured in the benchmarks.
#include "platform/vt/pc_speaker.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace chroma80 {
namespace {

class SpeakerCalls {
 public:
  void sound(std::uint32_t divisor) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(divisor);
  }
  std::vector<std::uint32_t> calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::uint32_t> calls_;
};

TEST(PcSpeaker, EqualTonesSoundAsOneAndTheSpeakerStopsWhenTheQueueRunsDry) {
  SpeakerCalls speaker_calls;
  {
    PcSpeaker speaker([&](std::uint32_t divisor) { speaker_calls.sound(divisor); });
    // The start-up jingle: three short tones of 1500 Hz, three of 2300 Hz.
    for (int i = 0; i < 3; ++i) speaker.play(makeTone(1500, 0.5f));
    for (int i = 0; i < 3; ++i) speaker.play(makeTone(2300, 0.5f));
    speaker.finish();
    EXPECT_EQ(speaker_calls.calls(),
              (std::vector<std::uint32_t>{kPitClockHz / 1500, kPitClockHz / 2300, 0}));
    // Played out, then again: a new run of tones starts the speaker again.
    speaker.play(makeTone(80, 0.1f));
    speaker.finish();
  }
  EXPECT_EQ(
      speaker_calls.calls(),
      (std::vector<std::uint32_t>{kPitClockHz / 1500, kPitClockHz / 2300, 0, kPitClockHz / 80, 0}));
}

TEST(PcSpeaker, EndingWhileATonePlaysSilencesTheSpeakerAtOnce) {
  SpeakerCalls speaker_calls;
  const auto started = std::chrono::steady_clock::now();
  {
    PcSpeaker speaker([&](std::uint32_t divisor) { speaker_calls.sound(divisor); });
    speaker.play(makeTone(80, 1000));  // about 55 seconds
    while (speaker_calls.calls().empty()) {
      ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20))
          << "the tone never started";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(speaker_calls.calls(), (std::vector<std::uint32_t>{kPitClockHz / 80, 0}));
}

}  // namespace
}  // namespace chroma80
