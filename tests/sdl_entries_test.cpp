// The SDL module's table, the one door between the binary and the module: whatever the front-ends
// behind it throw comes back as a status and a line (or, for the speaker, as silence and why),
// never as an exception crossing into the binary. The module's entries are built here with
// stand-ins for the window and the sound device that throw what each case asks.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "app/run_modes.h"
#include "app/sdl_module.h"
#include "platform/audio/sdl_speaker.h"
#include "platform/audio/silent_speaker.h"

extern "C" const chroma80::Chroma80Module chroma80_module;

namespace chroma80 {
namespace {

// What the stand-in front-ends do when called; the module's entries have no other way in.
std::function<void()> g_front_end = [] {};

}  // namespace

int runInWindow(const Options&, const CreditLines&) {
  g_front_end();
  return 0;
}

std::unique_ptr<QueueingSpeaker> openSpeaker(bool, std::string& why_silent) {
  g_front_end();
  why_silent.clear();
  return std::make_unique<SilentSpeaker>();
}

namespace {

struct Thrown {
  const char* name;
  std::function<void()> fault;
  int status;
  std::string line;
};

const Thrown kThrown[] = {
    {"a failure", [] { throw Failure(ExitStatus::FrontEndGone, "lost the display"); }, 2,
     "lost the display"},
    {"a Console argument out of range",
     [] { throw ConsoleFault(kBadArgument, "moveCursor: row 26"); }, 5, "moveCursor: row 26"},
    {"memory that ran out", [] { throw std::bad_alloc(); }, 4, "out of memory"},
    {"a thread that could not start",
     [] {
       throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                               "thread");
     },
     7,
     "internal fault: thread: " +
         std::make_error_code(std::errc::resource_unavailable_try_again).message() +
         " (a bug: please report it)"},
    {"a length past the limit", [] { throw std::length_error("vector::reserve"); }, 7,
     "internal fault: vector::reserve (a bug: please report it)"},
    {"a throw of no standard type", [] { throw 42; }, 7,
     "internal fault: an exception of no known type (a bug: please report it)"},
};

class ModuleEntries : public ::testing::Test {
 protected:
  void TearDown() override {
    g_front_end = [] {};
  }
};

TEST_F(ModuleEntries, AWindowRunThatThrowsEndsWithTheStatusAndLineOfTheBinary) {
  for (const Thrown& c : kThrown) {
    g_front_end = c.fault;
    const Chroma80WindowRequest request{};
    Chroma80RunEnd end{};
    chroma80_module.run_in_window(&request, &end);
    EXPECT_EQ(end.exit_status, c.status) << c.name;
    EXPECT_EQ(end.message, c.line) << c.name;
    // The line the binary prints for the same exception, ending there in the same status.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runReportingFailures([&]() -> int {
                c.fault();
                return 0;
              }),
              c.status)
        << c.name;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "chroma80: " + c.line + "\n") << c.name;
  }
}

TEST_F(ModuleEntries, AWindowRunThatEndsGivesItsStatusAndNoLine) {
  const Chroma80WindowRequest request{};
  Chroma80RunEnd end{.exit_status = -1, .message = "left over"};
  chroma80_module.run_in_window(&request, &end);
  EXPECT_EQ(end.exit_status, 0);
  EXPECT_STREQ(end.message, "");
}

TEST_F(ModuleEntries, ASpeakerThatThrowsIsNoSpeakerAndSaysWhy) {
  for (const Thrown& c : kThrown) {
    g_front_end = c.fault;
    char why[512] = "left over";
    EXPECT_EQ(chroma80_module.open_speaker(1, why, sizeof why), nullptr) << c.name;
    EXPECT_EQ(why, c.line) << c.name;
  }
}

TEST_F(ModuleEntries, AReasonIsCutShortToTheSpaceGiven) {
  g_front_end = [] { throw std::length_error("vector::reserve"); };
  char why[9] = "xxxxxxxx";
  EXPECT_EQ(chroma80_module.open_speaker(1, why, sizeof why), nullptr);
  EXPECT_STREQ(why, "internal");
}

}  // namespace
}  // namespace chroma80
