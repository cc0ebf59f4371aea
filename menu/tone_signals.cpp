/*
 * Keeps each signal as a constant series of tones, which playSignal hands to the console one by
 * one in order.
 */
#include "menu/tone_signals.h"

#include <array>

namespace chroma80 {
namespace {

// Three equal tones back to back are heard as one tone three times as long.
constexpr std::array<SignalTone, 6> kStartupJingle{
    {{1500, 0.5}, {1500, 0.5}, {1500, 0.5}, {2300, 0.5}, {2300, 0.5}, {2300, 0.5}}};
constexpr std::array<SignalTone, 3> kAcknowledgeChirp{{{2200, 0.5}, {2200, 0.5}, {2200, 0.5}}};
// Three tones of 3 ticks make 9 ticks, about half a second at 1193182 / 65536 = 18.2 ticks a
// second; the chirp's 1.5 ticks last about 0.08 seconds.
constexpr std::array<SignalTone, 3> kErrorBuzz{{{80, 3}, {80, 3}, {80, 3}}};
constexpr std::array<SignalTone, 3> kReturnTone{{{1500, 1}, {1500, 1}, {1500, 1}}};

}  // namespace

std::span<const SignalTone> tonesOf(ToneSignal signal) {
  switch (signal) {
    case ToneSignal::StartupJingle:
      // The span points into an array with static storage, so it stays valid after the return.
      return kStartupJingle;
    case ToneSignal::AcknowledgeChirp:
      return kAcknowledgeChirp;
    case ToneSignal::ErrorBuzz:
      return kErrorBuzz;
    case ToneSignal::ReturnTone:
      return kReturnTone;
  }
  // Reached only by a value outside the enum; the empty span makes playSignal play nothing.
  return {};
}

std::string_view signalName(ToneSignal signal) {
  switch (signal) {
    case ToneSignal::StartupJingle:
      return "StartupJingle";
    case ToneSignal::AcknowledgeChirp:
      return "AcknowledgeChirp";
    case ToneSignal::ErrorBuzz:
      return "ErrorBuzz";
    case ToneSignal::ReturnTone:
      return "ReturnTone";
  }
  return "?";
}

void playSignal(Console& console, ToneSignal signal) {
  for (const SignalTone& tone : tonesOf(signal)) {
    console.playTone(tone.frequency_hz, tone.duration_ticks);
  }
}

}  // namespace chroma80
