// PNG dumps of the scripted run and the --export of every still screen, through the real binary.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <memory>

#include "app/credits.h"
#include "golden_screens.h"
#include "menu/screens.h"
#include "platform/vga/font.h"
#include "platform/vga/vga_picture.h"
#include "run_binary.h"

namespace chroma80 {
namespace {

// A default one, 0 by 0 with no pixels, is what a PNG that does not decode gives, so samePixels
// then reports a wrong size and reads no pixel.
struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB
};

Decoded decodePng(const std::string& path) {
  const std::string bytes = testing::readFile(path);
  Decoded image;
  int channels = 0;
  // Three channels are asked for whatever the file stores, which is why the loop below steps three
  // bytes a pixel. The deleter frees the image on every way out and is not called on null.
  const std::unique_ptr<unsigned char, void (*)(void*)> data(
      stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()), &image.width, &image.height, &channels,
                            3),
      stbi_image_free);
  if (!data) return {};
  for (int i = 0; i < image.width * image.height; ++i) {
    const unsigned char* p = data.get() + i * 3;
    image.pixels.push_back(static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]);
  }
  return image;
}

::testing::AssertionResult samePixels(const Picture& expected, const Decoded& actual, int scale) {
  // The size has to match first: the loops run over the actual picture and index the expected one
  // with its coordinates.
  if (actual.width != expected.width * scale || actual.height != expected.height * scale) {
    return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height;
  }
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      // Integer division undoes the scaling. At scale 2 the actual pixel 5,3 is compared with the
      // expected pixel 2,1, so each expected pixel must fill a 2 by 2 block.
      const auto want = expected.pixels[(y / scale) * expected.width + x / scale];
      if (actual.pixels[y * actual.width + x] != want) {
        return ::testing::AssertionFailure() << "pixel " << x << "," << y;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ScriptedPng, DumpIsThePictureTheWindowShows) {
  const std::string dir = testing::makeTempDir();
  const auto run = testing::runChroma80("--script -", "key d\ndump " + dir + "/dots.png\n");
  // The script has no closing Esc, so the run ends with status 3, script ran out, after the dump
  // has been written.
  EXPECT_EQ(run.exit_status, 3) << run.err;
  const Font font = loadFont(std::nullopt);
  EXPECT_TRUE(
      samePixels(drawPicture(testing::expectedScreen(ScreenId::Dots, kCreditLines), font, true),
                 decodePng(dir + "/dots.png"), 1));
}

TEST(ScriptedPng, AFontThatCannotBeUsedStopsBeforeAnythingRuns) {
  const auto run =
      testing::runChroma80("--script - --font /nonexistent.psf", "key d\ndump x.png\n");
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "chroma80: cannot use font /nonexistent.psf: No such file or directory\n");
}

// The list names each file on a line of its own, escaped as messages escape names, however the
// directory is named; the files themselves keep the name as given.
TEST(Export, TheListHasOneLineAFileWhateverTheDirectoryHolds) {
  const std::string parent = testing::makeTempDir();
  const auto run = testing::runChroma80("--export \"$(printf '" + parent + "/two\\nlines')\"");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::size_t lines = 0;
  for (std::size_t start = 0; start < run.out.size(); ++lines) {
    const std::size_t end = run.out.find('\n', start);
    // An unfinished last line must stop the test here: npos + 1 is 0, and the loop would start
    // over without end.
    ASSERT_NE(end, std::string::npos);
    // The 14 is the length of the escaped tail: 4 for /two, 4 for the escaped newline and 6 for
    // lines/.
    EXPECT_EQ(run.out.substr(start, parent.size() + 14), parent + "/two\\x0Alines/")
        << run.out.substr(start, end - start);
    start = end + 1;
  }
  // Nine still screens, each as a PNG and a BIN.
  EXPECT_EQ(lines, 18u);
  EXPECT_TRUE(std::filesystem::exists(parent + "/two\nlines/01-colour-bars.png"));
  std::filesystem::remove_all(parent);
}

TEST(Export, WritesEveryStillScreenAsPngAndBin) {
  // Neither new nor dir exists yet, so the export has to make both levels.
  const std::string dir = testing::makeTempDir() + "/new/dir";
  const auto run = testing::runChroma80("--export " + dir + " --scale 2");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const Font font = loadFont(std::nullopt);
  int files = 0;
  for (ScreenId screen : testing::kAllScreens) {
    if (screen == ScreenId::RandomFill) continue;
    const std::string slug(screenOf(screen).slug);
    const std::string base = dir + "/0" + std::to_string(static_cast<int>(screen)) + "-" + slug;
    const ScreenBuffer expected = testing::expectedScreen(screen, kCreditLines);
    ScreenBuffer bin{};
    const std::string bytes = testing::readFile(base + ".bin");
    // std::copy checks no bounds, so the size is settled before the bytes go into the fixed
    // buffer.
    ASSERT_EQ(bytes.size(), 4000u) << base;
    std::copy(bytes.begin(), bytes.end(), bin.begin());
    EXPECT_TRUE(testing::sameScreen(expected, bin)) << base;
    EXPECT_TRUE(samePixels(drawPicture(expected, font, true), decodePng(base + ".png"), 2)) << base;
    files += 2;
  }
  // Counting the directory's entries also catches what the loop does not look for, such as a
  // temporary file left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), files)
      << "nothing else, no random fill";
  EXPECT_NE(run.out.find("/01-colour-bars.png\n"), std::string::npos);
}

}  // namespace
}  // namespace chroma80
