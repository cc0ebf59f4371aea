/*
 * Plays a display device in memory, so that mode sets, page flips and vblank requests change plain
 * state a test can inspect. A flip or vblank that completes first raises an unread flag in that
 * state, then writes a byte to a pipe; readEvents drains the pipe and turns the flags into sink
 * calls. With manual_vblanks set, flips and requests for a future vblank wait for stepVblank, and
 * otherwise they complete within the call that asks. The state must be made by makeFakeDrmState,
 * which opens the pipe, and given back through releaseFakeDrmState.
 */
#include "tests/fake_drm.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace chroma80::testing {
namespace {

// An id is its kind's base plus an array index, so index 1 is connector 2, encoder 12 and CRTC 22.
// Zero stays free to mean none.
constexpr std::uint32_t kFirstConnector = 1;
constexpr std::uint32_t kFirstEncoder = 11;
constexpr std::uint32_t kFirstCrtc = 21;

// The byte only makes the pipe readable; what happened is told by the unread flags. A write that
// fails because the pipe is full loses nothing, as the pipe is readable already.
void wake(FakeDrmState& state) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(state.event_pipe[1], &byte, 1);
}

void completeFlip(FakeDrmState& state, FakeCrtc& crtc) {
  // Taking the pending id and clearing it in one exchange lets a flip complete only once. The flag
  // is raised before the wake, so a reader woken by the byte finds it.
  const std::uint32_t to = crtc.flip_to.exchange(0);
  if (to == 0) return;
  crtc.framebuffer = to;
  crtc.flip_done_unread = true;
  wake(state);
}

}  // namespace

DisplayMode listedMode(int width, int height, int refresh_hz, bool preferred) {
  DisplayMode mode;
  // Blanking about a fifth across and a twentieth down, as CVT's reduced blanking is near.
  mode.hdisplay = static_cast<std::uint16_t>(width);
  mode.hsync_start = static_cast<std::uint16_t>(width + 48);
  mode.hsync_end = static_cast<std::uint16_t>(width + 80);
  mode.htotal = static_cast<std::uint16_t>(width + 160);
  mode.vdisplay = static_cast<std::uint16_t>(height);
  mode.vsync_start = static_cast<std::uint16_t>(height + 3);
  mode.vsync_end = static_cast<std::uint16_t>(height + 9);
  mode.vtotal = static_cast<std::uint16_t>(height + height / 20 + 10);
  // Pixel clock is total pixels per frame times frames per second, cut to whole kHz. For 1024x768
  // at 60, the totals are 1184 and 768 + 38 + 10 = 816, which gives 57968. The cast makes the
  // whole product 64-bit.
  mode.clock_khz = static_cast<std::uint32_t>(static_cast<std::uint64_t>(mode.htotal) *
                                              mode.vtotal * refresh_hz / 1000);
  mode.vrefresh = static_cast<std::uint32_t>(refresh_hz);
  mode.flags = kModeFlagPositiveHsync | kModeFlagNegativeVsync;
  mode.type = preferred ? kModeTypePreferred : 0;
  std::snprintf(mode.name.data(), mode.name.size(), "%dx%d", width, height);
  return mode;
}

// The shared anonymous mapping stays common to this process and children forked after it, so each
// sees the other's changes. The state starts as a console would leave it: master held, and the
// first CRTC lit on the first connector.
FakeDrmState* makeFakeDrmState() {
  void* memory = ::mmap(nullptr, sizeof(FakeDrmState), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  auto* state = new (memory) FakeDrmState{};
  if (::pipe2(state->event_pipe, O_NONBLOCK | O_CLOEXEC) != 0) throw std::bad_alloc();
  state->master = true;
  state->has_vblanks = true;
  state->vblank = 1000;
  FakeCrtc& console = state->crtcs[0];
  console.framebuffer = kFoundFramebuffer;
  console.has_mode = true;
  console.mode = listedMode(1024, 768, 60, true);
  console.connector = kFirstConnector;
  return state;
}

void releaseFakeDrmState(FakeDrmState* state) {
  ::close(state->event_pipe[0]);
  ::close(state->event_pipe[1]);
  // The object was built by placement new in mapped memory, so its destructor is called by hand,
  // before the memory goes.
  state->~FakeDrmState();
  ::munmap(state, sizeof(FakeDrmState));
}

// Here connector is an array index, not an id. Connecting again replaces the earlier modes and
// EDID, and an EDID longer than its array is cut to fit.
void connect(FakeDrmState& state, int connector, std::uint32_t type,
             std::initializer_list<DisplayMode> modes, std::span<const std::uint8_t> edid) {
  FakeConnector& kept = state.connectors[connector];
  kept.type = type;
  kept.connected = true;
  kept.mode_count = 0;
  for (const DisplayMode& mode : modes) kept.modes[kept.mode_count++] = mode;
  kept.edid_bytes = static_cast<int>(std::min(edid.size(), sizeof kept.edid));
  std::copy_n(edid.begin(), kept.edid_bytes, kept.edid);
}

// Completes pending flips on every CRTC, then the vblank request if its count is reached. With the
// count at 1000 and 1002 asked for, the first step leaves the request pending and the second fires
// it.
void stepVblank(FakeDrmState& state) {
  const std::uint64_t now = ++state.vblank;
  for (FakeCrtc& crtc : state.crtcs) completeFlip(state, crtc);
  const std::uint64_t asked = state.vblank_asked;
  if (asked != 0 && asked <= now) {
    state.vblank_asked = 0;
    state.vblank_fired_unread = true;
    wake(state);
  }
}

// Framebuffer ids are slot numbers plus one. Null comes back for a dark CRTC, for an id beyond the
// pool and for a slot since freed.
const FakeBuffer* shownBuffer(const FakeDrmState& state, int crtc) {
  const std::uint32_t framebuffer = state.crtcs[crtc].framebuffer;
  if (framebuffer == 0 || framebuffer > kFakeBuffers) return nullptr;
  const FakeBuffer& buffer = state.buffers[framebuffer - 1];
  return buffer.used ? &buffer : nullptr;
}

FakeCrtc* FakeDrm::crtcOf(std::uint32_t id) {
  if (id < kFirstCrtc || id >= kFirstCrtc + kFakeCrtcs) return nullptr;
  return &state_.crtcs[id - kFirstCrtc];
}

bool FakeDrm::resources(DrmResources& found) {
  found = {};
  for (int i = 0; i < kFakeCrtcs; ++i) {
    const auto index = static_cast<std::uint32_t>(i);
    found.crtcs.push_back(kFirstCrtc + index);
    // Each encoder can drive its own CRTC only.
    std::uint32_t on = 0;
    for (int c = 0; c < kFakeCrtcs; ++c) {
      if (state_.crtcs[c].connector == kFirstConnector + index) on = kFirstCrtc + c;
    }
    found.encoders.push_back({kFirstEncoder + index, on, 1U << index});
  }
  for (int i = 0; i < kFakeConnectors; ++i) {
    const FakeConnector& connector = state_.connectors[i];
    const auto index = static_cast<std::uint32_t>(i);
    DrmConnector& kept = found.connectors.emplace_back();
    kept.id = kFirstConnector + index;
    kept.type = connector.type;
    kept.type_index = 1;
    // Counts earlier connectors of the same type, so types A, B, A are numbered 1, 1, 2.
    for (int j = 0; j < i; ++j) kept.type_index += state_.connectors[j].type == connector.type;
    kept.connected = connector.connected;
    kept.encoders = {kFirstEncoder + index};
    // Connector and encoder share an index, so this needs an encoder, and thus a CRTC, for every
    // connector; the encoders must be filled in first.
    kept.encoder = found.encoders[index].crtc != 0 ? kFirstEncoder + index : 0;
    kept.modes.assign(connector.modes, connector.modes + connector.mode_count);
    kept.edid.assign(connector.edid, connector.edid + connector.edid_bytes);
  }
  return true;
}

bool FakeDrm::getCrtc(std::uint32_t id, DrmCrtcState& found) {
  FakeCrtc* crtc = crtcOf(id);
  if (!crtc) {
    errno = ENOENT;
    return false;
  }
  found = {id, crtc->framebuffer, 0, 0, crtc->has_mode, crtc->mode};
  return true;
}

bool FakeDrm::setCrtc(std::uint32_t id, std::uint32_t framebuffer, std::uint32_t, std::uint32_t,
                      const std::uint32_t* connectors, std::size_t count, const DisplayMode* mode) {
  FakeCrtc* crtc = crtcOf(id);
  if (!crtc || !state_.master) {
    // An unknown id is reported ahead of missing master.
    errno = crtc ? EACCES : ENOENT;
    return false;
  }
  // The listed-mode check runs before any change, so a refused mode leaves the CRTC as it was.
  // Turning the CRTC off, with a null mode, skips it.
  if (mode && count == 1 && state_.only_listed_modes) {
    const FakeConnector& connector = state_.connectors[connectors[0] - kFirstConnector];
    const bool listed = std::any_of(connector.modes, connector.modes + connector.mode_count,
                                    [mode](const DisplayMode& m) { return sameTiming(m, *mode); });
    if (!listed) {
      errno = EINVAL;
      return false;
    }
  }
  crtc->framebuffer = mode ? framebuffer : 0;
  crtc->has_mode = mode != nullptr;
  crtc->mode = mode ? *mode : DisplayMode{};
  crtc->connector = mode && count > 0 ? connectors[0] : 0;
  // A mode set discards a flip still pending, and no flipDone follows for it.
  crtc->flip_to = 0;
  ++crtc->mode_sets;
  return true;
}

bool FakeDrm::makeBuffer(int width, int height, DumbBuffer& buffer) {
  if (static_cast<long>(width) * height > kFakeBufferPixels) {
    errno = ENOMEM;
    return false;
  }
  for (int i = 0; i < kFakeBuffers; ++i) {
    FakeBuffer& kept = state_.buffers[i];
    if (kept.used) continue;
    kept.used = true;
    kept.width = width;
    kept.height = height;
    // Slots are reused, so the last owner's pixels are cleared here.
    std::fill_n(kept.pixels, width * height, 0);
    // Slot 2 gets handle 102 and framebuffer 3; freeBuffer finds the slot again from the
    // framebuffer id alone.
    buffer.handle = static_cast<std::uint32_t>(100 + i);
    buffer.framebuffer = static_cast<std::uint32_t>(1 + i);
    buffer.width = width;
    buffer.height = height;
    buffer.pitch_bytes = static_cast<std::uint32_t>(width) * 4;
    buffer.memory = reinterpret_cast<std::uint8_t*>(kept.pixels);
    buffer.size = static_cast<std::size_t>(width) * height * 4;
    return true;
  }
  errno = ENOMEM;
  return false;
}

void FakeDrm::freeBuffer(DumbBuffer& buffer) {
  if (buffer.framebuffer >= 1 && buffer.framebuffer <= kFakeBuffers) {
    state_.buffers[buffer.framebuffer - 1].used = false;
  }
  buffer = {};
}

bool FakeDrm::pageFlip(std::uint32_t id, std::uint32_t framebuffer) {
  FakeCrtc* crtc = crtcOf(id);
  if (!crtc || !state_.master || !crtc->has_mode || crtc->flip_to != 0) {
    // A pending flip gives EBUSY even when master is also missing; EACCES covers no master or no
    // mode.
    errno = !crtc ? ENOENT : (crtc->flip_to != 0 ? EBUSY : EACCES);
    return false;
  }
  crtc->flip_to = framebuffer;
  ++crtc->flips;
  if (!state_.manual_vblanks) completeFlip(state_, *crtc);
  return true;
}

bool FakeDrm::vblankCount(std::uint32_t, std::uint64_t& sequence) {
  if (!state_.has_vblanks) {
    errno = EOPNOTSUPP;
    return false;
  }
  sequence = state_.vblank;
  return true;
}

// Holds one request at a time, a later one replacing it. A count already reached fires at once,
// even with manual vblanks.
bool FakeDrm::askVblank(std::uint32_t, std::uint64_t sequence) {
  if (!state_.has_vblanks) {
    errno = EOPNOTSUPP;
    return false;
  }
  state_.vblank_asked = sequence;
  if (!state_.manual_vblanks || sequence <= state_.vblank) {
    // Without a test to step them, the vblanks run on as fast as they are asked for.
    if (state_.vblank < sequence) state_.vblank = sequence;
    state_.vblank_asked = 0;
    state_.vblank_fired_unread = true;
    wake(state_);
  }
  return true;
}

bool FakeDrm::readEvents(DrmEventSink& sink) {
  char bytes[64];
  // The pipe does not block, so the loop ends once it is empty. Draining before looking at the
  // flags matters: a completion arriving in between leaves its byte behind, and the next poll
  // wakes again.
  while (::read(state_.event_pipe[0], bytes, sizeof bytes) > 0) {
  }
  for (int i = 0; i < kFakeCrtcs; ++i) {
    if (state_.crtcs[i].flip_done_unread.exchange(false)) {
      sink.flipDone(kFirstCrtc + static_cast<std::uint32_t>(i));
    }
  }
  // Passes the current count, which may be past the one asked for.
  if (state_.vblank_fired_unread.exchange(false)) sink.vblankReached(kFirstCrtc, state_.vblank);
  return true;
}

bool FakeDrm::setMaster() {
  state_.master = true;
  ++state_.master_sets;
  return true;
}

bool FakeDrm::dropMaster() {
  if (!state_.master) {
    errno = EINVAL;
    return false;
  }
  state_.master = false;
  ++state_.master_drops;
  return true;
}

bool FakeDrm::logToKernel(const std::string& line) {
  const int at = state_.kernel_log_bytes;
  const int room = static_cast<int>(sizeof state_.kernel_log) - at - 1;
  // One byte at the end of the log is always kept back. A line that does not fit is cut and loses
  // its newline: with room for 5, "abcdefg" is stored as "abcde" and still returns true, while the
  // next call finds no room and returns false.
  const int length = std::min(room, static_cast<int>(line.size()) + 1);
  if (length <= 0) return false;
  std::memcpy(state_.kernel_log + at, (line + "\n").data(), static_cast<std::size_t>(length));
  state_.kernel_log_bytes = at + length;
  return true;
}

}  // namespace chroma80::testing
