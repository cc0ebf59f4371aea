// The boot image's init against a fake kernel: what it loads, which options it gives chroma80,
// when it starts chroma80 again, which keys it takes at its prompt, when it powers off or
// restarts, and that it never gives up (PID 1 may not end).
#include "platform/boot/boot_init.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>

#include "platform/boot/module_order.h"

namespace chroma80 {
namespace {

using std::chrono::milliseconds;
using namespace std::chrono_literals;

// Thrown by the fake when the init has nothing more to do in the test: the real init would wait
// for ever (or the PC would be off, or restarting).
struct OutOfScript {
  std::string what;
};
struct PoweredOff {};
struct Restarted {};

// A key on the fake terminal: it comes `after` the wait for it begins (or the last key came).
struct TimedKey {
  milliseconds after;
  unsigned char key;
};
// A key pressed by someone who has read the prompt, and the repeats of a key held down (a PC
// keyboard's: 33 ms apart).
TimedKey fresh(unsigned char key) {
  return {3s, key};
}
std::vector<TimedKey> held(unsigned char key, milliseconds for_how_long) {
  return std::vector<TimedKey>(static_cast<size_t>(for_how_long / 33ms), TimedKey{33ms, key});
}

// How a scripted run of the program ends, and how long it ran.
struct ScriptedRun {
  ChildEnd end;
  milliseconds lasted = 60s;
};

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
  FirmwareDisplay firmwareDisplay() override { return firmware; }
  std::vector<std::string> displayDevices() override {
    // A driver loaded may find a device behind the one it drives.
    std::vector<std::string> found = display_devices;
    for (const auto& [module, device] : devices_behind) {
      if (std::count(events.begin(), events.end(), "load /m/" + module + ".ko")) {
        found.push_back(device);
      }
    }
    return found;
  }
  ChildEnd runProgram(const std::vector<std::string>& argv) override {
    std::string line = "run";
    for (const auto& word : argv) line += " " + word;
    events.push_back(line);
    if (!first_run_at) first_run_at = clock;
    if (runs.empty()) throw OutOfScript{"program run once more than scripted"};
    const ScriptedRun run = runs.front();
    runs.pop_front();
    clock += run.lasted;
    return run.end;
  }
  void show(const std::string& text, bool clear) override {
    shown.push_back((clear ? "[clear]" : "") + text);
    events.push_back("show");
  }
  // A key not scripted never comes: a bounded wait passes its time on the fake clock, an
  // unbounded one would wait for ever.
  std::optional<unsigned char> readKey(std::optional<milliseconds> within) override {
    if (keys.empty()) {
      if (!within) throw OutOfScript{"waits for a key for ever"};
      clock += *within;
      return std::nullopt;
    }
    TimedKey& next = keys.front();
    if (within && next.after > *within) {
      clock += *within;
      next.after -= *within;
      return std::nullopt;
    }
    clock += next.after;
    const unsigned char key = next.key;
    keys.pop_front();
    events.push_back(std::string("key ") + static_cast<char>(key));
    return key;
  }
  milliseconds now() override { return clock; }
  int powerOff() override {
    events.push_back("power off");
    if (power_off_error == 0) throw PoweredOff{};
    const int error = power_off_error;
    power_off_error = 0;  // the second try works
    return error;
  }
  int restart() override {
    events.push_back("restart");
    if (restart_error == 0) throw Restarted{};
    return restart_error;
  }

  void press(const std::vector<TimedKey>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
  }
  int count(const std::string& event) const {
    return static_cast<int>(std::count(events.begin(), events.end(), event));
  }

  std::vector<std::string> mount_failures;
  std::map<std::string, std::vector<std::string>> files{{"/etc/modules", {}}};
  std::map<std::string, int> load_errors;
  FirmwareDisplay firmware;
  std::vector<std::string> display_devices;
  std::map<std::string, std::string> devices_behind;  // module -> the device it finds
  std::deque<ScriptedRun> runs;
  std::deque<TimedKey> keys;
  int power_off_error = 0;
  int restart_error = 0;
  std::vector<std::string> events;
  std::vector<std::string> shown;
  milliseconds clock{0};
  std::optional<milliseconds> first_run_at;
};

const char* const kRun = "run /bin/chroma80 --console";
const ChildEnd kEsc{ChildEnd::Kind::Exited, 0, {}};
const ChildEnd kSegfault{ChildEnd::Kind::Killed, 11, {}};

// chroma80's own check of its arguments, as far as these tests need it.
std::optional<std::string> checkLikeChroma80(const std::vector<std::string>& arguments) {
  for (const auto& word : arguments) {
    if (word == "--cycle=abc") return std::string("--cycle: not a number of seconds: abc");
  }
  return std::nullopt;
}

BootSettings settings() {
  return {"/etc/modules",
          "/etc/display.dep",
          "/etc/display.alias",
          {"/bin/chroma80", "--console"},
          checkLikeChroma80};
}

// Runs the init until the fake's script ends it; says how.
std::string runUntilEnd(FakeBootSystem& system) {
  try {
    runInit(system, settings());
  } catch (const PoweredOff&) {
    return "powered off";
  } catch (const Restarted&) {
    return "restarted";
  } catch (const OutOfScript& out) {
    return out.what;
  }
  return "returned";  // cannot happen: runInit is [[noreturn]]
}

TEST(BootInit, MountsLoadsInOrderThenRunsTheProgramAndPowersOffOnP) {
  FakeBootSystem system;
  system.files["/etc/modules"] = {"/m/usbcore.ko", "", "/m/usbhid.ko"};
  system.runs = {{kEsc}};
  system.press({fresh('p')});
  EXPECT_EQ(runUntilEnd(system), "powered off");
  const std::vector<std::string> expected = {
      "mount", "quiet", "load /m/usbcore.ko", "load /m/usbhid.ko", kRun,
      "show",  "key p", "power off"};
  EXPECT_EQ(system.events, expected);
  ASSERT_EQ(system.shown.size(), 1u);
  EXPECT_EQ(system.shown[0], std::string("[clear]chroma80 has ended.\r\n\r\n") + kEndedPrompt);
  EXPECT_EQ(std::string(kEndedPrompt), "Enter: start again. P: power off\r\n");
}

TEST(BootInit, ThePromptTakesEnterAndPAndNothingElse) {
  const struct {
    std::vector<TimedKey> keys;
    int runs;  // before P powers off
  } cases[] = {
      {{fresh('\r'), fresh('p')}, 2},
      {{fresh('\n'), fresh('P')}, 2},
      // Esc, Space, Q, Delete's sequence: none of them powers off or starts again.
      {{fresh('\033'), fresh(' '), fresh('q'), fresh('['), fresh('3'), fresh('~'), fresh('p')}, 1},
  };
  for (const auto& c : cases) {
    FakeBootSystem system;
    system.runs = {{kEsc}, {kEsc}, {kEsc}};
    system.press(c.keys);
    EXPECT_EQ(runUntilEnd(system), "powered off");
    EXPECT_EQ(system.count(kRun), c.runs);
  }
}

TEST(BootInit, KeysHeldFromBeforeThePromptAndTheirRepeatsAreIgnoredUntilReleased) {
  const struct {
    const char* what;
    std::vector<TimedKey> before_release;
  } cases[] = {
      {"P held", held('p', 2s)},
      {"Enter held", held('\r', 900ms)},
      // Enter and Esc pressed fast, as in a hurry to get back to the menu.
      {"fast presses",
       {{200ms, '\r'}, {150ms, '\033'}, {250ms, '\r'}, {300ms, 'p'}, {100ms, '\r'}}},
      // A keyboard's slowest repeat: 1 s before the first, then 2 a second.
      {"slow repeat", {{1000ms, 'p'}, {500ms, 'p'}, {500ms, 'p'}}},
  };
  for (const auto& c : cases) {
    FakeBootSystem system;
    system.runs = {{kEsc}, {kEsc}};
    system.press(c.before_release);
    // Released; then a choice made after reading the prompt.
    system.press({fresh('\r'), fresh('p')});
    EXPECT_EQ(runUntilEnd(system), "powered off") << c.what;
    EXPECT_EQ(system.count(kRun), 2) << c.what << ": what was held chose";
    EXPECT_EQ(system.count("power off"), 1) << c.what;
  }
}

TEST(BootInit, CrashesSoonAfterTheStartAreCountedAndOthersStartItAgain) {
  const ScriptedRun quick{kSegfault, 2s};
  const ScriptedRun late{kSegfault, 10min};
  const ScriptedRun cannot_start{{ChildEnd::Kind::CannotStart, ENOENT, {}}, 0ms};
  const struct {
    const char* what;
    std::deque<ScriptedRun> runs;
    int runs_before_prompt;
  } cases[] = {
      {"three quick crashes", {quick, quick, quick, {kEsc}}, 3},
      {"crashes after long runs (Alt+SysRq+K now and then)", {late, late, late, late, {kEsc}}, 5},
      {"a long run between clears the count", {quick, quick, late, quick, quick, {kEsc}}, 6},
      {"a quick crash after long ones", {late, late, quick, quick, quick}, 5},
      // Not a crash: trying again would fail the same way.
      {"cannot start", {cannot_start, {kEsc}}, 1},
      {"an error status", {{{ChildEnd::Kind::Exited, 2, {}}, 1s}, {kEsc}}, 1},
  };
  for (const auto& c : cases) {
    FakeBootSystem system;
    system.runs = c.runs;
    system.press({fresh('p')});
    EXPECT_EQ(runUntilEnd(system), "powered off") << c.what;
    EXPECT_EQ(system.count(kRun), c.runs_before_prompt) << c.what;
    ASSERT_EQ(system.shown.size(), 1u) << c.what;
  }
}

TEST(BootInit, ThePromptClearsTheScreenAndKeepsWhatTheProgramSaidLast) {
  const struct {
    ChildEnd end;
    const char* says;
  } cases[] = {
      {{ChildEnd::Kind::Exited, 0, "chroma80: ran without sound (no speaker)\r\n"},
       "[clear]chroma80: ran without sound (no speaker)\r\nchroma80 has ended.\r\n"},
      {{ChildEnd::Kind::Exited, 2, "chroma80: no virtual terminal"},
       "[clear]chroma80: no virtual terminal\r\nchroma80 ended with status 2.\r\n"},
      {{ChildEnd::Kind::Killed, 9, {}}, "[clear]chroma80 stopped by signal 9 (Killed).\r\n"},
      {{ChildEnd::Kind::CannotStart, ENOENT, {}},
       "[clear]chroma80 cannot start: No such file or directory.\r\n"},
  };
  for (const auto& c : cases) {
    FakeBootSystem system;
    // Killed: quick crashes, so that the third one shows the prompt.
    system.runs = {{c.end, 1s}, {c.end, 1s}, {c.end, 1s}};
    system.press({fresh('p')});
    EXPECT_EQ(runUntilEnd(system), "powered off");
    ASSERT_EQ(system.shown.size(), 1u);
    EXPECT_EQ(system.shown[0].rfind(c.says, 0), 0u) << system.shown[0];
    EXPECT_EQ(system.shown[0].substr(system.shown[0].size() - std::string(kEndedPrompt).size()),
              kEndedPrompt);
  }
}

TEST(BootInit, CtrlAltDelRestartsThePcOrSaysWhyItCannot) {
  const ChildEnd asked{ChildEnd::Kind::RestartAsked, 0, {}};
  FakeBootSystem system;
  system.runs = {{asked}};
  EXPECT_EQ(runUntilEnd(system), "restarted");
  EXPECT_EQ(system.events.back(), "restart");

  FakeBootSystem refusing;
  refusing.restart_error = EPERM;
  refusing.runs = {{asked}, {kEsc}};
  refusing.press({fresh('\r'), fresh('p')});
  EXPECT_EQ(runUntilEnd(refusing), "powered off");
  ASSERT_GE(refusing.shown.size(), 1u);
  EXPECT_EQ(refusing.shown[0].rfind("[clear]The PC cannot be restarted here: Operation not", 0), 0u)
      << refusing.shown[0];
}

TEST(BootInit, TheKernelCommandLinesOptionsGoToTheProgramWhereItsChecksTakeThem) {
  const struct {
    const char* command_line;
    const char* run;
    const char* note;  // the line on the screen before the run, if any
  } cases[] = {
      {"quiet loglevel=3", kRun, nullptr},
      {"quiet chroma80.options=--cycle=60", "run /bin/chroma80 --console --cycle=60", nullptr},
      {"\"chroma80.options=--cycle 60 --aspect=4:3\" quiet",
       "run /bin/chroma80 --console --cycle 60 --aspect=4:3", nullptr},
      {"chroma80.options=\"--keys z\"", "run /bin/chroma80 --console --keys z", nullptr},
      // Edited in GRUB: the parameter added last counts.
      {"chroma80.options=--integer chroma80.options=--mode=pc",
       "run /bin/chroma80 --console --mode=pc", nullptr},
      {"chroma80.options=", kRun, nullptr},
      {"chroma80.options=--cycle=abc", kRun,
       "init: chroma80.options: --cycle: not a number of seconds: abc; chroma80 starts with its "
       "defaults\r\n"},
  };
  for (const auto& c : cases) {
    FakeBootSystem system;
    system.files["/proc/cmdline"] = {c.command_line};
    system.runs = {{kEsc}, {kEsc}};
    if (c.note) system.press({fresh(' ')});
    system.press({fresh('\r'), fresh('p')});
    EXPECT_EQ(runUntilEnd(system), "powered off") << c.command_line;
    EXPECT_EQ(system.count(c.run), 2) << c.command_line << ": the same options each time";
    if (c.note) {
      ASSERT_GE(system.shown.size(), 1u);
      EXPECT_EQ(system.shown[0].rfind(c.note, 0), 0u) << system.shown[0];
      EXPECT_EQ(system.first_run_at, 3s) << "the key starts it";
    } else {
      EXPECT_EQ(system.first_run_at, 0ms) << c.command_line << ": nothing waited for";
    }
  }
}

TEST(KernelParameter, ReadsParametersAsTheKernelDoes) {
  const struct {
    const char* command_line;
    std::optional<std::string> value;
  } cases[] = {
      {"BOOT_IMAGE=/boot/vmlinuz quiet", std::nullopt},
      {"a chroma80.gpu=off b", "off"},
      {"chroma80.gpu", ""},
      {"xchroma80.gpu=off chroma80.gpux=on", std::nullopt},
      {"\"chroma80.gpu=o f\"", "o f"},
      {"chroma80.gpu=\"o  f\" x", "o  f"},
      {"  chroma80.gpu=on   chroma80.gpu=off  ", "off"},
      {"chroma80.gpu=a=b", "a=b"},
      {"chroma80.gpu=\"unclosed rest", "unclosed rest"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kernelParameter(c.command_line, kGpuParameter), c.value) << c.command_line;
  }
}

// Lines as Debian's kernel's modules.alias has them, and as its modules.dep names the drivers.
const std::vector<std::string> kAliases = {
    "alias pci:v00001234d00001111sv*sd*bc03sc00i* bochs",
    "alias pci:v00001AF4d*sv*sd*bc*sc*i* virtio_pci",
    "alias virtio:d00000010v* virtio_gpu",
    "alias pci:v00008086d00003E92sv*sd*bc03sc*i* i915",
    "alias pci:v000010DEd*sv*sd*bc03sc*i* nouveau",
};
const std::vector<std::string> kDisplayDep = {"/m/drm.ko:",
                                              "/m/drm_kms_helper.ko: /m/drm.ko",
                                              "/m/bochs.ko: /m/drm_kms_helper.ko /m/drm.ko",
                                              "/m/virtio_pci.ko:",
                                              "/m/virtio_gpu.ko: /m/drm.ko",
                                              "/m/i915.ko: /m/drm.ko",
                                              "/m/nouveau.ko: /m/drm.ko"};
const char* const kBochs = "pci:v00001234d00001111sv00001AF4sd00001100bc03sc00i00";
const char* const kVirtioVga = "pci:v00001AF4d00001050sv00001AF4sd00001100bc03sc00i00";
const char* const kAmd = "pci:v00001002d000073BFsv00001002sd00000E3Abc03sc00i00";

TEST(BootInit, LoadsTheDriverOfTheDisplayOnlyWhereTheFirmwareGaveNoTextMode) {
  const FirmwareDisplay uefi{true, false};
  const FirmwareDisplay bios{false, true};
  const FirmwareDisplay bios_without_vga{false, false};
  const struct {
    const char* what;
    FirmwareDisplay firmware;
    std::vector<std::string> devices;
    const char* command_line;
    std::vector<std::string> loaded;
  } cases[] = {
      {"UEFI", uefi, {kBochs}, "quiet", {"/m/drm.ko", "/m/drm_kms_helper.ko", "/m/bochs.ko"}},
      {"BIOS keeps the VGA's text mode", bios, {kBochs}, "quiet", {}},
      {"BIOS with no VGA text console",
       bios_without_vga,
       {kBochs},
       "quiet",
       {"/m/drm.ko", "/m/drm_kms_helper.ko", "/m/bochs.ko"}},
      {"the firmware's display asked for", uefi, {kBochs}, "quiet chroma80.gpu=off", {}},
      {"virtio: its PCI driver, then the GPU behind it",
       uefi,
       {kVirtioVga},
       "",
       {"/m/virtio_pci.ko", "/m/drm.ko", "/m/virtio_gpu.ko"}},
      {"AMD: no driver carried", uefi, {kAmd}, "", {}},
      {"two GPUs",
       uefi,
       {"pci:v000010DEd00001C82sv0sd0bc03sc00i00", kBochs},
       "",
       {"/m/drm.ko", "/m/nouveau.ko", "/m/drm_kms_helper.ko", "/m/bochs.ko"}},
  };
  for (const auto& c : cases) {
    FakeBootSystem system;
    system.files["/etc/display.alias"] = kAliases;
    system.files["/etc/display.dep"] = kDisplayDep;
    system.files["/proc/cmdline"] = {c.command_line};
    system.firmware = c.firmware;
    system.display_devices = c.devices;
    system.devices_behind["virtio_pci"] = "virtio:d00000010v00001AF4";
    system.load_errors["/m/drm.ko"] = EEXIST;  // the second time
    system.runs = {{kEsc}};
    system.press({fresh('p')});
    EXPECT_EQ(runUntilEnd(system), "powered off") << c.what;
    std::vector<std::string> loaded;
    for (const auto& event : system.events) {
      if (event.rfind("load ", 0) == 0 &&
          std::find(loaded.begin(), loaded.end(), event.substr(5)) == loaded.end()) {
        loaded.push_back(event.substr(5));
      }
    }
    EXPECT_EQ(loaded, c.loaded) << c.what;
    EXPECT_EQ(system.shown.size(), 1u) << c.what << ": EEXIST is no failure";
  }
}

TEST(BootInit, ADisplayDriverThatFailsIsSaidAndTheProgramStillRuns) {
  FakeBootSystem system;
  system.files["/etc/display.alias"] = kAliases;
  system.files["/etc/display.dep"] = kDisplayDep;
  system.firmware = {true, false};
  system.display_devices = {kBochs};
  system.load_errors["/m/bochs.ko"] = ENODEV;
  system.runs = {{kEsc}};
  system.press({fresh(' '), fresh('p')});
  EXPECT_EQ(runUntilEnd(system), "powered off");
  EXPECT_EQ(system.shown.at(0).rfind("init: cannot load /m/bochs.ko: No such device\r\n", 0), 0u)
      << system.shown[0];
  EXPECT_EQ(system.count(kRun), 1);
}

TEST(ModuleForDevice, MatchesModulesAliasPatterns) {
  EXPECT_EQ(moduleForDevice(kAliases, kBochs), "bochs");
  EXPECT_EQ(moduleForDevice(kAliases, "virtio:d00000010v00001AF4"), "virtio_gpu");
  EXPECT_EQ(moduleForDevice(kAliases, kAmd), std::nullopt);
  // bochs's pattern asks for a VGA controller (class 03, subclass 00).
  EXPECT_EQ(moduleForDevice(kAliases, "pci:v00001234d00001111sv0sd0bc03sc80i00"), std::nullopt);
  EXPECT_EQ(moduleForDevice({"garbage", "alias", "alias * only_two_words_here"}, kBochs),
            "only_two_words_here");
}

TEST(BootInit, FailuresBeforeTheProgramStayOnTheScreenForAKey) {
  FakeBootSystem system;
  system.mount_failures = {"cannot mount /sys: No such device"};
  system.files["/etc/modules"] = {"/m/a.ko", "/m/b.ko", "/m/c.ko"};
  system.load_errors = {{"/m/a.ko", EEXIST}, {"/m/b.ko", EKEYREJECTED}};
  system.runs = {{kEsc}};
  system.press({{1s, 'x'}, fresh('p')});
  EXPECT_EQ(runUntilEnd(system), "powered off");
  ASSERT_EQ(system.shown.size(), 2u);
  const std::string& notes = system.shown[0];
  EXPECT_EQ(notes.rfind("init: cannot mount /sys", 0), 0u) << "the kernel's own lines stay";
  EXPECT_NE(notes.find("cannot load /m/b.ko: Key was rejected"), std::string::npos) << notes;
  EXPECT_EQ(notes.find("/m/a.ko"), std::string::npos) << "loaded already is no failure";
  EXPECT_EQ(notes.find("/m/c.ko"), std::string::npos) << notes;
  EXPECT_EQ(system.count("load /m/c.ko"), 1) << "all modules tried despite the failure";
  EXPECT_EQ(system.first_run_at, 1s) << "the key starts it at once";
}

TEST(BootInit, FailuresBeforeTheProgramStartItByItselfWhenNoKeyComes) {
  // The keyboard's own module failed: no key can come.
  FakeBootSystem system;
  system.files["/etc/modules"] = {"/m/usbhid.ko"};
  system.load_errors = {{"/m/usbhid.ko", ENOEXEC}};
  system.runs = {{kEsc}};
  // The prompt after the program keeps waiting: only a person chooses to power off.
  EXPECT_EQ(runUntilEnd(system), "waits for a key for ever");
  ASSERT_TRUE(system.first_run_at) << "chroma80 never started";
  EXPECT_EQ(*system.first_run_at, kNotesWait);
  EXPECT_NE(
      system.shown.at(0).find("Any key starts chroma80, or it starts by itself in 10 seconds."),
      std::string::npos)
      << system.shown[0];
}

TEST(BootInit, AMissingModuleListIsSaidAndTheProgramStillRuns) {
  FakeBootSystem system;
  system.files.clear();
  system.runs = {{kEsc}};
  system.press({fresh(' '), fresh('p')});
  EXPECT_EQ(runUntilEnd(system), "powered off");
  EXPECT_NE(system.shown.at(0).find("cannot read /etc/modules"), std::string::npos);
}

TEST(BootInit, APowerOffThatFailsIsSaidAndTheInitWaitsForTheNextKey) {
  FakeBootSystem system;
  system.runs = {{kEsc}, {kEsc}};
  system.power_off_error = EPERM;
  system.press({fresh('p'), fresh('\r'), fresh('p')});
  EXPECT_EQ(runUntilEnd(system), "powered off");
  ASSERT_GE(system.shown.size(), 3u);
  EXPECT_EQ(system.shown[1].rfind("[clear]The PC cannot be powered off here", 0), 0u)
      << system.shown[1];
  EXPECT_EQ(system.count("power off"), 2);
  EXPECT_EQ(system.count(kRun), 2);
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
