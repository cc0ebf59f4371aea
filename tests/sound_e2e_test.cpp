// The program in a tmux pane with SDL's disk audio driver: keys pressed, the recorded samples
// measured. Each key waits for what it answers to have happened (a signal sounded to its end in
// the recording, the menu on the pane), however long the machine takes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "audio_measure.h"
#include "run_binary.h"

namespace chroma80 {
namespace {

using testing::frequencyOf;
using testing::Stretch;
using testing::waitFor;

std::vector<float> readSamples(const std::string& path) {
  const std::string bytes = testing::readFile(path);
  std::vector<float> samples(bytes.size() / sizeof(float));
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

// A tone's wave passes through zero; signals are apart by the speaker's idle silence (0.1 s).
constexpr std::size_t kJoinedSilence = 48;
// A signal has sounded to its end once this much silence has followed it.
constexpr std::size_t kEndedBySilence = 1000;

std::vector<Stretch> signalsIn(const std::vector<float>& samples) {
  return testing::soundingStretches(samples, kJoinedSilence);
}

std::size_t signalsSounded(const std::string& path) {
  const std::vector<float> samples = readSamples(path);
  const std::vector<Stretch> found = signalsIn(samples);
  if (!found.empty() && samples.size() - found.back().end < kEndedBySilence) {
    return found.size() - 1;
  }
  return found.size();
}

std::string shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

constexpr std::chrono::seconds kGenerous{30};

// The program in a tmux pane of its own, its exit status written beside it.
class Pane {
 public:
  Pane(const std::string& dir, const std::string& command)
      : tmux_("tmux -L chroma80-sound-" + std::to_string(::getpid()) + " "),
        status_(dir + "/status") {
    shell(tmux_ + "-f /dev/null new-session -d -x 80 -y 25 '" + command + "; echo $? > " + status_ +
          "'");
  }
  ~Pane() { shell(tmux_ + "kill-server 2>/dev/null"); }
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  void press(const char* key) { shell(tmux_ + "send-keys " + key); }
  bool showsMenu() const {
    return shell(tmux_ + "capture-pane -p").find("PRESS A KEY") != std::string::npos;
  }
  std::string status() const { return testing::readFile(status_); }
  bool waitForEnd() const {
    return waitFor([this] { return !status().empty(); }, kGenerous);
  }

 private:
  std::string tmux_;
  std::string status_;
};

TEST(SoundEndToEnd, TheFourSignalsOnTheDiskAudioDriver) {
  const std::string dir = testing::makeTempDir();
  const std::string raw = dir + "/sound.raw";
  {
    Pane pane(dir, "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + raw + " " CHROMA80_BINARY);
    const auto sounded = [&](std::size_t count) {
      return waitFor([&] { return signalsSounded(raw) >= count; }, kGenerous);
    };
    ASSERT_TRUE(sounded(1)) << "the jingle";
    pane.press("c");  // acknowledge chirp
    ASSERT_TRUE(sounded(2)) << "the chirp";
    pane.press("5");  // refused: error buzz
    ASSERT_TRUE(sounded(3)) << "the buzz";
    pane.press("Escape");  // return tone
    ASSERT_TRUE(sounded(4)) << "the return tone";
    pane.press("Escape");  // return tone, then the end
    ASSERT_TRUE(pane.waitForEnd());
    EXPECT_EQ(pane.status(), "0\n");
  }

  const std::vector<float> samples = readSamples(raw);
  const std::vector<Stretch> found = signalsIn(samples);
  ASSERT_EQ(found.size(), 5u) << "jingle, chirp, buzz, two return tones";
  struct Expected {
    const char* name;
    double seconds, hz;
  };
  const double tick = 65536 / 1193182.0;
  const Expected expected[] = {{"StartupJingle", 3 * tick, 0},
                               {"AcknowledgeChirp", 1.5 * tick, 1193182.0 / 542},
                               {"ErrorBuzz", 9 * tick, 1193182.0 / 14914},
                               {"ReturnTone", 3 * tick, 1193182.0 / 795},
                               {"ReturnTone at the end", 3 * tick, 1193182.0 / 795}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(found[i].seconds(), expected[i].seconds, 0.002) << expected[i].name;
    if (expected[i].hz > 0) {
      EXPECT_NEAR(frequencyOf(samples, found[i].first, found[i].end), expected[i].hz,
                  expected[i].hz * 0.005)
          << expected[i].name;
    }
  }
  const std::size_t half = (found[0].first + found[0].end) / 2;
  EXPECT_NEAR(frequencyOf(samples, found[0].first, half - 50), 1193182.0 / 795,
              1193182.0 / 795 * 0.005);
  EXPECT_NEAR(frequencyOf(samples, half + 50, found[0].end), 1193182.0 / 518,
              1193182.0 / 518 * 0.005);
  // Between signals the speaker idles, then sleeps; whichever it did, a signal sounds the same,
  // sample for sample, from its first sample on.
  ASSERT_EQ(found[3].end - found[3].first, found[4].end - found[4].first);
  EXPECT_TRUE(std::equal(samples.begin() + static_cast<std::ptrdiff_t>(found[3].first),
                         samples.begin() + static_cast<std::ptrdiff_t>(found[3].end),
                         samples.begin() + static_cast<std::ptrdiff_t>(found[4].first)));
  std::filesystem::remove_all(dir);
}

// What the program says on stderr in a tmux pane, started with the environment given and ended
// with Esc on the menu.
std::string stderrOfARun(const std::string& environment, const std::string& arguments) {
  const std::string dir = testing::makeTempDir();
  std::string err;
  {
    Pane pane(dir, environment + " " CHROMA80_BINARY " " + arguments + " 2>" + dir + "/err");
    EXPECT_TRUE(waitFor([&] { return pane.showsMenu(); }, kGenerous)) << environment;
    pane.press("Escape");
    EXPECT_TRUE(pane.waitForEnd()) << environment;
    EXPECT_EQ(pane.status(), "0\n") << environment << " " << arguments;
    err = testing::readFile(dir + "/err");
  }
  std::filesystem::remove_all(dir);
  return err;
}

// ALSA with a configuration it cannot read reports on stderr as it is probed, whatever the machine.
constexpr const char* kNoSoundCard = "SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=/nonexistent";

TEST(SoundEndToEnd, WithoutASoundDeviceOnlyChroma80SaysWhy) {
  const std::string err = stderrOfARun(kNoSoundCard, "");
  EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
  EXPECT_TRUE(err.starts_with("chroma80: ran without sound (")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(SoundEndToEnd, NoSoundWantedIsNothingToReport) {
  EXPECT_EQ(stderrOfARun(kNoSoundCard, "--no-sound"), "");
}

}  // namespace
}  // namespace chroma80
