// The program in a tmux pane with SDL's disk audio driver: keys pressed, the recorded samples
// measured.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "audio_measure.h"
#include "run_binary.h"

namespace chroma80 {
namespace {

using testing::frequencyOf;
using testing::Stretch;

std::vector<float> readSamples(const std::string& path) {
  const std::string bytes = testing::readFile(path);
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

void run(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(SoundEndToEnd, TheFourSignalsOnTheDiskAudioDriver) {
  const std::string dir = testing::makeTempDir();
  const std::string tmux = "tmux -L chroma80-sound-" + std::to_string(::getpid()) + " ";
  run(tmux + "-f /dev/null new-session -d -x 80 -y 25 'SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" +
      dir + "/sound.raw " CHROMA80_BINARY "; echo $? > " + dir + "/status'");
  const auto press = [&](const char* key, int wait_ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    run(tmux + "send-keys " + key);
  };
  press("c", 1000);       // acknowledge chirp
  press("5", 600);        // refused: error buzz
  press("Escape", 1000);  // return tone
  press("Escape", 600);   // return tone, then the end
  for (int i = 0; i < 50 && testing::readFile(dir + "/status").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::system((tmux + "kill-server 2>/dev/null").c_str());
  EXPECT_EQ(testing::readFile(dir + "/status"), "0\n");

  const std::vector<float> samples = readSamples(dir + "/sound.raw");
  const std::vector<Stretch> found = testing::soundingStretches(samples, 48);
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
  std::system(("rm -rf " + dir).c_str());
}

// What the program says on stderr in a tmux pane, started with the environment given and ended
// with Esc on the menu.
std::string stderrOfARun(const std::string& environment, const std::string& arguments) {
  const std::string dir = testing::makeTempDir();
  const std::string tmux = "tmux -L chroma80-quiet-" + std::to_string(::getpid()) + " ";
  run(tmux + "-f /dev/null new-session -d -x 80 -y 25 '" + environment + " " CHROMA80_BINARY " " +
      arguments + " 2>" + dir + "/err; echo $? > " + dir + "/status'");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  run(tmux + "send-keys Escape");
  for (int i = 0; i < 50 && testing::readFile(dir + "/status").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::system((tmux + "kill-server 2>/dev/null").c_str());
  EXPECT_EQ(testing::readFile(dir + "/status"), "0\n") << environment << " " << arguments;
  const std::string err = testing::readFile(dir + "/err");
  std::system(("rm -rf " + dir).c_str());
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
