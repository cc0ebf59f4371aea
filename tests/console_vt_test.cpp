// The console front-end against a fake VT: it takes the VT as it should, and every way out (Esc,
// an ending signal, a fault, the VT going away) gives back everything it changed. The front-end
// runs in a child process, so that it can be killed mid-run; the fake's state is shared with the
// test, which looks at what the child left behind.
#include <gtest/gtest.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "app/run_modes.h"
#include "platform/vt/console_platform.h"
#include "platform/vt/pc_speaker.h"
#include "platform/vt/vt_guard.h"
#include "tests/fake_drm.h"
#include "tests/fake_vt.h"
#include "tests/run_binary.h"

namespace chroma80::testing {
namespace {

constexpr CreditLines kCredits = {"", "", "", ""};

// What the VT held before the front-end took it: everything the guard must give back.
struct Found {
  int keyboard_mode;
  bool messages_quiet;
  termios modes;
  VtFont font;
  VtColourMap colours;
  int rows, columns;
  std::uint8_t cursor_column, cursor_row;
  std::vector<std::uint8_t> cells;
};

Found foundIn(const FakeVtState& state) {
  return {state.keyboard_mode, state.messages_quiet,
          state.modes,         state.font,
          state.colours,       state.rows,
          state.columns,       state.cursor_column,
          state.cursor_row,    {state.cells, state.cells + 2 * state.rows * state.columns}};
}

// Names each part that differs from what was found.
std::string whatWasNotGivenBack(const Found& found, const FakeVtState& state) {
  std::string missing;
  const auto check = [&missing](bool same, const char* what) {
    if (!same) missing += std::string(missing.empty() ? "" : ", ") + what;
  };
  check(state.keyboard_mode == found.keyboard_mode, "keyboard mode");
  check(state.modes.c_iflag == found.modes.c_iflag && state.modes.c_lflag == found.modes.c_lflag &&
            state.modes.c_oflag == found.modes.c_oflag &&
            state.modes.c_cc[VMIN] == found.modes.c_cc[VMIN],
        "terminal modes");
  check(state.font.height == found.font.height && state.font.width == found.font.width &&
            state.font.glyphs == found.font.glyphs && state.font.data == found.font.data,
        "font");
  check(state.colours == found.colours, "colours");
  check(state.rows == found.rows && state.columns == found.columns, "size");
  check(state.cursor_column == found.cursor_column && state.cursor_row == found.cursor_row,
        "cursor");
  check(std::equal(found.cells.begin(), found.cells.end(), state.cells), "screen contents");
  check(state.leds == kLedsShowFlags, "keyboard lights");
  check(state.messages_quiet == found.messages_quiet, "kernel messages");
  check(state.display_mode == KD_TEXT, "display mode");
  check(state.switch_mode == VT_AUTO, "switch mode");
  check(state.sound == 0, "speaker");
  check(state.cursor_visible, "cursor shown");
  check(state.blank_seconds == 600, "blanking interval");
  return missing;
}

bool pictureShown(const FakeVtState& state) {
  if (state.framebuffer_width == 0) return state.screen_writes > 0;
  return std::any_of(state.framebuffer, state.framebuffer + 1024 * 768,
                     [](std::uint32_t pixel) { return pixel != 0; });
}

bool pictureShown(const FakeDrmState& drm) {
  const FakeBuffer* shown = shownBuffer(drm, 0);
  return shown && std::any_of(shown->pixels, shown->pixels + shown->width * shown->height,
                              [](std::uint32_t pixel) { return pixel != 0; });
}

// A DRM device as a PC with a CRT on its VGA output has it, the console's framebuffer on it.
FakeDrmState* makeCrtOnVga() {
  FakeDrmState* drm = makeFakeDrmState();
  connect(*drm, 0, 1, {listedMode(1024, 768, 60, true)});
  connect(*drm, 1, 11, {listedMode(1920, 1080, 60, true)});
  return drm;
}

// Names each part of the DRM device that differs from what it was before the program.
std::string whatKmsDidNotGiveBack(const FakeDrmState& drm) {
  std::string missing;
  const auto check = [&missing](bool same, const char* what) {
    if (!same) missing += std::string(missing.empty() ? "" : ", ") + what;
  };
  check(drm.crtcs[0].framebuffer == kFoundFramebuffer, "the console's framebuffer");
  check(drm.crtcs[0].mode == listedMode(1024, 768, 60, true), "the console's mode");
  check(drm.crtcs[0].connector == 1, "the console's output");
  check(!drm.crtcs[1].has_mode, "the output found off");
  check(!drm.master, "DRM master");
  return missing;
}

// The front-end on the fake VT (and the fake DRM device, where given) in a child process, its
// keys from the pipe; the child's id.
pid_t startFrontEnd(FakeVtState& state, int keys[2], FakeDrmState* drm = nullptr) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  ::close(keys[1]);
  // As a program started from a terminal has them, whoever started the tests (a background
  // job ignores SIGINT and SIGQUIT, and so would the program).
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGQUIT, SIG_DFL);
  FakeVt vt(state, keys[0]);
  Font font;
  for (std::size_t glyph = 0; glyph < 256; ++glyph) font.glyphs[glyph].fill(0xAA);
  const int exit_status = runReportingFailures([&] {
    std::optional<FakeDrm> fake_drm;
    if (drm) fake_drm.emplace(*drm);
    ConsolePlatform console(vt, font, {}, {fake_drm ? &*fake_drm : nullptr, {}, std::nullopt});
    PcSpeaker speaker([&console](std::uint32_t divisor) { console.sound(divisor); });
    LoopObserver quiet;
    return runOnPlatform({console, console, speaker, console}, kCredits, quiet, {});
  });
  ::_exit(exit_status);
}

// Waits for the child to end; kills it after the bound. Its status, or none if it had to be
// killed.
std::optional<int> endOf(pid_t child) {
  int status = 0;
  const bool ended = waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; },
                             std::chrono::seconds(30));
  if (ended) return status;
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return std::nullopt;
}

struct Ending {
  const char* what;
  bool framebuffer;
  std::function<void(pid_t child, int keys_fd, FakeVtState& state)> end;
  int exit_status;    // where it exits
  int ending_signal;  // where a signal ends it
};

void sendKeys(int fd, std::initializer_list<std::uint8_t> codes) {
  for (std::uint8_t code : codes) ASSERT_EQ(::write(fd, &code, 1), 1);
}

// Ends the front-end as the ending says, on the fake VT and, where given, the fake DRM device, and
// checks that it took them as it should and gave everything back.
void checkEnding(const Ending& ending, FakeDrmState* drm) {
  FakeVtState* state = makeFakeVtState(50, 80, ending.framebuffer || drm);
  const Found found = foundIn(*state);
  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  const pid_t child = startFrontEnd(*state, keys, drm);
  ::close(keys[0]);
  ASSERT_TRUE(waitFor(
      [&] {
        return state->keyboard_mode == K_RAW && (drm ? pictureShown(*drm) : pictureShown(*state));
      },
      std::chrono::seconds(20)))
      << "the front-end never took the keyboard and drew";
  if (drm) {
    EXPECT_TRUE(sameTiming(drm->crtcs[0].mode, pcTextMode()));
    EXPECT_TRUE(drm->master);
    EXPECT_EQ(std::string(drm->kernel_log, drm->kernel_log + drm->kernel_log_bytes),
              "chroma80: VGA-1 720x400 28.322 MHz 31.47 kHz 70.09 Hz\nchroma80: " +
                  modeReport("HDMI-A-1", listedMode(1920, 1080, 60)) + "\n");
  }
  // Taken as it should be: the program's 16-line font and 80x25 on a text console, graphics
  // mode on a framebuffer one.
  EXPECT_TRUE(state->messages_quiet);
  EXPECT_FALSE(state->cursor_visible);
  EXPECT_EQ(state->blank_seconds, 0);
  if (ending.framebuffer || drm) {
    EXPECT_EQ(state->display_mode, KD_GRAPHICS);
    EXPECT_EQ(state->switch_mode, VT_PROCESS);
  } else {
    EXPECT_EQ(state->font.height, 16U);
    EXPECT_EQ(state->rows, 25);
  }
  ending.end(child, keys[1], *state);
  const std::optional<int> ended = endOf(child);
  ASSERT_TRUE(ended) << "the front-end did not end";
  const int status = *ended;
  ::close(keys[1]);
  if (ending.ending_signal != 0) {
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), ending.ending_signal);
  } else {
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), ending.exit_status);
  }
  EXPECT_EQ(whatWasNotGivenBack(found, *state), "");
  if (drm) {
    EXPECT_EQ(whatKmsDidNotGiveBack(*drm), "");
  }
  releaseFakeVtState(state);
}

class ConsoleRestore : public ::testing::TestWithParam<Ending> {};

TEST_P(ConsoleRestore, EveryWayOutGivesTheVtBack) {
  checkEnding(GetParam(), nullptr);
}

// The same endings on a DRM device's outputs: every CRTC as found, DRM master dropped.
class ConsoleRestoreOnKms : public ::testing::TestWithParam<Ending> {};

TEST_P(ConsoleRestoreOnKms, EveryWayOutGivesTheOutputsBack) {
  FakeDrmState* drm = makeCrtOnVga();
  checkEnding(GetParam(), drm);
  releaseFakeDrmState(drm);
}

void pressEsc(pid_t, int keys_fd, FakeVtState&) {
  sendKeys(keys_fd, {0x01, 0x81});
}
void signalWith(int signal_number, pid_t child, FakeVtState& state, bool hang_up) {
  if (hang_up) state.hung_up = true;
  ::kill(child, signal_number);
}
void goAway(pid_t, int keys_fd, FakeVtState& state) {
  state.hung_up = true;
  ::close(keys_fd);
}

const Ending kEndings[] = {
    {"Esc", false, pressEsc, 0, 0},
    {"EscOnFramebuffer", true, pressEsc, 0, 0},
    {"Term", false, [](pid_t c, int, FakeVtState& s) { signalWith(SIGTERM, c, s, false); }, 0,
     SIGTERM},
    {"TermOnFramebuffer", true,
     [](pid_t c, int, FakeVtState& s) { signalWith(SIGTERM, c, s, false); }, 0, SIGTERM},
    {"Interrupt", false, [](pid_t c, int, FakeVtState& s) { signalWith(SIGINT, c, s, false); }, 0,
     SIGINT},
    {"Fault", false, [](pid_t c, int, FakeVtState& s) { signalWith(SIGSEGV, c, s, false); }, 0,
     SIGSEGV},
    {"Abort", false, [](pid_t c, int, FakeVtState& s) { signalWith(SIGABRT, c, s, false); }, 0,
     SIGABRT},
    // A VT hangs up: its descriptor answers nothing any more, and SIGHUP or an empty read follows.
    {"HangUpSignal", false, [](pid_t c, int, FakeVtState& s) { signalWith(SIGHUP, c, s, true); }, 0,
     SIGHUP},
    {"VtGoesAway", false, goAway, statusCode(ExitStatus::CannotStart), 0},
};

INSTANTIATE_TEST_SUITE_P(Endings, ConsoleRestore, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<Ending>& param_info) {
                           return std::string(param_info.param.what);
                         });
INSTANTIATE_TEST_SUITE_P(Endings, ConsoleRestoreOnKms, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<Ending>& param_info) {
                           return std::string(param_info.param.what);
                         });

// A fault on the speaker's thread runs the same handler there: the VT is given back before the
// fault ends the process.
TEST(ConsoleFault, AFaultOnTheSpeakerThreadGivesTheVtBack) {
  FakeVtState* state = makeFakeVtState(25, 80, true);
  const Found found = foundIn(*state);
  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(keys[1]);
    FakeVt vt(*state, keys[0]);
    Font font;
    ConsolePlatform console(vt, font, {});
    PcSpeaker speaker([](std::uint32_t divisor) {
      if (divisor != 0) __builtin_trap();  // the start-up jingle's first pitch faults
    });
    LoopObserver quiet;
    runOnPlatform({console, console, speaker, console}, kCredits, quiet, {});
    ::_exit(0);
  }
  ::close(keys[0]);
  const std::optional<int> status = endOf(child);
  ::close(keys[1]);
  ASSERT_TRUE(status) << "the front-end did not end";
  EXPECT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
  EXPECT_EQ(whatWasNotGivenBack(found, *state), "");
  releaseFakeVtState(state);
}

// The front-end on a framebuffer console, in a child process, for a test that acts on it at its
// menu; TearDown kills a child left running.
class FrontEndAtMenu : public ::testing::Test {
 protected:
  // The VT as found, for a test to change before start().
  void SetUp() override { state_ = makeFakeVtState(25, 80, true); }
  void TearDown() override {
    if (child_ > 0 && !ended_) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (keys_ >= 0) ::close(keys_);
    if (state_ != nullptr) releaseFakeVtState(state_);
    if (drm_ != nullptr) releaseFakeDrmState(drm_);
  }

  // Waits until the start-up jingle has played out, once the menu is entered (and drawn, where
  // the VT is shown).
  void start() {
    const bool shown = state_->shown;
    found_ = foundIn(*state_);
    int keys[2];
    ASSERT_EQ(::pipe(keys), 0);
    child_ = startFrontEnd(*state_, keys, drm_);
    ::close(keys[0]);
    keys_ = keys[1];
    ASSERT_TRUE(waitFor(
        [&] {
          return (!shown ||
                  (drm_ && picture_on_drm_ ? pictureShown(*drm_) : pictureShown(*state_))) &&
                 state_->pitches_set == 2 && state_->sound == 0;
        },
        std::chrono::seconds(20)))
        << "no menu after its jingle";
  }

  // Down, from the menu to the colour bars: waits for its chirp.
  void pressDown() {
    const int pitches = state_->pitches_set;
    sendKeys(keys_, {0xE0, 0x50, 0xE0, 0xD0});
    ASSERT_TRUE(waitFor([&] { return state_->pitches_set == pitches + 1 && state_->sound == 0; },
                        std::chrono::seconds(20)))
        << "the chirp of Down never sounded";
  }

  // Esc, Esc: the program ends as asked, and gives everything back.
  void quitAndExpectTheVtGivenBack() {
    sendKeys(keys_, {0x01, 0x81, 0x01, 0x81});
    const std::optional<int> status = endOf(child_);
    ended_ = true;
    ASSERT_TRUE(status) << "the front-end did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    EXPECT_EQ(whatWasNotGivenBack(found_, *state_), "");
  }

  // As the kernel does for chvt: the switch waits for the program's answer to the signal.
  void askToSwitchAway() {
    state_->release_asked = true;
    ::kill(child_, SIGUSR1);
  }
  // The kernel has shown the VT again when it signals.
  void switchBack() {
    state_->shown = true;
    ::kill(child_, SIGUSR2);
  }

  std::span<std::uint32_t> pixels() { return {state_->framebuffer, 1024 * 768}; }
  // Before start(): a text console instead of a framebuffer one.
  void useTextConsole() {
    releaseFakeVtState(state_);
    state_ = makeFakeVtState(25, 80, false);
  }

  FakeVtState* state_ = nullptr;
  FakeDrmState* drm_ = nullptr;  // set before start(): the picture on its outputs
  bool picture_on_drm_ = true;   // or, where they take no mode, on the framebuffer
  Found found_{};
  pid_t child_ = -1;
  bool ended_ = false;
  int keys_ = -1;
};

// A stop from the terminal (kill -TSTP, a background job touching its terminal) would leave the
// keyboard raw and a switch to another VT waiting for as long as the program stays stopped: the
// program goes on, and still gives everything back when it ends.
class ConsoleStop : public FrontEndAtMenu, public ::testing::WithParamInterface<int> {};

TEST_P(ConsoleStop, AStopSignalLeavesTheProgramRunning) {
  ASSERT_NO_FATAL_FAILURE(start());
  ::kill(child_, GetParam());
  sendKeys(keys_, {0xE0, 0x50, 0xE0, 0xD0});  // Down: the colour bars, with a chirp
  int status = 0;
  bool stopped = false;
  ASSERT_TRUE(waitFor(
      [&] {
        stopped = ::waitpid(child_, &status, WUNTRACED | WNOHANG) == child_ && WIFSTOPPED(status);
        return stopped || (state_->pitches_set == 3 && state_->sound == 0);
      },
      std::chrono::seconds(20)))
      << "the chirp of Down never sounded";
  ASSERT_FALSE(stopped) << "stopped with the VT taken";
  quitAndExpectTheVtGivenBack();
}

INSTANTIATE_TEST_SUITE_P(StopSignals, ConsoleStop, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return std::string(sigabbrev_np(param_info.param));
                         });

// Ignored only while the VT is taken: the program's own parent decides what a stop does after.
TEST(ConsoleStopSignals, IgnoredOnlyWhileTheVtIsTaken) {
  FakeVtState* state = makeFakeVtState(25, 80, false);
  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  const auto disposition = [](int signal_number) {
    struct sigaction action {};
    ::sigaction(signal_number, nullptr, &action);
    return action.sa_handler;
  };
  constexpr int kStops[] = {SIGTSTP, SIGTTIN, SIGTTOU};
  const auto found_ttin = ::signal(SIGTTIN, SIG_IGN);  // as a shell without job control leaves it
  std::vector<void (*)(int)> found;
  for (int stop : kStops) found.push_back(disposition(stop));
  {
    FakeVt vt(*state, keys[0]);
    const VtGuard guard(vt);
    for (int stop : kStops) EXPECT_EQ(disposition(stop), SIG_IGN) << sigabbrev_np(stop);
  }
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(disposition(kStops[i]), found[i]) << sigabbrev_np(kStops[i]);
  }
  ::signal(SIGTTIN, found_ttin);
  ::close(keys[0]);
  ::close(keys[1]);
  releaseFakeVtState(state);
}

// Another VT shown meanwhile (chvt): the program lets the switch happen, draws nothing over the
// other VT's picture, and draws its own whole when its VT is shown again, whether its screen
// changed meanwhile or not.
class ConsoleSwitch : public FrontEndAtMenu, public ::testing::WithParamInterface<bool> {};

TEST_P(ConsoleSwitch, NothingIsDrawnWhileAnotherVtIsShown) {
  const bool key_while_away = GetParam();
  ASSERT_NO_FATAL_FAILURE(start());
  const auto pixels = this->pixels();
  constexpr std::uint32_t kOtherVt = 0x123456;  // no colour of the PC's
  askToSwitchAway();
  ASSERT_TRUE(waitFor([&] { return state_->switches_let_go == 1; }, std::chrono::seconds(20)));
  std::fill(pixels.begin(), pixels.end(), kOtherVt);
  if (key_while_away) {
    ASSERT_NO_FATAL_FAILURE(pressDown());
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](auto p) { return p == kOtherVt; }))
        << "drawn while another VT was shown";
  }
  switchBack();
  EXPECT_TRUE(waitFor(
      [&] {
        return state_->switches_taken_back == 1 &&
               std::none_of(pixels.begin(), pixels.end(), [](auto p) { return p == kOtherVt; });
      },
      std::chrono::seconds(20)))
      << "not drawn whole on coming back";
  quitAndExpectTheVtGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Screens, ConsoleSwitch, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                           return std::string(param_info.param ? "ChangedMeanwhile" : "Unchanged");
                         });

// On a DRM device: the outputs go back as found and DRM master is dropped before the switch is
// let go (the other VT's console sets its own mode), and both are taken again on the way back,
// the picture drawn whole.
class ConsoleOnKms : public FrontEndAtMenu {
 protected:
  void SetUp() override {
    FrontEndAtMenu::SetUp();
    drm_ = makeCrtOnVga();
  }
  bool anyOwnBufferShows(std::uint32_t pixel) {
    const FakeBuffer* shown = shownBuffer(*drm_, 0);
    return shown &&
           std::find(shown->pixels, shown->pixels + 720 * 400, pixel) != shown->pixels + 720 * 400;
  }
};

TEST_F(ConsoleOnKms, MasterDroppedWhileAwayAndTakenBackWithAWholeRedraw) {
  ASSERT_NO_FATAL_FAILURE(start());
  askToSwitchAway();
  ASSERT_TRUE(waitFor([&] { return state_->switches_let_go == 1; }, std::chrono::seconds(20)));
  EXPECT_FALSE(drm_->master);
  EXPECT_EQ(whatKmsDidNotGiveBack(*drm_), "") << "while another VT is shown";
  constexpr std::uint32_t kOtherVt = 0x123456;  // no colour of the PC's
  for (FakeBuffer& buffer : drm_->buffers) std::fill_n(buffer.pixels, 720 * 400, kOtherVt);
  ASSERT_NO_FATAL_FAILURE(pressDown());
  EXPECT_EQ(drm_->crtcs[0].framebuffer, kFoundFramebuffer) << "shown while another VT was";
  switchBack();
  EXPECT_TRUE(waitFor(
      [&] {
        return state_->switches_taken_back == 1 && drm_->master &&
               sameTiming(drm_->crtcs[0].mode, pcTextMode()) && pictureShown(*drm_) &&
               !anyOwnBufferShows(kOtherVt);
      },
      std::chrono::seconds(20)))
      << "not set and drawn whole on coming back";
  EXPECT_EQ(drm_->master_drops, 1);
  quitAndExpectTheVtGivenBack();
  EXPECT_EQ(whatKmsDidNotGiveBack(*drm_), "");
}

// A DRM device whose outputs take no mode at all: the VT's framebuffer shows the picture, and the
// device is as found.
TEST_F(ConsoleOnKms, WhereNoOutputTakesAModeTheFramebufferShowsThePicture) {
  drm_->only_listed_modes = true;
  drm_->connectors[0].mode_count = 0;  // nothing listed, and the PC's mode refused
  drm_->connectors[1].connected = false;
  picture_on_drm_ = false;
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(whatKmsDidNotGiveBack(*drm_), "");
  EXPECT_EQ(drm_->kernel_log_bytes, 0) << "no mode was set";
  quitAndExpectTheVtGivenBack();
}

// Started on a VT in the background: nothing is drawn over the VT shown until the program's own
// is switched to.
using ConsoleBackground = FrontEndAtMenu;

TEST_F(ConsoleBackground, StartedInTheBackgroundDrawsOnceShown) {
  state_->shown = false;
  ASSERT_NO_FATAL_FAILURE(start());
  const auto pixels = this->pixels();
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](auto p) { return p == 0; }))
      << "drawn over the VT shown";
  switchBack();
  EXPECT_TRUE(waitFor([&] { return pictureShown(*state_); }, std::chrono::seconds(20)));
  quitAndExpectTheVtGivenBack();
}

// The kernel's messages found off (dmesg -D) stay off after the program.
using ConsoleKernelMessages = FrontEndAtMenu;

TEST_F(ConsoleKernelMessages, FoundOffStayOff) {
  state_->messages_quiet = true;
  ASSERT_NO_FATAL_FAILURE(start());
  quitAndExpectTheVtGivenBack();  // the messages as found among the rest
}

// The kernel writes on the text console it shows (its messages; SysRq's help, which comes whatever
// the log level): the program draws its picture over them at once, each time, told by the VT's
// own change notification.
struct KernelWrite {
  const char* what;
  void (*write)(FakeVtState& state);
};

void PrintTo(const KernelWrite& write, std::ostream* out) {
  *out << write.what;
}

using ConsoleKernelWritesUntold = FrontEndAtMenu;

class ConsoleKernelWrites : public FrontEndAtMenu,
                            public ::testing::WithParamInterface<KernelWrite> {};

TEST_P(ConsoleKernelWrites, AreDrawnOverAtOnce) {
  useTextConsole();
  ASSERT_NO_FATAL_FAILURE(start());
  const std::vector<std::uint8_t> menu(state_->cells, state_->cells + 2 * 80 * 25);
  const auto menuShown = [&] { return std::equal(menu.begin(), menu.end(), state_->cells); };
  // The program may draw over the kernel's text before this thread looks again, so what shows
  // that it saw the text is a read of the screen after the write, then the menu whole.
  for (int time = 1; time <= 2; ++time) {
    const int reads = state_->screen_reads;
    GetParam().write(*state_);
    EXPECT_TRUE(waitFor([&] { return state_->screen_reads > reads && menuShown(); },
                        std::chrono::seconds(20)))
        << "the kernel's text left on the menu (time " << time << ")";
  }
  quitAndExpectTheVtGivenBack();
}

const KernelWrite kKernelWrites[] = {
    {"SysRqHelp",
     [](FakeVtState& s) {
       kernelWrites(s, 12, "sysrq: HELP : loglevel(0-9) reboot(b) crash(c) show-all-locks(d)");
     }},
    {"MessageThatScrolls",
     [](FakeVtState& s) {
       kernelWrites(s, 24, "usb 1-1: new full-speed USB device number 2 using uhci_hcd");
       kernelScrolls(s);
     }},
};

INSTANTIATE_TEST_SUITE_P(Writes, ConsoleKernelWrites, ::testing::ValuesIn(kKernelWrites),
                         [](const ::testing::TestParamInfo<KernelWrite>& param_info) {
                           return std::string(param_info.param.what);
                         });

// The kernel writes between the program's write to the screen and its reading back (which ends
// the VT's notification of both): the draw finds it, and the picture is drawn over it at once.
TEST_F(ConsoleKernelWritesUntold, AWriteWhileTheProgramDrawsIsDrawnOver) {
  useTextConsole();
  ASSERT_NO_FATAL_FAILURE(start());
  state_->kernel_writes_after_next_write = true;
  ASSERT_NO_FATAL_FAILURE(pressDown());
  const auto kernelTextShown = [&] {
    const std::string_view text = "kernel: ";
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (state_->cells[2 * 80 * 12 + 2 * i] != static_cast<std::uint8_t>(text[i])) return false;
    }
    return true;
  };
  EXPECT_TRUE(waitFor([&] { return !state_->kernel_writes_after_next_write && !kernelTextShown(); },
                      std::chrono::seconds(20)))
      << "the kernel's text left on the picture";
  quitAndExpectTheVtGivenBack();
}

// A VT whose change notification reports only errors is no longer waited on: the program goes on
// with its keys, and reads the screen back only as it draws (each draw once), not at each wait.
TEST_F(ConsoleKernelWritesUntold, TheProgramGoesOnWithoutReadingTheScreenAgain) {
  useTextConsole();
  state_->changes_fail = true;
  ASSERT_NO_FATAL_FAILURE(start());
  const int reads = state_->screen_reads;
  const int writes = state_->screen_writes;
  ASSERT_NO_FATAL_FAILURE(pressDown());
  EXPECT_LE(state_->screen_reads - reads, state_->screen_writes - writes)
      << "the screen read back while nothing told of a change";
  quitAndExpectTheVtGivenBack();
}

// The lock keys light as the program keeps them (a held one toggles once), from the lights found,
// and the lights show the keyboard's own flags again after the end.
using ConsoleLights = FrontEndAtMenu;

TEST_F(ConsoleLights, TheLockKeysLightAsTheProgramKeepsThem) {
  ASSERT_NO_FATAL_FAILURE(start());     // the VT found with NumLock on
  sendKeys(keys_, {0x3A, 0x3A, 0xBA});  // CapsLock held: one repeat
  EXPECT_TRUE(waitFor([&] { return state_->leds == (kNumLockFlag | kCapsLockFlag); },
                      std::chrono::seconds(20)))
      << "lights " << state_->leds;
  sendKeys(keys_, {0x45, 0x45, 0xC5});  // NumLock held: one repeat
  EXPECT_TRUE(waitFor([&] { return state_->leds == kCapsLockFlag; }, std::chrono::seconds(20)))
      << "lights " << state_->leds;
  quitAndExpectTheVtGivenBack();  // the lights among the rest
}

// Alt+SysRq+R (or another program's KDSKBMODE) takes the keyboard out of raw mode: the next key
// comes as the VT's own character. The program acts on that key, makes the keyboard raw again,
// and forgets the Alt whose release it never saw: the Esc after is Esc, not Alt+Esc.
using ConsoleKeyboard = FrontEndAtMenu;

TEST_F(ConsoleKeyboard, AKeyboardTakenOutOfRawModeIsTakenBack) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto pixels = this->pixels();
  const std::vector<std::uint32_t> menu(pixels.begin(), pixels.end());
  // Alt down, as SysRq is held with it; CapsLock with it shows when the program has read both.
  sendKeys(keys_, {0x38, 0x3A, 0xBA});
  ASSERT_TRUE(waitFor([&] { return state_->leds == (kNumLockFlag | kCapsLockFlag); },
                      std::chrono::seconds(20)));
  state_->keyboard_mode = K_UNICODE;  // what the kernel's SysRq R does
  const int pitches = state_->pitches_set;
  sendKeys(keys_, {'c'});
  EXPECT_TRUE(waitFor(
      [&] {
        return state_->keyboard_mode == K_RAW && state_->pitches_set == pitches + 1 &&
               state_->sound == 0;
      },
      std::chrono::seconds(20)))
      << "keyboard mode " << state_->keyboard_mode << ", pitches after C "
      << state_->pitches_set - pitches;
  EXPECT_TRUE(waitFor([&] { return !std::equal(menu.begin(), menu.end(), pixels.begin()); },
                      std::chrono::seconds(20)))
      << "the colour bars never drawn";
  quitAndExpectTheVtGivenBack();
}

// A switch to another VT asked as the program ends, before it acted on the signal: the switch
// happens as it ends, by Esc or by a signal.
class ConsoleSwitchAtTheEnd : public FrontEndAtMenu, public ::testing::WithParamInterface<bool> {};

TEST_P(ConsoleSwitchAtTheEnd, ASwitchAskedIsLetGo) {
  const bool by_signal = GetParam();
  ASSERT_NO_FATAL_FAILURE(start());
  state_->release_asked = true;  // its signal not yet come
  if (by_signal) {
    ::kill(child_, SIGTERM);
    const std::optional<int> status = endOf(child_);
    ended_ = true;
    ASSERT_TRUE(status) << "the front-end did not end";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
    EXPECT_EQ(whatWasNotGivenBack(found_, *state_), "");
  } else {
    quitAndExpectTheVtGivenBack();
  }
  EXPECT_EQ(state_->switches_let_go, 1) << "the switch asked waits for ever";
  EXPECT_FALSE(state_->shown);
}

INSTANTIATE_TEST_SUITE_P(Endings, ConsoleSwitchAtTheEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                           return std::string(param_info.param ? "Term" : "Esc");
                         });

// A switch signal the kernel did not send (kill -USR1, kill -USR2) changes nothing: the program
// goes on drawing where its VT is shown, and draws nothing where another is.
struct StraySwitch {
  const char* what;
  bool shown;
  int signal_number;
};

void PrintTo(const StraySwitch& stray, std::ostream* out) {
  *out << stray.what;
}

class ConsoleStraySwitch : public FrontEndAtMenu,
                           public ::testing::WithParamInterface<StraySwitch> {};

TEST_P(ConsoleStraySwitch, TheVtShownOrNotIsTheKernels) {
  const StraySwitch& stray = GetParam();
  state_->shown = stray.shown;
  ASSERT_NO_FATAL_FAILURE(start());
  const auto pixels = this->pixels();
  const std::vector<std::uint32_t> menu(pixels.begin(), pixels.end());
  ::kill(child_, stray.signal_number);
  // Answered: a release refused, or a switch back acknowledged.
  ASSERT_TRUE(waitFor([&] { return state_->releases_refused + state_->switches_taken_back == 1; },
                      std::chrono::seconds(20)));
  ASSERT_NO_FATAL_FAILURE(pressDown());
  if (stray.shown) {
    EXPECT_TRUE(waitFor([&] { return !std::equal(menu.begin(), menu.end(), pixels.begin()); },
                        std::chrono::seconds(20)))
        << "the colour bars never drawn";
  } else {
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](auto p) { return p == 0; }))
        << "drawn over the VT shown";
  }
  EXPECT_EQ(state_->shown, stray.shown);
  quitAndExpectTheVtGivenBack();
}

const StraySwitch kStraySwitches[] = {
    {"AwayWhileShown", true, SIGUSR1},
    {"BackWhileShown", true, SIGUSR2},
    {"AwayInTheBackground", false, SIGUSR1},
    {"BackInTheBackground", false, SIGUSR2},
};

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleStraySwitch, ::testing::ValuesIn(kStraySwitches),
                         [](const ::testing::TestParamInfo<StraySwitch>& param_info) {
                           return std::string(param_info.param.what);
                         });

// Standard input a pipe, a file, a pseudo-terminal: none is a VT, and nothing is touched.
TEST(ConsoleMode, WithoutAVirtualTerminalStopsWithOneLine) {
  const std::string line =
      "chroma80: --console needs a Linux virtual terminal on standard input (the terminal mode "
      "and --window do not)";
  for (const char* command : {"$CHROMA80 --console", "$CHROMA80 --console --no-sound </dev/null"}) {
    const BinaryRun run = runShell(command);
    EXPECT_EQ(run.exit_status, statusCode(ExitStatus::CannotStart)) << command;
    EXPECT_EQ(run.err, line + "\n") << command;
    EXPECT_EQ(run.out, "") << command;
  }
  // In a pseudo-terminal, which a terminal emulator gives: its output is all the program wrote.
  const BinaryRun in_pty = runShell("script -qec \"$CHROMA80 --console\" /dev/null");
  EXPECT_EQ(in_pty.exit_status, statusCode(ExitStatus::CannotStart));
  EXPECT_EQ(in_pty.out, line + "\r\n");
}

// The VT the input really is decides whose screen memory is written: /dev/tty0 and /dev/console
// are tied to one VT when opened, and only the kernel's real device says which.
TEST(ConsoleInput, TheVtItReallyIs) {
  const auto tty = [](unsigned minor_number) { return makedev(4, minor_number); };
  const dev_t console = makedev(5, 1);
  const struct {
    const char* what;
    dev_t opened_as;
    std::optional<dev_t> real;
    std::optional<int> vt;
  } cases[] = {
      {"/dev/tty3", tty(3), tty(3), 3},
      {"/dev/tty3, the kernel silent", tty(3), std::nullopt, 3},
      {"/dev/tty63", tty(63), tty(63), 63},
      {"/dev/tty0 opened with tty2 in front", tty(0), tty(2), 2},
      {"/dev/console on tty1", console, tty(1), 1},
      {"/dev/console on a serial line", console, tty(64), std::nullopt},
      {"/dev/tty0, the kernel silent", tty(0), std::nullopt, std::nullopt},
      {"/dev/console, the kernel silent", console, std::nullopt, std::nullopt},
      {"a serial line", tty(64), tty(64), std::nullopt},
      {"a pseudo-terminal", makedev(136, 0), makedev(136, 0), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vtNumberOf(c.opened_as, c.real), c.vt) << c.what;
}

}  // namespace
}  // namespace chroma80::testing
