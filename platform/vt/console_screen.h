// Where the console front-end's picture goes. On a text console (vgacon, as a PC boots from its
// BIOS) the bytes go straight into the VT's screen memory, and the VGA draws them: its own 9-dot
// cells, its own blink. On a framebuffer console (fbcon, as a PC boots through UEFI) the program
// draws the VGA's picture itself, spread over the whole display, and redraws only the cells that
// change, the blinking ones with each blink phase. Where the kernel sets modes (a GPU's driver),
// the picture goes on the DRM device's outputs in modes of the program's choice.
#pragma once

#include <vector>

#include "console/palette.h"
#include "console/screen_buffer.h"
#include "platform/kms/kms_display.h"
#include "platform/vga/font.h"
#include "platform/vga/picture_fit.h"
#include "platform/vga/pixel_frame.h"
#include "platform/vt/vt_device.h"
#include "platform/vt/vt_guard.h"

namespace chroma80 {

class ConsoleScreen {
 public:
  virtual ~ConsoleScreen() = default;
  // Shows the buffer; blink_visible is the blink phase where the program blinks.
  virtual void draw(const ScreenBuffer& buffer, bool blink_visible) = 0;
  // Whether the program must draw the blink phases (the VGA blinks by itself).
  virtual bool programBlinks() const = 0;
  // What the display shows is not known any more (another VT was shown): the next draw is whole.
  virtual void invalidate() = 0;
  // A descriptor readable when the display has something to act on (a flip done), -1 for none;
  // takeEvents acts on it.
  virtual int eventFd() const { return -1; }
  virtual void takeEvents() {}
  // Another VT is shown; this one is shown again.
  virtual void leave() {}
  virtual void enter() {}
  // Whether someone else wrote over what was drawn (the kernel's messages on a text console), so
  // that it needs drawing whole again.
  virtual bool overwritten() = 0;
};

// A DRM device's outputs (kms_display.h), in the modes asked for, given back with the VT by its
// guard. Throws as KmsDisplay does.
class KmsConsoleScreen final : public ConsoleScreen, private HeldDisplay {
 public:
  KmsConsoleScreen(DrmDevice& device, const Font& font, const KmsSettings& settings,
                   VtGuard& guard);
  ~KmsConsoleScreen() override { guard_.holdDisplay(nullptr); }
  KmsConsoleScreen(const KmsConsoleScreen&) = delete;
  KmsConsoleScreen& operator=(const KmsConsoleScreen&) = delete;
  void draw(const ScreenBuffer& buffer, bool blink_visible) override {
    display_.draw(buffer, blink_visible);
  }
  // Where the vblanks count the blink, the display wakes for each phase itself.
  bool programBlinks() const override { return !display_.blinksByVblank(); }
  void invalidate() override { display_.invalidate(); }
  int eventFd() const override { return display_.eventFd(); }
  void takeEvents() override { display_.takeEvents(); }
  void leave() override { display_.leave(); }
  void enter() override { display_.enter(); }
  // Nothing but the program draws into its buffers.
  bool overwritten() override { return false; }
  const std::vector<std::string>& notes() const { return display_.notes(); }

 private:
  void letGo() override { display_.leave(); }
  void giveBack() override { display_.giveBack(); }
  VtGuard& guard_;
  KmsDisplay display_;
};

// The font as KDFONTOP loads it, and the PC's 16 colours as PIO_CMAP loads them.
VtFont consoleFontOf(const Font& font);
VtColourMap pcColourMap();

// The text console: writes the cells that changed into the VT's screen memory, the 80x25 screen
// at its top left where the VT is larger (the rest black). Throws VtError where the VT is smaller
// than 80x25 or its screen cannot be written.
class TextConsoleScreen final : public ConsoleScreen {
 public:
  TextConsoleScreen(VtDevice& device, VtSize size);
  void draw(const ScreenBuffer& buffer, bool blink_visible) override;
  bool programBlinks() const override { return false; }
  void invalidate() override { drawn_ = false; }
  // Reads the VT's screen back (which also ends its change notification) and compares it with
  // what was drawn, black around it. Where a whole redraw did not bring it back (a VT that keeps
  // some bytes otherwise than written), what it then holds counts as drawn: one foreign write
  // gives one redraw, never an endless run of them.
  bool overwritten() override;

 private:
  bool writeChanges(const ScreenBuffer& buffer);  // false where nothing changed
  void writeCells(std::size_t first_byte, std::size_t end_byte, const ScreenBuffer& buffer);
  void blankAround();
  std::span<const std::uint8_t> readBack();  // the cells, empty where they cannot be read
  bool holdsWhatWasDrawn(std::span<const std::uint8_t> cells) const;
  bool foreignIn(std::span<const std::uint8_t> cells) const;  // someone else's text in the cells
  VtDevice& device_;
  VtSize size_;
  ScreenBuffer shown_{};
  bool drawn_ = false;
  bool repairing_ = false;                       // the next draw is whole, after a foreign write
  std::vector<std::uint8_t> read_back_;          // the VT's screen as read: header and cells
  std::vector<std::uint8_t> kept_after_repair_;  // its cells where a repair did not take
};

// The framebuffer console: the VGA's picture (9-dot cells, the ninth-column rule) over the display
// by the fit rule, drawn into a copy of the display's pixels and from there into the framebuffer
// in its own pixel format, the changed boxes only (the framebuffer's memory is slow to read and
// its format may not be 0xRRGGBB). Drawn straight into the framebuffer instead, a key took a
// third longer to show in QEMU: the copy goes out in long runs, the drawing in single pixels.
class FramebufferScreen final : public ConsoleScreen {
 public:
  FramebufferScreen(const Framebuffer& framebuffer, const Font& font, FitRule rule);
  void draw(const ScreenBuffer& buffer, bool blink_visible) override;
  bool programBlinks() const override { return true; }
  void invalidate() override { frame_.invalidate(); }
  // In graphics mode the VT draws nothing of its own: the kernel writes no messages on a VT
  // that is not in text mode, and the framebuffer console draws no text there.
  bool overwritten() override { return false; }

 private:
  void copyOut(PixelBox box);
  Framebuffer framebuffer_;
  PixelFrame frame_;
  std::vector<std::uint32_t> shown_pixels_;  // 0xRRGGBB, the display's size
};

// One 0xRRGGBB pixel in the framebuffer's format.
std::uint32_t framebufferPixel(std::uint32_t rgb, const FramebufferLayout& layout);

}  // namespace chroma80
