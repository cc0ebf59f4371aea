#include "platform/web/tone_stream.h"

namespace chroma80 {

ToneStream::ToneStream(double sample_rate_hz, float level)
    : wave_(sample_rate_hz, level), block_(kBlockFrames) {}

void ToneStream::renderUntil(Frame now, const BlockSink& sink) {
  constexpr auto kBlock = static_cast<Frame>(kBlockFrames);
  if (!stream_end_) {
    if (tones_.empty()) return;
    stream_end_ = now + kBlock;
  } else if (*stream_end_ < now) {
    // The page was held up past the rendered sound (a busy or throttled tab): go on from now
    // rather than schedule blocks in the past, which would sound on top of each other.
    stream_end_ = now + kBlock;
  }
  while (*stream_end_ < now + kLeadBlocks * kBlock) {
    const bool sounding = wave_.fill(block_, [this] { return takeTone(); });
    sink(block_, *stream_end_);
    heard_until_ = *stream_end_ + kBlock;
    if (!sounding && tones_.empty()) {
      // As the device's next callback would, let the wave find the queue empty, so that the next
      // stream starts its first tone from the beginning of a period.
      float settle = 0;
      wave_.fill(std::span(&settle, 1), [] { return std::optional<PreparedTone>(); });
      stream_end_.reset();
      return;
    }
    *stream_end_ += kBlock;
  }
}

std::optional<PreparedTone> ToneStream::takeTone() {
  if (tones_.empty()) return std::nullopt;
  const PreparedTone tone = tones_.front();
  tones_.pop_front();
  return tone;
}

std::optional<Frame> ToneStream::nextRender() const {
  if (stream_end_) return *stream_end_ - (kLeadBlocks - 1) * static_cast<Frame>(kBlockFrames);
  if (!tones_.empty()) return Frame{0};
  return std::nullopt;
}

std::deque<Tone> ToneStream::abandon() {
  stream_end_.reset();
  heard_until_ = 0;
  std::deque<Tone> untaken;
  for (const PreparedTone& prepared : tones_) untaken.push_back(prepared.tone);
  tones_.clear();
  return untaken;
}

}  // namespace chroma80
