/*
 * Shows the text screen on the connected outputs of a DRM device, with two buffers for each. The
 * constructor becomes master, saves each CRTC before changing it and sets a mode. draw paints into
 * an output's shadow, copies the changed boxes to its back buffer and flips; while a flip is
 * pending, the newest frame waits until takeEvents has read the events and draws it. Where the
 * vblank counter can be used, it decides the blink in place of the caller. leave and enter hand
 * the display over and take it back; giveBack is final.
 */
#include "platform/kms/kms_display.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/vga/vga_picture.h"

namespace chroma80 {
namespace {

constexpr std::uint64_t kFramesPerPhase = 16;  // the VGA's blink: 16 frames shown, 16 hidden

std::string rateText(const DisplayMode& mode) {
  char text[64];
  std::snprintf(text, sizeof text, "%ux%u at %.2f Hz", mode.hdisplay, mode.vdisplay,
                refreshRateHz(mode));
  return text;
}

bool contains(const PixelBox& outer, const PixelBox& inner) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

const DrmEncoder* encoderById(const DrmResources& resources, std::uint32_t id) {
  for (const DrmEncoder& encoder : resources.encoders) {
    if (encoder.id == id) return &encoder;
  }
  return nullptr;
}

}  // namespace

// Adds the CRTC's state and the connectors it drives now to the list for giveBack. count_ goes up
// only once the entry is complete, so a failed read leaves nothing half-filled to be restored.
bool CrtcRestorer::save(std::uint32_t crtc, const DrmResources& resources) {
  if (count_ == kMostCrtcs) return false;
  Saved& saved = saved_[count_];
  if (!device_.getCrtc(crtc, saved.state)) return false;
  saved.connector_count = 0;
  for (const DrmConnector& connector : resources.connectors) {
    const DrmEncoder* encoder = encoderById(resources, connector.encoder);
    if (encoder && encoder->crtc == crtc && saved.connector_count < kMostConnectors) {
      saved.connectors[saved.connector_count++] = connector.id;
    }
  }
  ++count_;
  return true;
}

void CrtcRestorer::giveBack() const {
  for (std::size_t i = 0; i < count_; ++i) {
    const Saved& saved = saved_[i];
    // A CRTC found without a mode or a framebuffer had no picture to return to, so it is turned
    // off with a null mode.
    if (saved.state.has_mode && saved.state.framebuffer != 0) {
      device_.setCrtc(saved.state.id, saved.state.framebuffer, saved.state.x, saved.state.y,
                      saved.connectors.data(), saved.connector_count, &saved.state.mode);
    } else {
      device_.setCrtc(saved.state.id, 0, 0, 0, nullptr, 0, nullptr);
    }
  }
}

KmsDisplay::KmsDisplay(DrmDevice& device, const Font& font, const KmsSettings& settings)
    : device_(device), font_(font), restorer_(device) {
  if (!device_.isMaster() && !device_.setMaster()) {
    throw DrmError(std::string("cannot be the DRM device's master: ") + std::strerror(errno));
  }
  DrmResources resources;
  if (!device_.resources(resources)) {
    throw DrmError(std::string("cannot read the DRM device's outputs: ") + std::strerror(errno));
  }
  std::vector<const DrmConnector*> connected;
  for (const DrmConnector& connector : resources.connectors) {
    if (connector.connected) connected.push_back(&connector);
  }
  // The number counts connected outputs only: with VGA-1 unplugged and HDMI-A-1 plugged in, 0 is
  // HDMI-A-1.
  if (settings.output && *settings.output >= static_cast<int>(connected.size())) {
    std::string names;
    for (const DrmConnector* connector : connected) {
      names += (names.empty() ? "" : ", ") + connectorName(*connector);
    }
    throw KmsUsageError("--display " + std::to_string(*settings.output) + ": the outputs " +
                        "connected are " + std::to_string(connected.size()) + " (" + names +
                        "), counted from 0");
  }
  if (settings.output) connected = {connected[static_cast<std::size_t>(*settings.output)]};
  std::uint32_t crtcs_taken = 0;  // by index in the resources
  for (const DrmConnector* connector : connected) {
    // The CRTC that drives it now, else the first free one its encoders can use.
    std::optional<std::size_t> crtc_index;
    const auto free = [&](std::size_t index) { return !(crtcs_taken & (1U << index)); };
    if (const DrmEncoder* encoder = encoderById(resources, connector->encoder)) {
      for (std::size_t i = 0; i < resources.crtcs.size() && i < 32; ++i) {
        if (resources.crtcs[i] == encoder->crtc && free(i)) crtc_index = i;
      }
    }
    for (std::uint32_t id : connector->encoders) {
      const DrmEncoder* encoder = encoderById(resources, id);
      // possible_crtcs has a bit for each index, not each id: a value of 2 allows only
      // resources.crtcs[1]. The masks have 32 bits, hence the limit on i.
      for (std::size_t i = 0; encoder && !crtc_index && i < resources.crtcs.size() && i < 32; ++i) {
        if ((encoder->possible_crtcs & (1U << i)) && free(i)) crtc_index = i;
      }
    }
    if (!crtc_index) {
      notes_.push_back(connectorName(*connector) + " has no display controller free: it is left " +
                       "as it was");
      continue;
    }
    const std::uint32_t crtc = resources.crtcs[*crtc_index];
    // The state must be saved before setUp changes it; a CRTC that cannot be saved is not touched.
    if (!restorer_.save(crtc, resources)) continue;
    // Marked as taken only on success, so that a connector that took no mode leaves the CRTC to
    // the next one.
    if (setUp(*connector, crtc, settings, font)) crtcs_taken |= 1U << *crtc_index;
  }
  if (outputs_.empty()) {
    // The destructor does not run when the constructor throws, so the display has to be given back
    // here.
    giveBack();
    throw DrmError(notes_.empty() ? "no output of the DRM device took a mode" : notes_.back());
  }
  for (const Output& output : outputs_) {
    device_.logToKernel("chroma80: " + modeReport(output.name, output.mode));
  }
  // Counted on the first output, whose vblanks the others (all at 70 Hz) keep pace with.
  std::uint64_t sequence = 0;
  blink_by_vblank_ = std::all_of(outputs_.begin(), outputs_.end(),
                                 [](const Output& output) { return refreshIsVgas(output.mode); }) &&
                     device_.vblankCount(outputs_.front().crtc, sequence);
  blink_origin_ = sequence + 1;
}

KmsDisplay::~KmsDisplay() {
  // The CRTCs go back to their old framebuffers first, so that none still scans out a buffer being
  // freed.
  giveBack();
  for (Output& output : outputs_) freeBuffers(output);
}

void KmsDisplay::freeBuffers(Output& output) {
  for (DumbBuffer& buffer : output.buffers) {
    if (buffer.handle != 0) device_.freeBuffer(buffer);
  }
}

// Buffers that already have the mode's size are kept, so setting the same mode again, as enter
// does, makes no new ones. On failure error holds the errno, and output.mode still names the last
// mode that was set.
bool KmsDisplay::setMode(Output& output, const DisplayMode& mode, int& error) {
  for (DumbBuffer& buffer : output.buffers) {
    if (buffer.handle != 0 && buffer.width == mode.hdisplay && buffer.height == mode.vdisplay) {
      continue;
    }
    if (buffer.handle != 0) device_.freeBuffer(buffer);
    if (!device_.makeBuffer(mode.hdisplay, mode.vdisplay, buffer)) {
      error = errno;
      return false;
    }
  }
  // The setCrtc below shows buffer 0, so buffer 1 becomes the back one.
  output.front = 0;
  if (!device_.setCrtc(output.crtc, output.buffers[0].framebuffer, 0, 0, &output.connector, 1,
                       &mode)) {
    error = errno;
    return false;
  }
  output.mode = mode;
  return true;
}

bool KmsDisplay::setUp(const DrmConnector& connector, std::uint32_t crtc,
                       const KmsSettings& settings, const Font& font) {
  Output output(font);
  output.connector = connector.id;
  output.name = connectorName(connector);
  output.crtc = crtc;
  const ConnectorFacts facts{connector.type, connector.modes, parseEdid(connector.edid)};
  std::optional<ModeChoice> choice = chooseMode(settings.mode, facts);
  if (!choice) {
    notes_.push_back(output.name + " lists no mode: it is left as it was");
    return false;
  }
  if (!choice->note.empty()) notes_.push_back(output.name + ": " + choice->note);
  int error = 0;
  if (!setMode(output, choice->mode, error)) {
    const std::optional<DisplayMode> native = nativeMode(connector.modes);
    // The text is built before the native mode is tried, as a second failure would overwrite error
    // with its own reason.
    std::string note =
        output.name + " refused " + rateText(choice->mode) + " (" + std::strerror(error) + ")";
    // The native mode is tried only if it differs in timing from the one just refused. setMode
    // replaces the buffers where its size is another.
    if (!native || sameTiming(*native, choice->mode) || !setMode(output, *native, error)) {
      freeBuffers(output);
      notes_.push_back(note + ": it is left as it was");
      return false;
    }
    notes_.push_back(note + ": its native " + rateText(*native) + " instead");
  }
  const PixelSize size{output.mode.hdisplay, output.mode.vdisplay};
  const PixelSize cell{kCellWidth, font.height};
  // The VGA's own mode shows its picture pixel for pixel: the monitor gives it its shape.
  const bool own_mode = size == PixelSize{kPictureWidth, kRows * font.height};
  output.frame.fitTo(size, fitCells(size, cell, own_mode ? FitRule::Fill : settings.fit));
  output.shadow.assign(static_cast<std::size_t>(size.width) * size.height, 0);
  outputs_.push_back(std::move(output));
  return true;
}

std::vector<std::string> KmsDisplay::modesSet() const {
  std::vector<std::string> modes;
  for (const Output& output : outputs_) modes.push_back(modeReport(output.name, output.mode));
  return modes;
}

void KmsDisplay::copyToBack(Output& output, const PixelBox& box) {
  const DumbBuffer& back = output.buffers[static_cast<std::size_t>(1 - output.front)];
  const int width = output.mode.hdisplay;
  for (int y = box.y; y < box.y + box.height; ++y) {
    // The buffer is addressed in bytes by its own pitch, the shadow in pixels by the mode's width.
    // With a pitch of 2880 and a width of 720, the point x 10, y 2 is at byte 5800 of the buffer
    // and at pixel 1450 of the shadow.
    const std::size_t at =
        static_cast<std::size_t>(y) * back.pitch_bytes + static_cast<std::size_t>(box.x) * 4;
    const std::size_t bytes = static_cast<std::size_t>(box.width) * 4;
    // Stops at the first row that would run past the mapped memory.
    if (at + bytes > back.size) return;
    std::memcpy(back.memory + at,
                output.shadow.data() + static_cast<std::size_t>(y) * width + box.x, bytes);
  }
}

// The back buffer is one frame behind, since the last frame's boxes went to the other buffer. If
// frame 1 put box A into buffer 1, frame 2 with box B goes to buffer 0, which needs A as well as
// B.
void KmsDisplay::present(Output& output, const std::vector<PixelBox>& changed) {
  // A box the frame changes anyway is copied once (a whole screen changing, frame after frame).
  for (const PixelBox& box : output.back_missing) {
    if (std::none_of(changed.begin(), changed.end(),
                     [&box](const PixelBox& with) { return contains(with, box); })) {
      copyToBack(output, box);
    }
  }
  for (const PixelBox& box : changed) copyToBack(output, box);
  const int back = 1 - output.front;
  const std::uint32_t framebuffer = output.buffers[static_cast<std::size_t>(back)].framebuffer;
  // The other buffer, next to be drawn into, lacks just these boxes.
  output.back_missing = changed;
  if (device_.pageFlip(output.crtc, framebuffer)) {
    // front stays as it is until flipDone: the old buffer is still being scanned out.
    output.flip_pending = true;
    return;
  }
  // A driver that cannot flip now (or at all) is set straight away: a tear at worst, never a
  // frame lost.
  if (device_.setCrtc(output.crtc, framebuffer, 0, 0, &output.connector, 1, &output.mode)) {
    output.front = back;
  }
}

std::optional<bool> KmsDisplay::vblankPhase() {
  std::uint64_t sequence = 0;
  if (!device_.vblankCount(outputs_.front().crtc, sequence)) return std::nullopt;
  // A frame flipped now shows from the next vblank on.
  const std::uint64_t shown_from = sequence + 1;
  // The numbers are unsigned: without this test the subtraction below would wrap round to a huge
  // count.
  if (shown_from < blink_origin_) return true;
  // With an origin of 1001, a frame shown from 1016 is 15 frames in and visible, one from 1017 is
  // 16 in and hidden, and one from 1033 is visible again.
  return ((shown_from - blink_origin_) / kFramesPerPhase) % 2 == 0;
}

void KmsDisplay::askNextBlink() {
  // One request is outstanding at a time; blink_asked_ holds back another until vblankReached or
  // leave clears it.
  if (!blink_by_vblank_ || blink_asked_ || !entered_ || given_back_) return;
  // A screen on which the blink changes nothing asks for no event, so it is not redrawn for
  // nothing.
  if (!anyBlinkChangesLook(shown_.buffer, font_)) return;
  std::uint64_t sequence = 0;
  if (!device_.vblankCount(outputs_.front().crtc, sequence)) return;
  // The vblank before the next phase starts: a frame flipped then shows from the phase's first.
  const std::uint64_t from = std::max(sequence + 1, blink_origin_);
  // With an origin of 1001 and the counter at 1005, from is 1006 and the next phase starts at
  // 1017, so the event is asked for at 1016.
  const std::uint64_t next_phase =
      blink_origin_ + ((from - blink_origin_) / kFramesPerPhase + 1) * kFramesPerPhase;
  blink_asked_ = device_.askVblank(outputs_.front().crtc, next_phase - 1);
}

void KmsDisplay::invalidate() {
  for (Output& output : outputs_) output.frame.invalidate();
}

void KmsDisplay::draw(const ScreenBuffer& buffer, bool blink_visible) {
  if (!entered_ || given_back_) return;
  // The counter's phase replaces the caller's, which counts only where the counter cannot be read.
  if (blink_by_vblank_) blink_visible = vblankPhase().value_or(blink_visible);
  const ShownFrame wanted{buffer, blink_visible};
  if (std::any_of(outputs_.begin(), outputs_.end(),
                  [](const Output& output) { return output.flip_pending; })) {
    // One pending flip holds back all outputs, and a later frame replaces the one waiting, so
    // drawing too fast skips frames rather than queueing them.
    waiting_ = wanted;
    return;
  }
  waiting_.reset();
  for (Output& output : outputs_) {
    if (output.frame.stale()) output.back_missing.clear();  // the whole display goes
    const std::vector<PixelBox> changed =
        output.frame.draw(buffer, blink_visible, {output.shadow.data(), output.mode.hdisplay, 0});
    if (!changed.empty()) present(output, changed);
  }
  // Kept even if no output changed: askNextBlink looks at it for blinking text, and vblankReached
  // draws it again in the next phase.
  shown_ = wanted;
  drawn_ = true;
  askNextBlink();
}

void KmsDisplay::flipDone(std::uint32_t crtc) {
  for (Output& output : outputs_) {
    // An event for a flip no longer pending, such as one that leave has cancelled, must not swap
    // the buffers' roles.
    if (output.crtc != crtc || !output.flip_pending) continue;
    output.flip_pending = false;
    output.front = 1 - output.front;
  }
}

void KmsDisplay::vblankReached(std::uint32_t, std::uint64_t) {
  blink_asked_ = false;
  // A frame already waiting is newer than shown_ and must not be replaced by it.
  if (!waiting_ && drawn_) waiting_ = shown_;  // the same screen in the phase now due
}

void KmsDisplay::takeEvents() {
  // Calls flipDone and vblankReached on this object, which may free the outputs for drawing or
  // leave a frame in waiting_.
  device_.readEvents(*this);
  if (waiting_ && !given_back_) {
    // A copy, because draw resets waiting_ while it still needs the buffer passed to it. If
    // another output's flip is still pending, draw puts the frame back to wait.
    const ShownFrame frame = *waiting_;
    draw(frame.buffer, frame.blink_visible);
  }
  askNextBlink();
}

void KmsDisplay::leave() {
  if (!entered_ || given_back_) return;
  // Restoring comes before dropMaster, since the kernel lets only the master set a CRTC.
  restorer_.giveBack();
  device_.dropMaster();
  entered_ = 0;
  blink_asked_ = false;
  // Otherwise a flip whose event is never read would hold back every draw after enter.
  for (Output& output : outputs_) output.flip_pending = false;
}

void KmsDisplay::enter() {
  if (entered_ || given_back_) return;
  device_.setMaster();
  entered_ = 1;
  for (Output& output : outputs_) {
    int error = 0;
    const DisplayMode mode = output.mode;
    setMode(output, mode, error);
    // setMode puts up buffer 0 with whatever it last held, so the next draw has to paint the whole
    // display.
    output.frame.invalidate();
  }
}

void KmsDisplay::giveBack() {
  if (given_back_) return;
  // Set before the work, so that a further call, such as the destructor's, does nothing; draw,
  // enter and leave also stop at this flag.
  given_back_ = 1;
  // After leave the CRTCs have been restored already and may be in another program's use, so they
  // are not set again.
  if (entered_) restorer_.giveBack();
  device_.dropMaster();
}

}  // namespace chroma80
