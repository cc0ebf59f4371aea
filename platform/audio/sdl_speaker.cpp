#include "platform/audio/sdl_speaker.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/audio/silent_speaker.h"
#include "platform/files/quiet_standard_error.h"

namespace chroma80 {
namespace {

constexpr int kSampleRateHz = 48000;
constexpr Uint16 kBufferSamples = 512;              // about 11 ms: a key's tone starts that soon
constexpr std::chrono::milliseconds kKeySlice{10};  // keys are taken this often while waiting
// The silence after the last tone before the device's thread sleeps: several of its buffers.
constexpr double kIdleSeconds = 0.1;

}  // namespace

SdlSpeaker::SdlSpeaker() {
  const QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw std::runtime_error(SDL_GetError());
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRateHz;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 1;
  wanted.samples = kBufferSamples;
  wanted.callback = callback;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    const std::string reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    throw std::runtime_error(reason);
  }
  wave_ = std::make_unique<SquareWave>(obtained.freq, kSpeakerLevel);
  feed_ = std::make_unique<SpeakerFeed>(queue_, *wave_,
                                        static_cast<std::size_t>(kIdleSeconds * obtained.freq));
  buffer_seconds_ = 2.0 * obtained.samples / obtained.freq;
  SDL_PauseAudioDevice(device_, 0);
}

SdlSpeaker::~SdlSpeaker() {
  queue_.close();  // a sleeping callback returns, so that SDL can stop the device's thread
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSpeaker::play(const Tone& tone) {
  const PreparedTone prepared = wave_->prepare(tone);
  while (!queue_.push(prepared, kKeySlice)) takeKeys();
}

void SDLCALL SdlSpeaker::callback(void* self, Uint8* stream, int length) {
  static_cast<SdlSpeaker*>(self)->feed_->fill(std::span(
      reinterpret_cast<float*>(stream), static_cast<std::size_t>(length) / sizeof(float)));
}

void SdlSpeaker::finish() {
  const auto limit =
      std::chrono::milliseconds(static_cast<long>(queue_.queuedSeconds() * 1000) + 1000);
  if (queue_.waitUntilPlayed(limit)) {
    // The last samples are still in the device's buffer.
    std::this_thread::sleep_for(std::chrono::duration<double>(buffer_seconds_));
  }
}

std::unique_ptr<QueueingSpeaker> openSpeaker(bool want_sound, std::string& why_silent) {
  why_silent.clear();
  if (!want_sound) return std::make_unique<SilentSpeaker>();
  try {
    return std::make_unique<SdlSpeaker>();
  } catch (const std::runtime_error& error) {
    why_silent = error.what();
    return std::make_unique<SilentSpeaker>();
  }
}

}  // namespace chroma80
