// Long scripts through the real binary: the memory a run takes does not grow with the script, and
// a soak of random keys ends on the screen the transition table predicts. The
// figures (keys a second, peak memory) are printed for the record, never asserted.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "app/credits.h"
#include "golden_screens.h"
#include "menu/key_code.h"
#include "menu/transitions.h"
#include "run_binary.h"

namespace chroma80 {
namespace {

struct MeasuredRun {
  int exit_status = -1;
  long peak_memory_kb = 0;
  double seconds = 0;
};

// Runs a shell command line, handing each line of its standard output to on_line. The peak memory
// is GNU time's figure: a child forked from this test would count the test's own memory too.
MeasuredRun runMeasured(const std::string& command,
                        const std::function<void(std::string_view)>& on_line) {
  const std::string peak_dir = testing::makeTempDir();
  const std::string peak_file = peak_dir + "/peak";
  const std::string measured = "/usr/bin/time -f %M -o " + peak_file + " sh -c '" + command + "'";
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::execl("/bin/sh", "sh", "-c", measured.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  std::string partial;
  char chunk[1 << 16];
  for (ssize_t count; (count = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0;) {
    partial.append(chunk, static_cast<std::size_t>(count));
    std::size_t start = 0;
    for (std::size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1) {
      on_line(std::string_view(partial).substr(start, end - start));
    }
    partial.erase(0, start);
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  MeasuredRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // GNU time puts "Command exited with non-zero status N" before the figure.
  const std::string peak = testing::readFile(peak_file);
  run.peak_memory_kb = std::atol(peak.substr(peak.rfind('\n', peak.size() - 2) + 1).c_str());
  std::filesystem::remove_all(peak_dir);
  return run;
}

std::string writeScript(const std::string& dir, const std::string& name, const std::string& text) {
  const std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string repeated(std::string_view line, int count) {
  std::string text;
  text.reserve(line.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

// Far below what holding a script of 300000 lines would take (some 20 MB), far above the noise
// of the allocator.
constexpr long kFlatMemoryKb = 8 << 10;

TEST(LongScripts, TakeNoMoreMemoryThanShortOnesFromAFileOrAPipe) {
  const std::string dir = testing::makeTempDir();
  const std::string small = writeScript(dir, "small.txt", repeated("ticks 0\n", 1000));
  const std::string large = writeScript(dir, "large.txt", repeated("ticks 0\n", 300000));
  for (const std::string via : {"BINARY --script FILE", "cat FILE | BINARY --script -"}) {
    long peak_kb[2] = {};
    for (int i = 0; i < 2; ++i) {
      std::string command = via;
      command.replace(command.find("BINARY"), 6, CHROMA80_BINARY);
      command.replace(command.find("FILE"), 4, i == 0 ? small : large);
      const MeasuredRun run = runMeasured(command, [](std::string_view) {});
      EXPECT_EQ(run.exit_status, 3) << command;
      peak_kb[i] = run.peak_memory_kb;
    }
    std::printf("%s: peak memory %ld KB for 1000 lines, %ld KB for 300000\n", via.c_str(),
                peak_kb[0], peak_kb[1]);
    EXPECT_LT(peak_kb[1] - peak_kb[0], kFlatMemoryKb) << via;
  }
  std::filesystem::remove_all(dir);
}

// Random key strings, ASCII and extended alike, but never the Esc that would end the program on
// the menu; now and then some ticks, for the random fill to work in.
struct Soak {
  std::string script;
  ScreenId predicted = ScreenId::MainMenu;
  int keys = 0;
};

Soak randomKeys(int key_count, unsigned seed) {
  std::mt19937 random(seed);
  Soak soak;
  soak.script.reserve(static_cast<std::size_t>(key_count) * 16);
  char line[32];
  // The last key leaves the random fill, whose picture depends on the clock, for a screen whose
  // picture is known.
  while (soak.keys < key_count || soak.predicted == ScreenId::RandomFill) {
    const bool extended = random() % 2 == 0;
    const auto code = static_cast<std::uint8_t>(extended ? random() % 256 : 1 + random() % 255);
    const KeyString key = extended ? KeyString::extended(code) : KeyString::ascii(code);
    const Transition transition = dispatchKey(soak.predicted, toKeyCode(key));
    if (transition.kind == TransitionKind::ExitProgram) continue;
    if (transition.kind == TransitionKind::EnterScreen) soak.predicted = transition.screen;
    std::snprintf(line, sizeof line, extended ? "key 0x00,0x%02X\n" : "key 0x%02X\n", code);
    soak.script += line;
    ++soak.keys;
    if (random() % 64 == 0) soak.script += "ticks " + std::to_string(random() % 100) + "\n";
  }
  return soak;
}

// How many keys and which binary: a few thousand keys on the sanitizer build in the normal run
// (it draws some 3000 keys a second); scripts/soak.sh gives a million to the release build.
int soakKeyCount() {
  const char* keys = std::getenv("CHROMA80_SOAK_KEYS");
  return keys ? std::atoi(keys) : 20000;
}

std::string soakBinary() {
  const char* binary = std::getenv("CHROMA80_SOAK_BINARY");
  return binary ? binary : CHROMA80_BINARY;
}

TEST(Soak, RandomKeysEndOnThePredictedScreenInFlatMemory) {
  const std::string dir = testing::makeTempDir();
  long peak_kb[2] = {};
  for (const int key_count : {1000, soakKeyCount()}) {
    const Soak soak = randomKeys(key_count, 80);
    const std::string script =
        writeScript(dir, "keys.txt", soak.script + "dump " + dir + "/final.bin\n");
    int keys_read = 0;
    std::string last_screen;
    const MeasuredRun run =
        runMeasured(soakBinary() + " --script " + script, [&](std::string_view line) {
          if (line.starts_with("key ")) ++keys_read;
          if (line.starts_with("enter ")) last_screen = line.substr(6);
        });
    EXPECT_EQ(run.exit_status, 3);
    EXPECT_EQ(keys_read, soak.keys);
    EXPECT_EQ(last_screen, screenName(soak.predicted));
    const std::string bytes = testing::readFile(dir + "/final.bin");
    ScreenBuffer dumped{};
    ASSERT_EQ(bytes.size(), dumped.size());
    std::copy(bytes.begin(), bytes.end(), dumped.begin());
    EXPECT_TRUE(testing::sameScreen(testing::expectedScreen(soak.predicted, kCreditLines), dumped));
    peak_kb[key_count == 1000 ? 0 : 1] = run.peak_memory_kb;
    std::printf("%d random keys: %.0f keys a second, peak memory %ld KB, ended on %s\n", soak.keys,
                soak.keys / run.seconds, run.peak_memory_kb, last_screen.c_str());
  }
  EXPECT_LT(peak_kb[1] - peak_kb[0], kFlatMemoryKb);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace chroma80
