#include "platform/web/web_speaker.h"

#include <algorithm>

#include "platform/audio/square_wave.h"

namespace chroma80 {

std::optional<Frame> WebSpeaker::audioNow(double now_ms) {
  const std::optional<Frame> frame = output_.now();
  if (!frame) {
    if (stream_) {
      for (const Tone& tone : stream_->abandon()) queue(tone, now_ms);
    }
    return std::nullopt;
  }
  if (!stream_) {
    sample_rate_hz_ = output_.sampleRateHz();
    stream_ = std::make_unique<ToneStream>(sample_rate_hz_, kSpeakerLevel);
  }
  return frame;
}

void WebSpeaker::forgetHeard(double now_ms) {
  while (!silent_ends_ms_.empty() && silent_ends_ms_.front() <= now_ms) silent_ends_ms_.pop_front();
}

bool WebSpeaker::hasRoom(double now_ms) {
  forgetHeard(now_ms);
  if (!silent_ends_ms_.empty()) return silent_ends_ms_.size() < kToneQueueCapacity;
  return !stream_ || !stream_->full();
}

void WebSpeaker::queue(const Tone& tone, double now_ms) {
  forgetHeard(now_ms);
  // Tones wait their turn behind silent ones, so that the order of the queue holds.
  if (silent_ends_ms_.empty() && audioNow(now_ms)) {
    stream_->queue(tone);  // rendered at the next wait, with the rest of its signal
    return;
  }
  const double start = silent_ends_ms_.empty() ? now_ms : silent_ends_ms_.back();
  silent_ends_ms_.push_back(start + tone.seconds() * 1000);
}

bool WebSpeaker::busy(double now_ms) {
  // Audio that stopped gives its tones to the wall clock first.
  const std::optional<Frame> now = stream_ ? audioNow(now_ms) : std::nullopt;
  forgetHeard(now_ms);
  if (!silent_ends_ms_.empty()) return true;
  return now && stream_->busy(*now);
}

void WebSpeaker::pump(double now_ms) {
  if (!rendering()) return;  // the audio clock is not asked for nothing
  const std::optional<Frame> now = audioNow(now_ms);
  if (!now) return;
  stream_->renderUntil(
      *now, [this](std::span<const float> block, Frame start) { output_.play(block, start); });
}

std::optional<double> WebSpeaker::nextWakeMs(double now_ms) {
  forgetHeard(now_ms);
  std::optional<double> wake;
  if (!silent_ends_ms_.empty()) wake = silent_ends_ms_.front();
  if (!stream_) return wake;
  const std::optional<Frame> frame = output_.now();
  if (!frame) return wake;
  std::optional<double> audio_wake;
  if (const std::optional<Frame> render = stream_->nextRender()) {
    audio_wake =
        now_ms + static_cast<double>(std::max<Frame>(0, *render - *frame)) * 1000 / sample_rate_hz_;
  } else if (stream_->busy(*frame)) {
    // Nothing left to render: wake when the last block has sounded, for finish.
    audio_wake = now_ms + 1000.0 * ToneStream::kBlockFrames / sample_rate_hz_;
  }
  if (audio_wake && (!wake || *audio_wake < *wake)) wake = audio_wake;
  return wake;
}

}  // namespace chroma80
