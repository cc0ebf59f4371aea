// A DRM device (/dev/dri/cardN) as the KMS display uses it: one small interface over libdrm's
// mode setting, so that the display and its restorer run against a recording fake in the tests.
// The calls that give the display back (setCrtc, dropMaster) run in signal handlers too: a
// realisation keeps those async-signal-safe (system calls only, no allocation, no locks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/errors.h"
#include "platform/kms/display_mode.h"

namespace chroma80 {

// No DRM device to use, or one that failed mid-run.
class DrmError : public Failure {
 public:
  explicit DrmError(const std::string& why) : Failure(ExitStatus::CannotStart, why) {}
};

struct DrmConnector {
  std::uint32_t id = 0;
  std::uint32_t type = 0;        // DRM_MODE_CONNECTOR_*
  std::uint32_t type_index = 0;  // the 1 of VGA-1
  bool connected = false;
  std::uint32_t encoder = 0;  // the one driving it now, 0 for none
  std::vector<std::uint32_t> encoders;
  std::vector<DisplayMode> modes;  // as the kernel lists them
  std::vector<std::uint8_t> edid;  // empty where the monitor gave none
};

struct DrmEncoder {
  std::uint32_t id = 0;
  std::uint32_t crtc = 0;            // the one it is on now, 0 for none
  std::uint32_t possible_crtcs = 0;  // a bit for each CRTC, by its index in the resources
};

struct DrmResources {
  std::vector<std::uint32_t> crtcs;
  std::vector<DrmConnector> connectors;  // in the kernel's order
  std::vector<DrmEncoder> encoders;
};

// A CRTC as found: what it scans out, from where, in which mode (none: off).
struct DrmCrtcState {
  std::uint32_t id = 0;
  std::uint32_t framebuffer = 0;
  std::uint32_t x = 0, y = 0;
  bool has_mode = false;
  DisplayMode mode;
};

// A dumb buffer, mapped, with a framebuffer made of it: 32-bit xRGB pixels.
struct DumbBuffer {
  std::uint32_t handle = 0;
  std::uint32_t framebuffer = 0;
  int width = 0, height = 0;
  std::uint32_t pitch_bytes = 0;
  std::uint8_t* memory = nullptr;
  std::size_t size = 0;
};

// What readEvents found: each flip that completed and each vblank event asked for.
class DrmEventSink {
 public:
  virtual ~DrmEventSink() = default;
  virtual void flipDone(std::uint32_t crtc) = 0;
  virtual void vblankReached(std::uint32_t crtc, std::uint64_t sequence) = 0;
};

// Every call says whether it worked; a failed one leaves errno set.
class DrmDevice {
 public:
  virtual ~DrmDevice() = default;

  // Readable when an event (a flip done, a vblank reached) waits.
  virtual int eventFd() = 0;
  virtual bool resources(DrmResources& found) = 0;
  virtual bool getCrtc(std::uint32_t crtc, DrmCrtcState& state) = 0;
  // Scans out the framebuffer on the CRTC in the mode, to the connectors; a null mode (with no
  // framebuffer and no connectors) turns the CRTC off. Async-signal-safe.
  virtual bool setCrtc(std::uint32_t crtc, std::uint32_t framebuffer, std::uint32_t x,
                       std::uint32_t y, const std::uint32_t* connectors, std::size_t count,
                       const DisplayMode* mode) = 0;
  virtual bool makeBuffer(int width, int height, DumbBuffer& buffer) = 0;
  virtual void freeBuffer(DumbBuffer& buffer) = 0;
  // Shows the framebuffer at the next vblank; flipDone says when it is shown.
  virtual bool pageFlip(std::uint32_t crtc, std::uint32_t framebuffer) = 0;
  // The vblank counter of the CRTC; false where the driver keeps none (QEMU's virtual GPUs).
  virtual bool vblankCount(std::uint32_t crtc, std::uint64_t& sequence) = 0;
  // vblankReached when the counter reaches the sequence.
  virtual bool askVblank(std::uint32_t crtc, std::uint64_t sequence) = 0;
  virtual bool readEvents(DrmEventSink& sink) = 0;

  virtual bool isMaster() = 0;
  virtual bool setMaster() = 0;
  // Async-signal-safe.
  virtual bool dropMaster() = 0;

  // A line for the kernel's log (/dev/kmsg), where dmesg shows it after the run.
  virtual bool logToKernel(const std::string& line) = 0;
};

// "VGA-1", "HDMI-A-2": the connector's name as the kernel and xrandr give it.
std::string connectorName(const DrmConnector& connector);

// The first DRM device with mode setting and a connected output that this process can be master
// of; none where there is none (reason says why).
std::unique_ptr<DrmDevice> openLinuxDrm(std::string& reason);

}  // namespace chroma80
