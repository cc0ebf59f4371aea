// The one rule by which the picture is placed on a display and spread over it.
#include "platform/vga/picture_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace chroma80 {
namespace {

constexpr PixelSize kVga{720, 400};
constexpr FitRule kFill{false, false};
constexpr FitRule kCrt{false, true};
constexpr FitRule kWhole{true, false};
constexpr FitRule kWholeCrt{true, true};

std::string describe(const PixelBox& box) {
  return std::to_string(box.width) + "x" + std::to_string(box.height) + "+" +
         std::to_string(box.x) + "+" + std::to_string(box.y);
}

TEST(FitPicture, BoxesOnCommonDisplays) {
  struct Case {
    PixelSize display;
    FitRule rule;
    PixelBox expected;
  };
  const Case cases[] = {
      {{1920, 1080}, kFill, {0, 0, 1920, 1080}},
      {{1920, 1080}, kCrt, {240, 0, 1440, 1080}},
      {{1920, 1080}, kWhole, {240, 140, 1440, 800}},
      {{1920, 1080}, kWholeCrt, {240, 0, 1440, 1080}},
      {{1024, 768}, kFill, {0, 0, 1024, 768}},
      {{1024, 768}, kCrt, {0, 0, 1024, 768}},
      {{1024, 768}, kWhole, {152, 184, 720, 400}},
      {{1024, 768}, kWholeCrt, {152, 114, 720, 540}},
      {{1280, 1024}, kCrt, {0, 32, 1280, 960}},  // a 5:4 panel: bars above and below
      {{1280, 1024}, kWhole, {280, 312, 720, 400}},
      {{2560, 1440}, kWhole, {200, 120, 2160, 1200}},
      {{2560, 1440}, kCrt, {320, 0, 1920, 1440}},
      {{3840, 2160}, kWhole, {120, 80, 3600, 2000}},
      {{3840, 2160}, kWholeCrt, {480, 0, 2880, 2160}},
      {{1366, 768}, kCrt, {171, 0, 1024, 768}},
      {{720, 400}, kWhole, {0, 0, 720, 400}},
      // Smaller than the picture: shrunk to fit, in its shape.
      {{640, 480}, kWhole, {0, 62, 640, 355}},
      {{640, 480}, kWholeCrt, {0, 0, 640, 480}},
      {{640, 480}, kFill, {0, 0, 640, 480}},
      {{0, 0}, kWhole, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(fitPicture(c.display, kVga, c.rule)), describe(c.expected))
        << "display " << c.display.width << "x" << c.display.height << ", whole numbers "
        << c.rule.whole_numbers << ", CRT shape " << c.rule.crt_shape;
  }
}

TEST(Spread, EachPicturePixelTakesTheFloorOrCeilingEvenly) {
  struct Case {
    int picture, shown;
  };
  const Case cases[] = {{720, 1920}, {400, 1080}, {720, 1024}, {400, 768}, {720, 1440},
                        {400, 800},  {720, 1366}, {400, 540},  {720, 640}, {400, 355},
                        {720, 720},  {400, 2160}, {720, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.picture) + " over " + std::to_string(c.shown));
    const std::vector<int> edges = spreadEdges(c.picture, c.shown);
    ASSERT_EQ(edges.size(), static_cast<std::size_t>(c.picture) + 1);
    EXPECT_EQ(edges.front(), 0);
    EXPECT_EQ(edges.back(), c.shown);
    const int least = c.shown / c.picture;
    const int most = least + (c.shown % c.picture != 0);
    for (int i = 0; i < c.picture; ++i) {
      const int width = edges[i + 1] - edges[i];
      ASSERT_TRUE(width == least || width == most) << "pixel " << i << " is " << width << " wide";
      // Evenly: every run of pixels ends within one shown pixel of its exact place.
      ASSERT_LT(std::abs(edges[i + 1] - static_cast<double>(c.shown) * (i + 1) / c.picture), 1.0)
          << i;
    }
  }
}

TEST(Spread, OnFullHdTheColumnsRepeatThreeTwoThree) {
  const std::vector<int> edges = spreadEdges(720, 1920);
  std::vector<int> widths;
  for (int i = 0; i < 9; ++i) widths.push_back(edges[i + 1] - edges[i]);
  EXPECT_EQ(widths, (std::vector<int>{3, 2, 3, 3, 2, 3, 3, 2, 3}));
}

TEST(Spread, EachShownPixelShowsThePicturePixelUnderItsCentre) {
  for (const auto& [picture, shown] : {std::pair{720, 1920}, {400, 1080}, {720, 640}, {400, 7}}) {
    const std::vector<int> edges = spreadEdges(picture, shown);
    int source = 0;
    for (int d = 0; d < shown; ++d) {
      while (edges[source + 1] <= d) ++source;
      const double centre = (d + 0.5) * picture / shown;
      ASSERT_EQ(source, static_cast<int>(std::floor(centre)))
          << "shown pixel " << d << " of " << shown << " for " << picture;
    }
  }
}

// A 3x2 picture spread over a 5x3 box at (1, 1) of a 7x5 display: columns 2, 1, 2 wide (the middle
// one under the centre of shown column 2), rows 2 and 1 (shown row 1's centre, 1.5 of 3, falls
// in picture row 1 at 1.0 of 2).
TEST(ScaleRegion, DrawsTheRegionOnlyAndMarksEveryPixel) {
  EXPECT_EQ(spreadPicture({7, 5}, {3, 2}, kFill).box, (PixelBox{0, 0, 7, 5}));
  const std::vector<std::uint32_t> picture{0x11, 0x22, 0x33,  //
                                           0x44, 0x55, 0x66};
  const PictureSpread boxed{{1, 1, 5, 3}, spreadEdges(3, 5), spreadEdges(2, 3)};
  ASSERT_EQ(boxed.column_edges, (std::vector<int>{0, 2, 3, 5}));
  ASSERT_EQ(boxed.row_edges, (std::vector<int>{0, 1, 3}));

  constexpr std::uint32_t kUntouched = 0xEE;
  constexpr std::uint32_t kBits = 0xFF000000;
  std::vector<std::uint32_t> display(7 * 5, kUntouched);
  scaleRegion(picture, 3, boxed, {0, 0, 3, 2}, kBits, display.data(), 7);
  constexpr std::uint32_t o = kUntouched, a = kBits | 0x11, b = kBits | 0x22, c = kBits | 0x33,
                          d = kBits | 0x44, e = kBits | 0x55, f = kBits | 0x66;
  EXPECT_EQ(display, (std::vector<std::uint32_t>{o, o, o, o, o, o, o,  //
                                                 o, a, a, b, c, c, o,  //
                                                 o, d, d, e, f, f, o,  //
                                                 o, d, d, e, f, f, o,  //
                                                 o, o, o, o, o, o, o}));

  std::vector<std::uint32_t> part(7 * 5, kUntouched);
  scaleRegion(picture, 3, boxed, {1, 1, 2, 1}, 0, part.data(), 7);           // pixels 0x55 and 0x66
  EXPECT_EQ(part, (std::vector<std::uint32_t>{o, o, o, o,    o,    o,    o,  //
                                              o, o, o, o,    o,    o,    o,  //
                                              o, o, o, 0x55, 0x66, 0x66, o,  //
                                              o, o, o, 0x55, 0x66, 0x66, o,  //
                                              o, o, o, o,    o,    o,    o}));
  EXPECT_EQ(shownBox(boxed, {1, 1, 2, 1}), (PixelBox{3, 2, 3, 2}));
}

}  // namespace
}  // namespace chroma80
