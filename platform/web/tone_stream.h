// The page's speaker samples: queued tones rendered by the band-limited square wave in blocks laid
// end to end on the audio clock, pulled as the sound device's callback pulls them natively. A tone
// is taken off the queue when the block that starts it is rendered; tones queued while a stream
// sounds join it without a gap, the wave's phase carried on; when the queue runs dry the stream
// ends in silence and the next tone starts a new one. Pure: frames in, blocks out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "console/tone.h"
#include "platform/audio/square_wave.h"

namespace chroma80 {

using Frame = std::int64_t;  // a sample's place on the audio clock

class ToneStream {
 public:
  // Each block is handed out with the frame at which it is to start sounding.
  using BlockSink = std::function<void(std::span<const float> block, Frame start)>;

  // About 21 ms at 48 kHz, as small as the browser's timers keep up with.
  static constexpr std::size_t kBlockFrames = 1024;
  // A stream keeps this many blocks rendered ahead of the audio clock.
  static constexpr Frame kLeadBlocks = 3;

  ToneStream(double sample_rate_hz, float level);

  bool full() const { return tones_.size() >= kToneQueueCapacity; }
  void queue(const Tone& tone) { tones_.push_back(wave_.prepare(tone)); }

  // Renders the blocks due by now + the lead. A new stream starts one block after now, so that
  // its first block reaches the device whole.
  void renderUntil(Frame now, const BlockSink& sink);

  // The frame at which renderUntil must run again, or none while there is nothing to render.
  std::optional<Frame> nextRender() const;
  // True while a tone waits or a rendered block has still to sound at now.
  bool busy(Frame now) const { return !tones_.empty() || stream_end_ || heard_until_ > now; }

  // Gives up the stream where the audio clock stopped: the tones not yet taken come back, so that
  // they can be waited out another way.
  std::deque<Tone> abandon();

 private:
  std::optional<PreparedTone> takeTone();

  SquareWave wave_;
  std::deque<PreparedTone> tones_;
  std::vector<float> block_;
  std::optional<Frame> stream_end_;  // where the next block of a running stream starts
  Frame heard_until_ = 0;            // the end of the last block rendered
};

}  // namespace chroma80
