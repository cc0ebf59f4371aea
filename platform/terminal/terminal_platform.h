// The program in a terminal: Display, Keyboard and Clock from three parts. The guard owns the
// terminal's modes and the signals; the key decoder turns what the terminal sends into PC keys,
// kept in a PC's 15-key keyboard buffer; the renderer draws the screen. This class only paces
// them: a frame at most every kFrameIntervalMs, and no wake-up while nothing can change.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "console/platform.h"
#include "platform/common/frame_pacer.h"
#include "platform/common/key_buffer.h"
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

class TerminalPlatform final : public Display, public Keyboard, public Clock {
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

  void show(const ScreenBuffer& buffer) override;
  // Names the screen in the terminal's title where it takes one; the user's own title comes back
  // at the end.
  void setTitle(const std::string& title);
  // The screen being shown, which the notice of a terminal too small for it names.
  void showingScreen(const NoticeScreen& screen);
  // Gives the oldest waiting key, or waits until a key comes or something on the screen is due to
  // change (a frame, the blink, the next clock tick where the screen reads the clock).
  // Throws TerminalError when the terminal goes away.
  KeyString pollKey() override;
  // Read by the screen being shown: the next poll wakes for the next tick.
  std::uint32_t ticksSinceMidnight() override;

  // Takes the keys that have come into the keyboard buffer, without waiting: what a PC's keyboard
  // interrupt does while the program waits for the speaker.
  void takeWaitingKeys();

 private:
  using SteadyClock = std::chrono::steady_clock;
  // Waits at most timeout_ms (-1: until input or a signal), then takes what came.
  void serviceInput(int timeout_ms);
  bool takeInput();
  void onReply(const TerminalReply& reply);
  void actOn(const TerminalEvents& events);
  void readSize();
  void askToGrow();
  void present();
  void write(const std::string& bytes);
  int timeoutMs() const;
  Millis nowMs() const;

  TerminalGuard guard_;
  KeyDecoder decoder_;
  RendererSettings renderer_settings_;
  TerminalRenderer renderer_;
  std::optional<bool> ambiguous_wide_;  // the width probe's answer, once it came
  bool status_answered_ = false;        // the colour query's answer came
  bool ending_ = false;                 // answers now are only waited for
  KeyBuffer keys_;
  ScreenBuffer latest_{};
  bool have_latest_ = false;
  bool blink_changes_look_ = false;  // latest_ looks different in the two blink phases
  FramePacer pacer_;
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
  SteadyClock::time_point started_ = SteadyClock::now();
};

}  // namespace chroma80
