#include "platform/vt/pc_speaker.h"

#include <pthread.h>

#include <chrono>
#include <csignal>

#include "platform/signals/ending_signals.h"
#include "platform/signals/signals_held.h"

namespace chroma80 {
namespace {

constexpr std::chrono::milliseconds kKeySlice{10};  // keys are taken this often while waiting

// A thread starts with its creator's signal mask: blocked here while it is made, the ending
// signals never reach the player, not even before its first instruction.
template <typename Body>
std::thread startWithEndingSignalsBlocked(Body body) {
  const SignalsHeld held(endingSignalSet());
  return std::thread(std::move(body));
}

}  // namespace

PcSpeaker::PcSpeaker(std::function<void(std::uint32_t)> sound)
    : sound_(std::move(sound)), player_(startWithEndingSignalsBlocked([this] { playQueue(); })) {}

PcSpeaker::~PcSpeaker() {
  queue_.close();
  player_.join();
}

void PcSpeaker::play(const Tone& tone) {
  while (!queue_.push({tone, nullptr}, kKeySlice)) takeKeys();
}

void PcSpeaker::finish() {
  const auto limit =
      std::chrono::milliseconds(static_cast<long>(queue_.queuedSeconds() * 1000) + 1000);
  queue_.waitUntilPlayed(limit);
}

void PcSpeaker::playQueue() {
  // The program thread takes the ending signals: a handler that gives the VT back for one of
  // them never runs here, in the middle of setting a pitch. The faults stay open: one on this
  // thread runs the handler here, where a blocked one would end the process with the VT taken.
  const sigset_t ending = endingSignalSet();
  ::pthread_sigmask(SIG_SETMASK, &ending, nullptr);
  using SteadyClock = std::chrono::steady_clock;
  while (std::optional<PreparedTone> tone = queue_.takeWaiting()) {
    SteadyClock::time_point end = SteadyClock::now();
    std::uint32_t sounding = 0;
    while (tone) {
      if (tone->tone.divisor != sounding) {
        sounding = tone->tone.divisor;
        sound_(sounding);
      }
      end += std::chrono::duration_cast<SteadyClock::duration>(
          std::chrono::duration<double>(tone->tone.seconds()));
      if (!queue_.sleepUntil(end)) break;
      tone = queue_.take();
    }
    sound_(0);
    queue_.markPlayedOut();
  }
}

}  // namespace chroma80
