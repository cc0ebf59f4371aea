// The program in a terminal: a display device (platform/common/front_end.h) from three parts. The
// guard owns the terminal's modes and the signals; the key decoder turns what the terminal sends
// into PC keys, kept in the front-end's keyboard buffer; the renderer draws the screen. The
// front-end's loop decides when a frame goes out and how long a wait sleeps.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/common/descriptor_wait.h"
#include "platform/common/front_end.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/link_fence.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/small_terminal_notice.h"
#include "platform/terminal/terminal_guard.h"

namespace chroma80 {

struct TerminalSettings {
  TerminalFamily family = TerminalFamily::Xterm;
  RendererSettings renderer;
  bool colours_settled = false;  // given by the user, or known to be 24-bit: nothing to ask
  KeyDecoder::Millis escape_delay_ms = 50;
  bool titles = false;  // the terminal's title can name the screen

  // From TERM, COLORTERM, ESCDELAY and terminfo; colours given by the user win over the guess.
  // Throws TerminalError where the terminal cannot show the screen (no cursor addressing, no
  // colours), before anything is written to it.
  static TerminalSettings fromEnvironment(std::optional<ColourMode> colours,
                                          bool blink_by_terminal);
};

class TerminalPlatform final : private DisplayDevice, public FrontEnd {
 public:
  // Takes the terminal on standard input and output; throws TerminalError if either is not one.
  // Takes the terminal, asks it how it draws (the glyph width probe, a 24-bit colour where the
  // colours are not settled) and where it is smaller than 80x25 asks it to grow; the first frame
  // goes out at once, and the answers are applied when they come.
  explicit TerminalPlatform(const TerminalSettings& settings);
  // Waits briefly for the answers still on their way, so that they do not reach the shell.
  ~TerminalPlatform() override;
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  // Names the screen in the terminal's title where it takes one; the user's own title comes back
  // at the end.
  void setTitle(const std::string& title);
  // The screen being shown, which the notice of a terminal too small for it names.
  void showingScreen(const NoticeScreen& screen);
  // pollKey and takeWaitingKeys throw TerminalError when the terminal goes away.

 private:
  bool blinkChangesLook(const ScreenBuffer& screen) const override;
  bool putFrame(const FrameToShow& frame) override;
  std::optional<Millis> deadline(Millis now_ms) override;
  void beforeFrame() override;
  // Waits at most timeout_ms (-1: until input or a signal), then takes what came.
  void awaitInput(int timeout_ms) override;
  bool takeInput();
  void onReply(const TerminalReply& reply);
  void actOn(const TerminalEvents& events);
  void readSize();
  void askToGrow();
  void write(const std::string& bytes);

  TerminalGuard guard_;
  KeyDecoder decoder_;
  RendererSettings renderer_settings_;
  TerminalRenderer renderer_;
  std::optional<bool> ambiguous_wide_;  // the width probe's answer, once it came
  bool status_answered_ = false;        // the colour query's answer came
  bool ending_ = false;                 // answers now are only waited for
  DescriptorWait descriptors_;
  LinkFence link_;
  bool needs_clear_ = true;  // at start, after a resize and on resume
  bool small_ = false;
  int columns_ = kColumns;
  int rows_ = kRows;
  bool size_asked_ = false;  // the old size is given back at the end
  bool kitty_on_ = false;
  bool titles_;
  std::string title_;      // shown, and pushed the user's own; empty until then
  std::string title_out_;  // to go out with the next frame
  NoticeScreen notice_screen_;
  bool piece_pending_ = false;  // the last frame went in part: its rest follows the fence
};

}  // namespace chroma80
