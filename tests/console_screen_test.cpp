// The console's two screens: the VT's text memory (written where a wider VT keeps each row, only
// the cells that changed) and the framebuffer (the full screen's picture in the framebuffer's own
// pixel format and place in its memory).
#include "platform/vt/console_screen.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <cstring>
#include <vector>

#include "tests/fake_vt.h"
#include "tests/golden_screens.h"

namespace chroma80::testing {
namespace {

Font vgaFont() {
  return loadFont(std::nullopt);
}

// A framebuffer of the given format in memory of its own, with a sentinel around what it shows.
struct FakeFramebuffer {
  static constexpr std::uint8_t kUntouched = 0xEE;
  FramebufferLayout layout;
  std::vector<std::uint8_t> memory;

  explicit FakeFramebuffer(FramebufferLayout l)
      : layout(l),
        memory(static_cast<std::size_t>(l.pitch_bytes) * (l.height + l.y_offset + 2), kUntouched) {}
  Framebuffer framebuffer() { return {layout, memory.data(), memory.size()}; }
  int bytesPerPixel() const { return (layout.bits_per_pixel + 7) / 8; }
  std::uint32_t pixel(int x, int y) const {
    std::uint32_t value = 0;
    std::memcpy(&value,
                memory.data() + static_cast<std::size_t>(y + layout.y_offset) * layout.pitch_bytes +
                    static_cast<std::size_t>(x + layout.x_offset) * bytesPerPixel(),
                static_cast<std::size_t>(bytesPerPixel()));
    return value;
  }
};

// The display as the full screen draws it, 0xRRGGBB.
std::vector<std::uint32_t> expectedDisplay(const ScreenBuffer& buffer, const Font& font,
                                           PixelSize size, FitRule rule) {
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(kPictureWidth) * kRows * font.height);
  drawPictureInto(buffer, font, true, picture);
  std::vector<std::uint32_t> display(static_cast<std::size_t>(size.width) * size.height);
  drawWholeDisplay(picture, buffer, fitCells(size, {kCellWidth, font.height}, rule), size,
                   {display.data(), size.width, 0});
  return display;
}

struct Format {
  const char* name;
  FramebufferLayout layout;
};

FramebufferLayout layoutOf(int bits, int pitch_pad, int y_offset, std::array<int, 6> fields) {
  FramebufferLayout layout;
  layout.width = 800;
  layout.height = 600;
  layout.bits_per_pixel = bits;
  layout.pitch_bytes = 800 * ((bits + 7) / 8) + pitch_pad;
  layout.y_offset = y_offset;
  layout.red_shift = fields[0];
  layout.red_bits = fields[1];
  layout.green_shift = fields[2];
  layout.green_bits = fields[3];
  layout.blue_shift = fields[4];
  layout.blue_bits = fields[5];
  return layout;
}

class FramebufferFormats : public ::testing::TestWithParam<Format> {};

TEST_P(FramebufferFormats, ThePictureInTheFramebuffersOwnFormatAndPlace) {
  const Format& format = GetParam();
  const Font font = vgaFont();
  FakeFramebuffer fake(format.layout);
  const FitRule rule = fullDisplayRule(false, false);
  FramebufferScreen screen(fake.framebuffer(), font, rule);
  const PixelSize size{format.layout.width, format.layout.height};
  // The first frame whole, then a change drawn cell by cell: both must leave the same as a
  // whole drawing of each.
  for (ScreenId id : {ScreenId::ColourBars, ScreenId::Crosshatch, ScreenId::MainMenu}) {
    const ScreenBuffer buffer = expectedScreen(id, kTestCredits);
    screen.draw(buffer, true);
    const std::vector<std::uint32_t> expected = expectedDisplay(buffer, font, size, rule);
    int wrong = 0;
    for (int y = 0; y < size.height && wrong < 5; ++y) {
      for (int x = 0; x < size.width && wrong < 5; ++x) {
        const std::uint32_t want =
            framebufferPixel(expected[static_cast<std::size_t>(y) * size.width + x], format.layout);
        if (fake.pixel(x, y) != want) {
          ADD_FAILURE() << screenName(id) << ": pixel (" << x << ", " << y << ") is 0x" << std::hex
                        << fake.pixel(x, y) << ", not 0x" << want;
          ++wrong;
        }
      }
    }
  }
  // Nothing outside the visible rows and the row's visible pixels was written.
  const std::size_t row_bytes = static_cast<std::size_t>(size.width) * fake.bytesPerPixel();
  for (std::size_t i = 0; i < fake.memory.size(); ++i) {
    const std::size_t row = i / format.layout.pitch_bytes;
    const std::size_t column_byte = i % format.layout.pitch_bytes;
    const bool shown = row >= static_cast<std::size_t>(format.layout.y_offset) &&
                       row < static_cast<std::size_t>(format.layout.y_offset + size.height) &&
                       column_byte < row_bytes;
    if (!shown && fake.memory[i] != FakeFramebuffer::kUntouched) {
      ADD_FAILURE() << "byte " << i << " (row " << row << ") outside the picture was written";
      break;
    }
  }
}

const Format kFormats[] = {
    {"XRGB8888", layoutOf(32, 0, 0, {16, 8, 8, 8, 0, 8})},
    {"XRGB8888PannedAndPadded", layoutOf(32, 64, 600, {16, 8, 8, 8, 0, 8})},
    {"XBGR8888PannedAndPadded", layoutOf(32, 64, 600, {0, 8, 8, 8, 16, 8})},
    {"RGB888", layoutOf(24, 0, 0, {16, 8, 8, 8, 0, 8})},
    {"RGB565", layoutOf(16, 32, 0, {11, 5, 5, 6, 0, 5})},
    {"XRGB2101010", layoutOf(32, 0, 0, {20, 10, 10, 10, 0, 10})},
};

INSTANTIATE_TEST_SUITE_P(Formats, FramebufferFormats, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST(FramebufferPixel, EachColourToItsPlaceAndWidth) {
  const FramebufferLayout rgb565 = layoutOf(16, 0, 0, {11, 5, 5, 6, 0, 5});
  EXPECT_EQ(framebufferPixel(0xFF0000, rgb565), 0xF800U);
  EXPECT_EQ(framebufferPixel(0x00FF00, rgb565), 0x07E0U);
  EXPECT_EQ(framebufferPixel(0x0000FF, rgb565), 0x001FU);
  EXPECT_EQ(framebufferPixel(0xAA5500, rgb565), (0xAAU >> 3 << 11) | (0x55U >> 2 << 5));
  const FramebufferLayout bgr = layoutOf(32, 0, 0, {0, 8, 8, 8, 16, 8});
  EXPECT_EQ(framebufferPixel(0x123456, bgr), 0x563412U);
  // Ten bits a colour (deep colour): full brightness is all ten bits, and each of the PC's levels
  // is its own share of them.
  const FramebufferLayout xrgb2101010 = layoutOf(32, 0, 0, {20, 10, 10, 10, 0, 10});
  EXPECT_EQ(framebufferPixel(0xFFFFFF, xrgb2101010), 0x3FFFFFFFU);
  EXPECT_EQ(framebufferPixel(0xAA5500, xrgb2101010), (0x2AAU << 20) | (0x155U << 10));
  EXPECT_EQ(framebufferPixel(0x0000FF, xrgb2101010), 0x3FFU);
}

// A VT wider and taller than 80x25 keeps the screen at its top left, each row where the VT's
// own row starts, and black around it.
TEST(TextConsoleScreen, RowsWhereAWiderVtKeepsThemAndOnlyWhatChanged) {
  FakeVtState* state = makeFakeVtState(30, 100, false);
  FakeVt vt(*state, -1);
  {
    TextConsoleScreen screen(vt, {30, 100});
    ScreenBuffer buffer = expectedScreen(ScreenId::TextMode, kTestCredits);
    screen.draw(buffer, true);
    for (int row = 0; row < 30; ++row) {
      for (int column = 0; column < 100; ++column) {
        const std::size_t at = 2U * (static_cast<std::size_t>(row) * 100 + column);
        const bool inside = row < kRows && column < kColumns;
        const std::uint8_t character =
            inside ? buffer[static_cast<std::size_t>(cellOffset(row + 1, column + 1))] : 0;
        const std::uint8_t attribute =
            inside ? buffer[static_cast<std::size_t>(cellOffset(row + 1, column + 1)) + 1] : 0;
        ASSERT_EQ(state->cells[at], character) << "row " << row << " column " << column;
        ASSERT_EQ(state->cells[at + 1], attribute) << "row " << row << " column " << column;
      }
    }
    // One cell changes: the VT gets that cell's two bytes and nothing else.
    const int writes = state->screen_writes;
    buffer[static_cast<std::size_t>(cellOffset(20, 70))] = 'Q';
    screen.draw(buffer, true);
    const std::size_t cell = 2U * (19 * 100 + 69);
    EXPECT_EQ(state->cells[cell], 'Q');
    EXPECT_EQ(state->screen_writes, writes + 1);
    EXPECT_EQ(state->last_write_offset, 4 + cell) << "after the screen's 4-byte header";
    EXPECT_EQ(state->last_write_bytes, 2U);
  }
  releaseFakeVtState(state);
}

// What someone else writes on the VT, inside the screen or in the black around it, is told by
// reading the VT back; a whole redraw brings it all back.
TEST(TextConsoleScreen, AForeignWriteIsFoundAndDrawnOver) {
  FakeVtState* state = makeFakeVtState(30, 100, false);
  FakeVt vt(*state, -1);
  {
    TextConsoleScreen screen(vt, {30, 100});
    const ScreenBuffer buffer = expectedScreen(ScreenId::TextMode, kTestCredits);
    screen.draw(buffer, true);
    const std::vector<std::uint8_t> drawn(state->cells, state->cells + 2 * 30 * 100);
    EXPECT_FALSE(screen.overwritten()) << "its own picture taken for someone else's";
    for (const int row : {3, 27}) {  // on the screen, and below it
      kernelWrites(*state, row, "kernel: a message");
      EXPECT_TRUE(screen.overwritten()) << "row " << row;
      screen.invalidate();
      screen.draw(buffer, true);
      EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), state->cells)) << "row " << row;
      EXPECT_FALSE(screen.overwritten()) << "row " << row;
    }
  }
  releaseFakeVtState(state);
}

// A VT that keeps some bytes otherwise than written (here the blink bit of the attributes): one
// redraw (the draw finds it as it reads back), then what it keeps counts as drawn; a foreign write
// after is found again.
TEST(TextConsoleScreen, AVtThatKeepsBytesOtherwiseIsNotRedrawnForEver) {
  FakeVtState* state = makeFakeVtState(25, 80, false);
  state->attribute_bits_kept = 0x7F;
  FakeVt vt(*state, -1);
  {
    TextConsoleScreen screen(vt, {25, 80});
    ScreenBuffer buffer = expectedScreen(ScreenId::TextMode, kTestCredits);
    buffer[1] = 0x8F;  // blinking white
    screen.draw(buffer, true);
    EXPECT_EQ(state->screen_writes, 2) << "not redrawn once";
    const auto redrawIfOverwritten = [&] {
      if (!screen.overwritten()) return false;
      screen.invalidate();
      screen.draw(buffer, true);
      return true;
    };
    EXPECT_FALSE(redrawIfOverwritten()) << "redrawn again: a redraw that cannot help";
    kernelWrites(*state, 5, "kernel: a message");
    EXPECT_TRUE(redrawIfOverwritten());
    EXPECT_EQ(state->cells[2 * 80 * 5], buffer[2 * 80 * 5]);
    EXPECT_FALSE(redrawIfOverwritten());
  }
  releaseFakeVtState(state);
}

// Each draw reads the screen back, which ends the VT's notification of the program's own write:
// its frames wake no wait. A foreign write still does; one that comes between a draw's write and
// its reading back is drawn over by that draw.
TEST(TextConsoleScreen, ItsOwnFramesWakeNoWait) {
  FakeVtState* state = makeFakeVtState(25, 80, false);
  FakeVt vt(*state, -1);
  const auto waitWakes = [&] {
    pollfd change{state->change_fd, POLLIN, 0};
    return ::poll(&change, 1, 0) > 0;
  };
  {
    TextConsoleScreen screen(vt, {25, 80});
    ScreenBuffer buffer = expectedScreen(ScreenId::TextMode, kTestCredits);
    int wakes = 0;
    for (int frame = 0; frame < 10; ++frame) {
      buffer[static_cast<std::size_t>(cellOffset(10, 10 + frame))] =
          static_cast<std::uint8_t>('A' + frame);
      screen.draw(buffer, true);
      if (waitWakes()) {
        ++wakes;
        EXPECT_FALSE(screen.overwritten()) << "its own picture taken for someone else's";
      }
    }
    EXPECT_EQ(wakes, 0) << "woken by its own frames";

    kernelWrites(*state, 3, "kernel: a message");
    EXPECT_TRUE(waitWakes());
    EXPECT_TRUE(screen.overwritten());
    screen.invalidate();
    screen.draw(buffer, true);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), state->cells));

    state->kernel_writes_after_next_write = true;
    buffer[static_cast<std::size_t>(cellOffset(20, 1))] = 'Z';
    screen.draw(buffer, true);
    EXPECT_FALSE(state->kernel_writes_after_next_write);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), state->cells))
        << "a write while it drew left on the screen";
    EXPECT_FALSE(waitWakes());
    EXPECT_FALSE(screen.overwritten());
  }
  releaseFakeVtState(state);
}

TEST(TextConsoleScreen, AVtSmallerThan80x25IsRefused) {
  FakeVtState* state = makeFakeVtState(24, 80, false);
  FakeVt vt(*state, -1);
  EXPECT_THROW(TextConsoleScreen(vt, {24, 80}), VtError);
  releaseFakeVtState(state);
}

}  // namespace
}  // namespace chroma80::testing
