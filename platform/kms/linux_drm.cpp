// The DRM device through libdrm: the legacy mode-setting calls (drmModeSetCrtc, page flips), which
// every driver takes and which need no atomic commit to give the display back.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/kms/drm_device.h"

namespace chroma80 {
namespace {

// Copies a libdrm mode field by field. infoOf() is its mirror: a field left out of either is lost
// between reading a CRTC's mode and setting it again, so the two must change together.
DisplayMode modeOf(const drmModeModeInfo& info) {
  DisplayMode mode;
  mode.clock_khz = info.clock;
  mode.hdisplay = info.hdisplay;
  mode.hsync_start = info.hsync_start;
  mode.hsync_end = info.hsync_end;
  mode.htotal = info.htotal;
  mode.hskew = info.hskew;
  mode.vdisplay = info.vdisplay;
  mode.vsync_start = info.vsync_start;
  mode.vsync_end = info.vsync_end;
  mode.vtotal = info.vtotal;
  mode.vscan = info.vscan;
  mode.vrefresh = info.vrefresh;
  mode.flags = info.flags;
  mode.type = info.type;
  // The size check guards the copy in infoOf() too, since both move the whole array, terminator
  // and padding included.
  static_assert(sizeof mode.name == sizeof info.name);
  std::memcpy(mode.name.data(), info.name, sizeof info.name);
  return mode;
}

drmModeModeInfo infoOf(const DisplayMode& mode) {
  drmModeModeInfo info{};
  info.clock = mode.clock_khz;
  info.hdisplay = mode.hdisplay;
  info.hsync_start = mode.hsync_start;
  info.hsync_end = mode.hsync_end;
  info.htotal = mode.htotal;
  info.hskew = mode.hskew;
  info.vdisplay = mode.vdisplay;
  info.vsync_start = mode.vsync_start;
  info.vsync_end = mode.vsync_end;
  info.vtotal = mode.vtotal;
  info.vscan = mode.vscan;
  info.vrefresh = mode.vrefresh;
  info.flags = mode.flags;
  info.type = mode.type;
  std::memcpy(info.name, mode.name.data(), sizeof info.name);
  return info;
}

// Walks the connector's properties and stops at the first EDID that has bytes. The result stays
// empty where there is no such property or its blob cannot be read, so an empty vector means no
// EDID known.
std::vector<std::uint8_t> edidOf(int fd, const drmModeConnector& connector) {
  std::vector<std::uint8_t> edid;
  for (int i = 0; i < connector.count_props && edid.empty(); ++i) {
    drmModePropertyPtr property = drmModeGetProperty(fd, connector.props[i]);
    if (!property) continue;
    if (std::strcmp(property->name, "EDID") == 0 && (property->flags & DRM_MODE_PROP_BLOB)) {
      if (drmModePropertyBlobPtr blob =
              drmModeGetPropertyBlob(fd, static_cast<std::uint32_t>(connector.prop_values[i]))) {
        const auto* bytes = static_cast<const std::uint8_t*>(blob->data);
        // The bytes are copied because the blob they lie in is freed on the next line.
        edid.assign(bytes, bytes + blob->length);
        drmModeFreePropertyBlob(blob);
      }
    }
    drmModeFreeProperty(property);
  }
  return edid;
}

class LinuxDrm final : public DrmDevice {
 public:
  // Takes ownership of the descriptor: the destructor closes it, which also ends any DRM master
  // held through it.
  explicit LinuxDrm(int fd) : fd_(fd) {}
  ~LinuxDrm() override { ::close(fd_); }
  LinuxDrm(const LinuxDrm&) = delete;
  LinuxDrm& operator=(const LinuxDrm&) = delete;

  int eventFd() override { return fd_; }

  // Copies everything out of libdrm's own structures, so nothing in the result points into memory
  // freed here. Where the first call fails, the caller's earlier contents stay; an encoder or
  // connector that cannot be read is left out and the rest still counts.
  bool resources(DrmResources& found) override {
    drmModeResPtr resources = drmModeGetResources(fd_);
    if (!resources) return false;
    found = {};
    // The order must be kept: bit n of an encoder's possible_crtcs stands for the nth CRTC of this
    // list, not for a CRTC id. A mask of 5 allows the first and the third.
    found.crtcs.assign(resources->crtcs, resources->crtcs + resources->count_crtcs);
    for (int i = 0; i < resources->count_encoders; ++i) {
      if (drmModeEncoderPtr encoder = drmModeGetEncoder(fd_, resources->encoders[i])) {
        found.encoders.push_back({encoder->encoder_id, encoder->crtc_id, encoder->possible_crtcs});
        drmModeFreeEncoder(encoder);
      }
    }
    for (int i = 0; i < resources->count_connectors; ++i) {
      drmModeConnectorPtr connector = drmModeGetConnector(fd_, resources->connectors[i]);
      if (!connector) continue;
      DrmConnector& kept = found.connectors.emplace_back();
      kept.id = connector->connector_id;
      kept.type = connector->connector_type;
      kept.type_index = connector->connector_type_id;
      kept.connected = connector->connection == DRM_MODE_CONNECTED;
      kept.encoder = connector->encoder_id;
      kept.encoders.assign(connector->encoders, connector->encoders + connector->count_encoders);
      for (int m = 0; m < connector->count_modes; ++m) {
        kept.modes.push_back(modeOf(connector->modes[m]));
      }
      kept.edid = edidOf(fd_, *connector);
      drmModeFreeConnector(connector);
    }
    drmModeFreeResources(resources);
    return true;
  }

  bool getCrtc(std::uint32_t crtc, DrmCrtcState& state) override {
    drmModeCrtcPtr found = drmModeGetCrtc(fd_, crtc);
    if (!found) return false;
    // A CRTC that is off has no valid mode, so an empty DisplayMode is stored and the flag before
    // it tells the two cases apart.
    state = {
        crtc,     found->buffer_id,       found->x,
        found->y, found->mode_valid != 0, found->mode_valid ? modeOf(found->mode) : DisplayMode{}};
    drmModeFreeCrtc(found);
    return true;
  }

  bool setCrtc(std::uint32_t crtc, std::uint32_t framebuffer, std::uint32_t x, std::uint32_t y,
               const std::uint32_t* connectors, std::size_t count,
               const DisplayMode* mode) override {
    // The mode is converted on the stack, which keeps this call usable where a signal handler
    // gives the display back. A null mode is passed on as null, which turns the CRTC off.
    drmModeModeInfo info{};
    if (mode) info = infoOf(*mode);
    // drmModeSetCrtc copies the arguments into one ioctl: no allocation.
    return drmModeSetCrtc(fd_, crtc, framebuffer, x, y, const_cast<std::uint32_t*>(connectors),
                          static_cast<int>(count), mode ? &info : nullptr) == 0;
  }

  // Builds the buffer in four steps: the dumb buffer, its framebuffer, the map offset, then the
  // mapping. Each result is stored as soon as it exists, so freeBuffer() can undo a failure at any
  // step. The buffer passed in is overwritten first and must hold nothing still to be freed.
  bool makeBuffer(int width, int height, DumbBuffer& buffer) override {
    buffer = {};
    std::uint32_t handle = 0, pitch = 0;
    std::uint64_t size = 0;
    if (drmModeCreateDumbBuffer(fd_, static_cast<std::uint32_t>(width),
                                static_cast<std::uint32_t>(height), 32, 0, &handle, &pitch,
                                &size) != 0) {
      return false;
    }
    buffer.handle = handle;
    buffer.width = width;
    buffer.height = height;
    // The driver chooses the pitch and may pad each row: 720 pixels of 4 bytes take 2880 bytes,
    // yet a driver that aligns rows to 256 gives 3072. Rows must be stepped by this value, not by
    // width times 4.
    buffer.pitch_bytes = pitch;
    buffer.size = static_cast<std::size_t>(size);
    std::uint64_t offset = 0;
    // Depth 24 in 32 bits per pixel: the top byte of each pixel is not shown, so 0xRRGGBB values
    // can be written as they are.
    if (drmModeAddFB(fd_, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 24,
                     32, pitch, handle, &buffer.framebuffer) != 0 ||
        drmModeMapDumbBuffer(fd_, handle, &offset) != 0) {
      // Freeing makes system calls that may change errno, so the cause of the failure is kept for
      // the caller.
      const int saved = errno;
      freeBuffer(buffer);
      errno = saved;
      return false;
    }
    void* memory = ::mmap(nullptr, buffer.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_,
                          static_cast<off_t>(offset));
    // The memory field is still null here, so freeBuffer() skips the unmapping and releases only
    // the framebuffer and the handle.
    if (memory == MAP_FAILED) {
      const int saved = errno;
      freeBuffer(buffer);
      errno = saved;
      return false;
    }
    buffer.memory = static_cast<std::uint8_t*>(memory);
    // Black from the start, padding included, so the first picture needs to draw only what it
    // covers.
    std::memset(buffer.memory, 0, buffer.size);
    return true;
  }

  // Releases in the reverse order of makeBuffer() and skips what was never made. The reset at the
  // end makes a second call harmless. Removing a framebuffer that a CRTC still shows turns that
  // CRTC off, so the CRTC must be given another one first.
  void freeBuffer(DumbBuffer& buffer) override {
    if (buffer.memory) ::munmap(buffer.memory, buffer.size);
    if (buffer.framebuffer) drmModeRmFB(fd_, buffer.framebuffer);
    if (buffer.handle) drmModeDestroyDumbBuffer(fd_, buffer.handle);
    buffer = {};
  }

  // Only queues the flip: true means accepted, not shown. Completion arrives through readEvents()
  // as flipDone(), and until then the kernel refuses another flip on the same CRTC as busy.
  bool pageFlip(std::uint32_t crtc, std::uint32_t framebuffer) override {
    return drmModePageFlip(fd_, crtc, framebuffer, DRM_MODE_PAGE_FLIP_EVENT, nullptr) == 0;
  }

  // False where the driver keeps no vblank count for this CRTC; the timestamp that comes with the
  // count is not used.
  bool vblankCount(std::uint32_t crtc, std::uint64_t& sequence) override {
    std::uint64_t ns = 0;
    return drmCrtcGetSequence(fd_, crtc, &sequence, &ns) == 0;
  }

  bool askVblank(std::uint32_t crtc, std::uint64_t sequence) override {
    std::uint64_t queued = 0;
    // Flags of 0 make the sequence an absolute count rather than one relative to now. The CRTC id
    // travels as the user data, because the sequence event hands back nothing else that tells
    // which CRTC it was for.
    return drmCrtcQueueSequence(fd_, crtc, 0, sequence, &queued, crtc) == 0;
  }

  // Hands the waiting events to the sink before it returns. The descriptor is opened non-blocking,
  // so a call with nothing waiting returns false instead of stalling the loop.
  bool readEvents(DrmEventSink& sink) override {
    drmEventContext context{};
    context.version = DRM_EVENT_CONTEXT_VERSION;
    // libdrm takes plain function pointers, so the lambdas can capture nothing and reach the sink
    // through reading_. This second form of the flip handler is used because it is told the CRTC.
    context.page_flip_handler2 = [](int, unsigned, unsigned, unsigned, unsigned crtc, void*) {
      reading_->flipDone(crtc);
    };
    context.sequence_handler = [](int, std::uint64_t sequence, std::uint64_t, std::uint64_t crtc) {
      reading_->vblankReached(static_cast<std::uint32_t>(crtc), sequence);
    };
    // Neither handler is given the sink: it is the one this thread reads events for now.
    reading_ = &sink;
    const int result = drmHandleEvent(fd_, &context);
    reading_ = nullptr;
    return result == 0;
  }

  bool isMaster() override { return drmIsMaster(fd_) != 0; }
  bool setMaster() override { return drmSetMaster(fd_) == 0; }
  bool dropMaster() override { return drmDropMaster(fd_) == 0; }

  bool logToKernel(const std::string& line) override {
    const int kmsg = ::open("/dev/kmsg", O_WRONLY | O_CLOEXEC);
    if (kmsg < 0) return false;
    // Informational: dmesg shows it, and no console log level prints it over a picture.
    const std::string record = "<6>" + line + "\n";
    // The kernel makes one log record of each write, so the line goes out in a single call and a
    // short write counts as failure.
    const bool written =
        ::write(kmsg, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    ::close(kmsg);
    return written;
  }

 private:
  int fd_;
  // Set only while readEvents() runs, and one per thread, so that two threads reading different
  // devices do not swap sinks.
  static inline thread_local DrmEventSink* reading_ = nullptr;
};

}  // namespace

// Returns the first card that has a CRTC, a connected output and DRM master. A card passed over is
// closed as its device goes out of scope. The reason keeps the last card refused for its outputs
// or for master, and is filled in even on success, so the pointer alone tells the outcome.
std::unique_ptr<DrmDevice> openLinuxDrm(std::string& reason) {
  reason = "no DRM device (/dev/dri/card0 to card15) with mode setting";
  for (int card = 0; card < 16; ++card) {
    const std::string path = "/dev/dri/card" + std::to_string(card);
    // Non-blocking for the sake of readEvents().
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    auto device = std::make_unique<LinuxDrm>(fd);
    DrmResources found;
    if (!device->resources(found) || found.crtcs.empty()) continue;
    bool connected = false;
    for (const DrmConnector& connector : found.connectors) connected |= connector.connected;
    if (!connected) {
      reason = path + " has no output connected";
      continue;
    }
    // Opening a card that has no master already makes the opener its master, so setMaster() is
    // tried only where that did not happen.
    if (!device->isMaster() && !device->setMaster()) {
      reason = path + " is in use by another program (" + std::strerror(errno) + ")";
      continue;
    }
    return device;
  }
  return nullptr;
}

}  // namespace chroma80
