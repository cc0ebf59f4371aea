// A DRM device for the KMS display's tests: connectors with their modes and EDIDs, encoders,
// CRTCs scanning out framebuffers, dumb buffers, page flips, a vblank counter and DRM master, kept
// in memory shared with the test's parent process, so that a test can kill the process that runs
// the display and look at what it left behind. Every call is a few stores: safe from the
// front-end's signal handlers. Events (a flip done, a vblank reached) make a pipe readable.
//
// Flips complete at once, unless the vblanks are the test's to step (manual_vblanks): then a flip
// completes, and an event asked for fires, when the test calls stepVblank.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "platform/kms/drm_device.h"

namespace chroma80::testing {

inline constexpr int kFakeConnectors = 3;
inline constexpr int kFakeCrtcs = 3;
inline constexpr int kFakeModes = 6;
inline constexpr int kFakeBuffers = 8;
inline constexpr int kFakeBufferPixels = 1920 * 1080;
// The framebuffer the console had before the program, on every CRTC that was on.
inline constexpr std::uint32_t kFoundFramebuffer = 99;

struct FakeConnector {
  std::uint32_t type = 0;
  bool connected = false;
  int mode_count = 0;
  DisplayMode modes[kFakeModes];
  int edid_bytes = 0;
  std::uint8_t edid[256];
};

struct FakeCrtc {
  std::atomic<std::uint32_t> framebuffer;
  std::atomic<bool> has_mode;
  DisplayMode mode;
  std::atomic<std::uint32_t> connector;  // the one it drives (one at most here), 0 for none
  std::atomic<std::uint32_t> flip_to;    // a flip asked, not yet done
  std::atomic<bool> flip_done_unread;
  std::atomic<int> mode_sets;
  std::atomic<int> flips;
};

struct FakeBuffer {
  std::atomic<bool> used;
  int width, height;
  std::uint32_t pixels[kFakeBufferPixels];
};

struct FakeDrmState {
  FakeConnector connectors[kFakeConnectors];
  FakeCrtc crtcs[kFakeCrtcs];
  FakeBuffer buffers[kFakeBuffers];
  std::atomic<bool> master;
  std::atomic<int> master_drops;
  std::atomic<int> master_sets;
  // The output takes only the modes its connector lists (as a panel behind a scaler does).
  std::atomic<bool> only_listed_modes;
  std::atomic<bool> has_vblanks;
  std::atomic<bool> manual_vblanks;
  std::atomic<std::uint64_t> vblank;
  std::atomic<std::uint64_t> vblank_asked;  // 0: none
  std::atomic<bool> vblank_fired_unread;
  std::atomic<int> kernel_log_bytes;
  char kernel_log[1024];
  int event_pipe[2];
};

// IDs: connector i is 1 + i, its encoder 11 + i (on CRTC i), CRTC i is 21 + i; framebuffer n is
// 1 + n. Each connector starts disconnected; the CRTCs start as the console had them: CRTC 0 on
// kFoundFramebuffer in 1024x768, driving connector 0.
FakeDrmState* makeFakeDrmState();
void releaseFakeDrmState(FakeDrmState* state);

// Connects connector i with the given type, modes (the first preferred) and EDID.
void connect(FakeDrmState& state, int connector, std::uint32_t type,
             std::initializer_list<DisplayMode> modes, std::span<const std::uint8_t> edid = {});
// A mode as a connector lists it, by the CVT-like numbers given.
DisplayMode listedMode(int width, int height, int refresh_hz, bool preferred = false);

// The vblank counter one on: flips asked complete, an event asked for at it fires.
void stepVblank(FakeDrmState& state);

// The pixels CRTC i scans out, or null where it shows no buffer of the program's.
const FakeBuffer* shownBuffer(const FakeDrmState& state, int crtc);

class FakeDrm final : public DrmDevice {
 public:
  explicit FakeDrm(FakeDrmState& state) : state_(state) {}
  int eventFd() override { return state_.event_pipe[0]; }
  bool resources(DrmResources& found) override;
  bool getCrtc(std::uint32_t crtc, DrmCrtcState& found) override;
  bool setCrtc(std::uint32_t crtc, std::uint32_t framebuffer, std::uint32_t x, std::uint32_t y,
               const std::uint32_t* connectors, std::size_t count,
               const DisplayMode* mode) override;
  bool makeBuffer(int width, int height, DumbBuffer& buffer) override;
  void freeBuffer(DumbBuffer& buffer) override;
  bool pageFlip(std::uint32_t crtc, std::uint32_t framebuffer) override;
  bool vblankCount(std::uint32_t crtc, std::uint64_t& sequence) override;
  bool askVblank(std::uint32_t crtc, std::uint64_t sequence) override;
  bool readEvents(DrmEventSink& sink) override;
  bool isMaster() override { return state_.master; }
  bool setMaster() override;
  bool dropMaster() override;
  bool logToKernel(const std::string& line) override;

 private:
  FakeCrtc* crtcOf(std::uint32_t id);
  FakeDrmState& state_;
};

}  // namespace chroma80::testing
