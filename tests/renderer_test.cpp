// The terminal renderer's bytes, fed into a real terminal emulator (libvterm) and read back cell by
// cell.
#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>

#include "console/console.h"
#include "console/cp437.h"
#include "console/palette.h"
#include "fake_platform.h"
#include "golden_screens.h"
#include "menu/screen_loop.h"

namespace chroma80 {
namespace {

// An 80x25 terminal emulator that has had our bytes.
class EmulatedTerminal {
 public:
  EmulatedTerminal() : vt_(vterm_new(kRows, kColumns), vterm_free) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
    feed("\x1b[?7l");  // as the front-end sets it
  }
  void feed(const std::string& bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }

  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  Rgb rgb(VTermColor colour) const {
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
  }

 private:
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_;
};

// Every cell shows its glyph in its column, with the palette's colours.
::testing::AssertionResult showsScreen(const EmulatedTerminal& terminal, const ScreenBuffer& buffer,
                                       bool blink_visible) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const int offset = cellOffset(row, column);
      const std::uint8_t character = buffer[offset], attribute = buffer[offset + 1];
      const char32_t glyph = character == 0 || character == 255 ? U' ' : kCp437ToUnicode[character];
      const VTermScreenCell cell = terminal.cell(row, column);
      const Rgb background = kPcPalette[backgroundOf(attribute)];
      const Rgb foreground =
          blinks(attribute) && !blink_visible ? background : kPcPalette[foregroundOf(attribute)];
      if (cell.chars[0] != glyph || terminal.rgb(cell.fg) != foreground ||
          terminal.rgb(cell.bg) != background) {
        return ::testing::AssertionFailure()
               << "row " << row << " column " << column << ": character " << int{character}
               << " attribute " << int{attribute} << " shows U+" << std::hex << cell.chars[0];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

ScreenBuffer everyCharacterAndAttribute() {
  ScreenBuffer buffer{};
  for (int cell = 0; cell < kRows * kColumns; ++cell) {
    buffer[cell * 2] = static_cast<std::uint8_t>(cell);
    buffer[cell * 2 + 1] = static_cast<std::uint8_t>(cell * 7 / 3);
  }
  return buffer;
}

TEST(TerminalRenderer, EveryScreenShowsCellForCellInTrueColour) {
  testing::FakePlatform fake;
  Console console{fake.platform()};
  for (ScreenId screen : testing::kAllScreens) {
    enterScreen(console, screen, testing::kTestCredits);
    TerminalRenderer renderer(ColourMode::TrueColour);
    EmulatedTerminal terminal;
    terminal.feed(renderer.render(console.screen().buffer(), true));
    EXPECT_TRUE(showsScreen(terminal, console.screen().buffer(), true)) << screenName(screen);
  }
}

TEST(TerminalRenderer, AllCharactersAndAttributesInBothBlinkPhases) {
  const ScreenBuffer buffer = everyCharacterAndAttribute();
  for (bool visible : {true, false}) {
    TerminalRenderer renderer(ColourMode::TrueColour);
    EmulatedTerminal terminal;
    const std::string bytes = renderer.render(buffer, visible);
    terminal.feed(bytes);
    EXPECT_TRUE(showsScreen(terminal, buffer, visible)) << "blink visible " << visible;
    for (char byte : bytes) {
      const auto b = static_cast<std::uint8_t>(byte);
      EXPECT_TRUE(b >= 0x20 || b == 0x1B) << "control byte " << int{b} << " reached the terminal";
    }
  }
}

TEST(TerminalRenderer, SixteenColoursUseTheAnsiNumbersOfThePcColours) {
  ScreenBuffer buffer = testing::expectedScreen(ScreenId::RandomFill, {});
  const std::uint8_t attributes[] = {0x1E, 0x4F, 0x62, 0x07, 0x38};
  for (int i = 0; i < 5; ++i) buffer[i * 2 + 1] = attributes[i];
  TerminalRenderer renderer(ColourMode::Ansi16);
  EmulatedTerminal terminal;
  terminal.feed(renderer.render(buffer, true));
  // PC blue is ANSI 4, PC yellow (14) is bright ANSI 3, PC red is ANSI 1, PC brown is ANSI 3.
  const struct { int fg, bg; } expected[] = {{11, 4}, {15, 1}, {2, 3}, {7, 0}, {8, 6}};
  for (int i = 0; i < 5; ++i) {
    const VTermScreenCell cell = terminal.cell(1, i + 1);
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg));
    EXPECT_EQ(cell.fg.indexed.idx, expected[i].fg) << i;
    EXPECT_EQ(cell.bg.indexed.idx, expected[i].bg) << i;
  }
}

TEST(TerminalRenderer, SendsOnlyWhatChanged) {
  TerminalRenderer renderer(ColourMode::TrueColour);
  ScreenBuffer buffer = testing::expectedScreen(ScreenId::RandomFill, {});
  EXPECT_FALSE(renderer.render(buffer, true).empty());
  EXPECT_EQ(renderer.render(buffer, true), "") << "an unchanged frame sends nothing";
  EXPECT_EQ(renderer.render(buffer, false), "") << "nothing blinks, so the phase changes nothing";
  buffer[cellOffset(5, 10)] = 'X';
  EXPECT_EQ(renderer.render(buffer, true), "\x1b[5;10HX") << "no colour change where it holds";
  buffer[cellOffset(5, 11)] = 'Y';
  buffer[cellOffset(5, 12)] = 'Z';
  buffer[cellOffset(5, 14)] = 'W';
  EXPECT_EQ(renderer.render(buffer, true), "\x1b[5;11HYZ\x1b[14GW")
      << "a move only where a run breaks";
  buffer[cellOffset(5, 11)] = 197;
  buffer[cellOffset(5, 12)] = '-';
  EXPECT_EQ(renderer.render(buffer, true), "\x1b[5;11H\u253c\x1b[12G-")
      << "after an ambiguous-width glyph the next cell is placed by column";
  renderer.invalidate();
  EXPECT_GT(renderer.render(buffer, true).size(), 2000u);
}

TEST(TerminalRenderer, BlinkingCellsChangeWithThePhase) {
  TerminalRenderer renderer(ColourMode::TrueColour);
  ScreenBuffer buffer = testing::expectedScreen(ScreenId::RandomFill, {});
  buffer[cellOffset(1, 1)] = 'B';
  buffer[cellOffset(1, 1) + 1] = 0x9E;  // blinking yellow on blue
  EmulatedTerminal terminal;
  terminal.feed(renderer.render(buffer, true));
  EXPECT_EQ(terminal.rgb(terminal.cell(1, 1).fg), kPcPalette[14]);
  const std::string hidden = renderer.render(buffer, false);
  EXPECT_LT(hidden.size(), 40u) << "only the blinking cell is redrawn";
  terminal.feed(hidden);
  EXPECT_EQ(terminal.rgb(terminal.cell(1, 1).fg), kPcPalette[1]);
}

}  // namespace
}  // namespace chroma80
