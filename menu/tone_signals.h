// The four tone signals: each a fixed series of tones that only queues on the speaker, so the
// signal sounds while the program goes on drawing.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "console/console.h"

namespace chroma80 {

enum class ToneSignal : std::uint8_t { StartupJingle, AcknowledgeChirp, ErrorBuzz, ReturnTone };

struct SignalTone {
  float frequency_hz;
  float duration_ticks;
};

std::span<const SignalTone> tonesOf(ToneSignal signal);
std::string_view signalName(ToneSignal signal);
void playSignal(Console& console, ToneSignal signal);

}  // namespace chroma80
