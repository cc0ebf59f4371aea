// The console front-end's cost, on the fake VT of the tests (a text console of 80x25 and a
// 1024x768 framebuffer) and on their fake DRM device (a CRT on VGA in the PC text mode, whose
// vblanks come as fast as they are asked for), the program in a child process as on a real VT:
// processor time and wake-ups while the menu waits for a key, and the time from a key's scan code
// to the new picture in the VT's memory. The kernel's own part (the VGA's memory, a real
// framebuffer) is not in these figures.
#include <linux/kd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/run_modes.h"
#include "bench/process_cost.h"
#include "platform/vt/console_platform.h"
#include "platform/vt/pc_speaker.h"
#include "tests/fake_drm.h"
#include "tests/fake_vt.h"

namespace chroma80 {
namespace {

using Clock = std::chrono::steady_clock;
using testing::FakeDrmState;
using testing::FakeVt;
using testing::FakeVtState;

// Something that changes whenever the picture does.
std::uint64_t pictureStamp(const FakeVtState& state, const FakeDrmState* drm) {
  if (drm) {
    const testing::FakeBuffer* shown = testing::shownBuffer(*drm, 0);
    if (!shown) return 0;
    std::uint64_t sum = drm->crtcs[0].framebuffer;
    for (int i = 0; i < shown->width * shown->height; i += 61) sum = sum * 31 + shown->pixels[i];
    return sum;
  }
  if (state.framebuffer_width == 0) return static_cast<std::uint64_t>(state.screen_writes.load());
  std::uint64_t sum = 0;
  const int pixels = state.framebuffer_width * state.framebuffer_height;
  for (int i = 0; i < pixels; i += 61) sum = sum * 31 + state.framebuffer[i];
  return sum;
}

pid_t startProgram(FakeVtState& state, int keys[2], FakeDrmState* drm) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  ::close(keys[1]);
  FakeVt vt(state, keys[0]);
  Font font = loadFont(std::nullopt);
  std::optional<testing::FakeDrm> fake_drm;
  if (drm) fake_drm.emplace(*drm);
  ConsolePlatform console(vt, font, {}, {fake_drm ? &*fake_drm : nullptr, {}, std::nullopt});
  PcSpeaker speaker([&console](std::uint32_t divisor) { console.sound(divisor); });
  LoopObserver quiet;
  ::_exit(runReportingFailures([&] {
    return runOnPlatform({console, console, speaker, console}, {"", "", "", ""}, quiet, {});
  }));
}

void waitUntil(const std::function<bool()>& condition) {
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (!condition() && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void measure(const char* what, bool framebuffer, bool kms) {
  FakeVtState* state = testing::makeFakeVtState(25, 80, framebuffer);
  FakeDrmState* drm = nullptr;
  if (kms) {
    drm = testing::makeFakeDrmState();
    testing::connect(*drm, 0, 1, {testing::listedMode(1024, 768, 60, true)});
  }
  int keys[2];
  if (::pipe(keys) != 0) return;
  const pid_t child = startProgram(*state, keys, drm);
  ::close(keys[0]);
  waitUntil([&] { return state->keyboard_mode == K_RAW && pictureStamp(*state, drm) != 0; });
  // The start-up jingle and the first frames are over after a second.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const ProcessCost before = processCost(child);
  constexpr double kIdleSeconds = 5;
  std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
  const CostRate idle = costRate(before, processCost(child), kIdleSeconds);

  // Down, Up, ... between the menu and the colour bars; each key once the tones have played.
  std::vector<double> latencies_ms;
  for (int i = 0; i < 20; ++i) {
    const std::uint8_t press[] = {0xE0, static_cast<std::uint8_t>(i % 2 == 0 ? 0x50 : 0x48), 0xE0,
                                  static_cast<std::uint8_t>(i % 2 == 0 ? 0xD0 : 0xC8)};
    const std::uint64_t stamp = pictureStamp(*state, drm);
    const auto sent = Clock::now();
    if (::write(keys[1], press, sizeof press) != sizeof press) break;
    while (pictureStamp(*state, drm) == stamp && Clock::now() - sent < std::chrono::seconds(5)) {
    }
    latencies_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  ::kill(child, SIGTERM);
  ::waitpid(child, nullptr, 0);
  ::close(keys[1]);
  testing::releaseFakeVtState(state);
  if (drm) testing::releaseFakeDrmState(drm);
  std::sort(latencies_ms.begin(), latencies_ms.end());
  std::printf("%-28s %10.2f %12.1f %12.2f %12.2f\n", what, idle.cpu_percent,
              idle.wakeups_per_second, latencies_ms[latencies_ms.size() / 2], latencies_ms.back());
}

}  // namespace
}  // namespace chroma80

int main() {
  std::printf("The console front-end on a fake VT: the menu waiting, then Down/Up 20 times\n");
  std::printf("%-28s %10s %12s %12s %12s\n", "console", "idle CPU %", "wake-ups/s", "key-to-pic ms",
              "worst ms");
  chroma80::measure("text (vcsa, 80x25)", false, false);
  chroma80::measure("framebuffer 1024x768", true, false);
  chroma80::measure("KMS 720x400 PC text mode", true, true);
}
