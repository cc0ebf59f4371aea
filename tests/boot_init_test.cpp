// The boot image's init against a fake kernel: what it loads, when it starts chroma80 again, when
// it powers off, and that it never gives up (PID 1 may not end).
#include "platform/boot/boot_init.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <map>

#include "platform/boot/module_order.h"

namespace chroma80 {
namespace {

// Thrown by the fake when the init has nothing more to do in the test: the real init would wait
// for ever (or the PC would be off).
struct OutOfScript {
  std::string what;
};
struct PoweredOff {};

class FakeBootSystem : public BootSystem {
 public:
  std::vector<std::string> mountFileSystems() override {
    events.push_back("mount");
    return mount_failures;
  }
  void quietKernel() override { events.push_back("quiet"); }
  std::optional<std::vector<std::string>> readLines(const std::string& path) override {
    const auto found = files.find(path);
    if (found == files.end()) return std::nullopt;
    return found->second;
  }
  int loadModule(const std::string& path) override {
    events.push_back("load " + path);
    const auto found = load_errors.find(path);
    return found == load_errors.end() ? 0 : found->second;
  }
  ChildEnd runProgram(const std::vector<std::string>& argv) override {
    events.push_back("run " + argv.at(0) + (argv.size() > 1 ? " " + argv[1] : ""));
    if (!first_run_at) first_run_at = clock;
    if (program_ends.empty()) throw OutOfScript{"program run once more than scripted"};
    const ChildEnd end = program_ends.front();
    program_ends.pop_front();
    return end;
  }
  void show(const std::string& text, bool clear) override {
    shown.push_back((clear ? "[clear]" : "") + text);
  }
  // A key not scripted never comes: a bounded wait passes its time on the fake clock, an
  // unbounded one would wait for ever.
  std::optional<unsigned char> readKey(std::optional<std::chrono::milliseconds> within) override {
    events.push_back(within ? "key within " + std::to_string(within->count()) + " ms" : "key");
    if (keys.empty()) {
      if (!within) throw OutOfScript{"waits for a key for ever"};
      clock += *within;
      return std::nullopt;
    }
    const auto key = keys.front();
    keys.pop_front();
    return key;
  }
  int powerOff() override {
    events.push_back("power off");
    if (power_off_error == 0) throw PoweredOff{};
    const int error = power_off_error;
    power_off_error = 0;  // the second try works
    return error;
  }

  std::vector<std::string> mount_failures;
  std::map<std::string, std::vector<std::string>> files;
  std::map<std::string, int> load_errors;
  std::deque<ChildEnd> program_ends;
  std::deque<std::optional<unsigned char>> keys;
  int power_off_error = 0;
  std::vector<std::string> events;
  std::vector<std::string> shown;
  std::chrono::milliseconds clock{0};
  std::optional<std::chrono::milliseconds> first_run_at;
};

const BootSettings kSettings{"/etc/modules", {"/bin/chroma80", "--console"}};
constexpr ChildEnd kEsc{ChildEnd::Kind::Exited, 0};
constexpr ChildEnd kSegfault{ChildEnd::Kind::Killed, 11};

// Runs the init until the fake's script ends it; says how.
std::string runUntilEnd(FakeBootSystem& system) {
  try {
    runInit(system, kSettings);
  } catch (const PoweredOff&) {
    return "powered off";
  } catch (const OutOfScript& out) {
    return out.what;
  }
  return "returned";  // cannot happen: runInit is [[noreturn]]
}

TEST(BootInit, MountsLoadsInOrderThenRunsTheProgramAndPowersOffOnAKey) {
  FakeBootSystem system;
  system.files["/etc/modules"] = {"/m/usbcore.ko", "", "/m/usbhid.ko"};
  system.program_ends = {kEsc};
  system.keys = {'q'};
  EXPECT_EQ(runUntilEnd(system), "powered off");
  const std::vector<std::string> expected = {
      "mount", "quiet",    "load /m/usbcore.ko", "load /m/usbhid.ko", "run /bin/chroma80 --console",
      "key",   "power off"};
  EXPECT_EQ(system.events, expected);
  ASSERT_EQ(system.shown.size(), 1u);
  EXPECT_EQ(system.shown[0], std::string("[clear]") + kEndedPrompt);
}

TEST(BootInit, EnterStartsTheProgramAgainEveryTime) {
  for (const unsigned char enter : {'\r', '\n'}) {
    FakeBootSystem system;
    system.files["/etc/modules"] = {};
    system.program_ends = {kEsc, kEsc, kEsc};
    system.keys = {enter, enter, ' '};
    EXPECT_EQ(runUntilEnd(system), "powered off");
    EXPECT_EQ(std::count(system.events.begin(), system.events.end(), "run /bin/chroma80 --console"),
              3);
  }
}

TEST(BootInit, ACrashStartsTheProgramAgainWithoutAKeyUntilItCrashesTooOften) {
  FakeBootSystem system;
  system.files["/etc/modules"] = {};
  system.program_ends = {kSegfault, kEsc, kSegfault, kSegfault, kSegfault};
  system.keys = {'\r', '\r'};
  // Crash, run, Esc: prompt; Enter: three crashes in a row, the third waits for a key; Enter runs
  // again, which the script does not have.
  EXPECT_EQ(runUntilEnd(system), "program run once more than scripted");
  ASSERT_EQ(system.shown.size(), 2u);
  EXPECT_EQ(system.shown[0], std::string("[clear]") + kEndedPrompt);
  // The crash's own words stay on the screen above the init's.
  EXPECT_EQ(system.shown[1].rfind("\r\nchroma80 stopped by signal 11", 0), 0u) << system.shown[1];
}

TEST(BootInit, SaysWhyTheProgramEnded) {
  const struct {
    ChildEnd end;
    const char* says;
  } cases[] = {
      {{ChildEnd::Kind::Exited, 0}, kEndedPrompt},
      {{ChildEnd::Kind::Exited, 2}, "\r\nchroma80 ended with status 2."},
      {{ChildEnd::Kind::Killed, 9}, "\r\nchroma80 stopped by signal 9"},
      {{ChildEnd::Kind::CannotStart, ENOENT}, "\r\nchroma80 cannot start: No such file"},
  };
  for (const auto& c : cases) {
    const std::string message = endedMessage(c.end);
    EXPECT_EQ(message.rfind(c.says, 0), 0u) << message;
    EXPECT_NE(message.find(kEndedPrompt), std::string::npos) << message;
  }
}

TEST(BootInit, FailuresBeforeTheProgramStayOnTheScreenForAKey) {
  FakeBootSystem system;
  system.mount_failures = {"cannot mount /sys: No such device"};
  system.files["/etc/modules"] = {"/m/a.ko", "/m/b.ko", "/m/c.ko"};
  system.load_errors = {{"/m/a.ko", EEXIST}, {"/m/b.ko", EKEYREJECTED}};
  system.program_ends = {kEsc};
  system.keys = {'x', 'q'};
  EXPECT_EQ(runUntilEnd(system), "powered off");
  ASSERT_EQ(system.shown.size(), 2u);
  const std::string& notes = system.shown[0];
  EXPECT_EQ(notes.rfind("init: cannot mount /sys", 0), 0u) << "the kernel's own lines stay";
  EXPECT_NE(notes.find("cannot mount /sys"), std::string::npos) << notes;
  EXPECT_NE(notes.find("cannot load /m/b.ko: Key was rejected"), std::string::npos) << notes;
  EXPECT_EQ(notes.find("/m/a.ko"), std::string::npos) << "loaded already is no failure";
  EXPECT_EQ(notes.find("/m/c.ko"), std::string::npos) << notes;
  // All modules tried despite the failure, then the key, then the program.
  EXPECT_EQ(system.events[5], "key within 10000 ms");
  EXPECT_EQ(system.events[6], "run /bin/chroma80 --console");
  EXPECT_EQ(system.first_run_at, std::chrono::milliseconds{0}) << "the key starts it at once";
}

TEST(BootInit, FailuresBeforeTheProgramStartItByItselfWhenNoKeyComes) {
  // The keyboard's own module failed: no key can come.
  FakeBootSystem system;
  system.files["/etc/modules"] = {"/m/usbhid.ko"};
  system.load_errors = {{"/m/usbhid.ko", ENOEXEC}};
  system.program_ends = {kEsc};
  // The prompt after the program keeps waiting: only a person chooses to power off.
  EXPECT_EQ(runUntilEnd(system), "waits for a key for ever");
  ASSERT_TRUE(system.first_run_at) << "chroma80 never started";
  EXPECT_EQ(*system.first_run_at, std::chrono::seconds{10});
  EXPECT_NE(
      system.shown.at(0).find("Any key starts chroma80, or it starts by itself in 10 seconds."),
      std::string::npos)
      << system.shown[0];
  EXPECT_EQ(system.events.back(), "key");
}

TEST(BootInit, AMissingModuleListIsSaidAndTheProgramStillRuns) {
  FakeBootSystem system;
  system.program_ends = {kEsc};
  system.keys = {' ', 'q'};
  EXPECT_EQ(runUntilEnd(system), "powered off");
  EXPECT_NE(system.shown.at(0).find("cannot read /etc/modules"), std::string::npos);
}

TEST(BootInit, APowerOffThatFailsIsSaidAndTheInitWaitsForTheNextKey) {
  FakeBootSystem system;
  system.files["/etc/modules"] = {};
  system.program_ends = {kEsc, kEsc};
  system.power_off_error = EPERM;
  system.keys = {std::nullopt, 'q', '\r', 'q'};
  EXPECT_EQ(runUntilEnd(system), "powered off");
  ASSERT_GE(system.shown.size(), 3u);
  EXPECT_EQ(system.shown[2].rfind("[clear]The PC cannot be powered off here", 0), 0u)
      << system.shown[2];
  EXPECT_EQ(std::count(system.events.begin(), system.events.end(), "power off"), 2);
}

TEST(ModuleOrder, NeedsComeFirstEachModuleOnceAndBuiltInsAreNamed) {
  const char* modules_dep =
      "kernel/drivers/usb/common/usb-common.ko:\n"
      "kernel/drivers/usb/core/usbcore.ko: kernel/drivers/usb/common/usb-common.ko\n"
      "kernel/drivers/hid/hid.ko:\n"
      // Listed before what it needs: the order still comes out right.
      "kernel/drivers/hid/usbhid/usbhid.ko: kernel/drivers/hid/hid.ko "
      "kernel/drivers/usb/core/usbcore.ko kernel/drivers/usb/common/usb-common.ko\n"
      "kernel/drivers/hid/hid-generic.ko: kernel/drivers/hid/hid.ko\n"
      "kernel/drivers/input/misc/pcspkr.ko:\n"
      "kernel/drivers/usb/host/xhci-hcd.ko.xz: kernel/drivers/usb/core/usbcore.ko\n"
      "kernel/a.ko: kernel/b.ko\n"
      "kernel/b.ko: kernel/a.ko\n";
  const auto order =
      orderModules(modules_dep, {"pcspkr", "i8042", "usbhid", "hid-generic", "xhci_hcd", "a"});
  const std::vector<std::string> expected = {
      "kernel/drivers/input/misc/pcspkr.ko", "kernel/drivers/hid/hid.ko",
      "kernel/drivers/usb/common/usb-common.ko", "kernel/drivers/usb/core/usbcore.ko",
      "kernel/drivers/hid/usbhid/usbhid.ko", "kernel/drivers/hid/hid-generic.ko",
      "kernel/drivers/usb/host/xhci-hcd.ko.xz",
      // A cycle (a broken file) ends: each once.
      "kernel/b.ko", "kernel/a.ko"};
  EXPECT_EQ(order.paths, expected);
  EXPECT_EQ(order.missing, std::vector<std::string>{"i8042"});
}

TEST(ModuleOrder, NamesAsModprobeReadsThem) {
  EXPECT_EQ(moduleName("kernel/drivers/hid/hid-generic.ko"), "hid_generic");
  EXPECT_EQ(moduleName("xhci-pci.ko.zst"), "xhci_pci");
  EXPECT_EQ(moduleName("hid-generic"), "hid_generic");
}

}  // namespace
}  // namespace chroma80
