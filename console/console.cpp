/*
 * Range-checks arguments before acting on them, so a rejected call leaves the screen and the
 * speaker as they were. Drawing only alters the buffer in screen_, which reaches the display when
 * pollKey or endProgram shows it. Range faults go through fail, which puts the operation and the
 * bad value into the message.
 */
#include "console/console.h"

#include <bit>
#include <cmath>
#include <string>

#include "console/errors.h"

namespace chroma80 {
namespace {

std::string describe(double value) {
  std::string text = std::to_string(value);
  // to_string gives six decimals; drop the trailing zeros for a readable message.
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    // 81.000000 is first cut to "81." and then loses its point, while 0.500000 becomes 0.5.
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

[[noreturn]] void fail(int error_number, std::string_view operation, std::string_view what,
                       double value) {
  throw ConsoleFault(error_number, std::string(operation) + ": " + std::string(what) + " " +
                                       describe(value) + " is out of range (error " +
                                       std::to_string(error_number) + ")");
}

void requireRange(double value, double low, double high, std::string_view operation,
                  std::string_view what, int error_number = kBadArgument) {
  // Negating the accepted range, rather than testing each side, makes NaN fail as well.
  if (!(value >= low && value <= high)) fail(error_number, operation, what, value);
}

}  // namespace

void Console::moveCursor(int row, int column) {
  requireRange(row, 1, kRows, "moveCursor", "row");
  requireRange(column, 1, kColumns, "moveCursor", "column");
  screen_.moveCursor(row, column);
}

void Console::setColours(int foreground, int background) {
  requireRange(foreground, 0, 31, "setColours", "foreground");
  requireRange(background, 0, 15, "setColours", "background");
  // Foreground 20 on background 1 gives 4 | 0x80 | 0x10, which is 0x94.
  const int blink = foreground >= 16 ? 0x80 : 0;
  screen_.setAttribute(
      static_cast<std::uint8_t>((foreground & 15) | blink | (background & 7) << 4));
}

void Console::writeText(std::string_view text) {
  requireRange(static_cast<double>(text.size()), 0, kColumns, "writeText", "length");
  screen_.writeText(text);
}

void Console::storeScreenByte(float offset, float value) {
  // Rounding comes before the check: -0.5 becomes 0 and passes, while 3999.5 becomes 4000 and
  // throws.
  const float cell_offset = std::nearbyint(offset);
  const float byte = std::nearbyint(value);
  requireRange(cell_offset, 0, kScreenBytes - 1, "storeScreenByte", "offset", kDoesNotFit);
  requireRange(byte, 0, 255, "storeScreenByte", "byte", kDoesNotFit);
  screen_.store(static_cast<int>(cell_offset), static_cast<std::uint8_t>(byte));
}

KeyString Console::pollKey() {
  platform_.display.show(screen_.buffer());
  return platform_.keyboard.pollKey();
}

void Console::playTone(float frequency_hz, float duration_ticks) {
  requireRange(frequency_hz, 37, 32767, "playTone", "frequency");
  // Zero needs its own test, since requireRange accepts its lower bound.
  if (!(duration_ticks > 0)) fail(kBadArgument, "playTone", "duration", duration_ticks);
  requireRange(duration_ticks, 0, 67108864, "playTone", "duration");
  platform_.speaker.play(makeTone(frequency_hz, duration_ticks));
}

float Console::readClock() {
  // Worked out in double precision and rounded once to single.
  return static_cast<float>(platform_.clock.ticksSinceMidnight() * kSecondsPerTick);
}

void Console::seedRandom(float seed) {
  // The float's bits are the seed, so 0.25 and 0.5 start different sequences.
  random_state_ = std::bit_cast<std::uint32_t>(seed);
}

float Console::nextRandom() {
  // From state 0 the first call gives state 1 and returns 0. The largest states round up to 2^31,
  // so exactly 1 can be returned too.
  random_state_ = random_state_ * 134775813u + 1u;  // wraps modulo 2^32
  // The conversion to single rounds to nearest, ties to even; dividing by 2^31 is exact.
  return static_cast<float>(random_state_ >> 1) / 2147483648.0f;
}

void Console::endProgram() {
  // The final picture is shown before finish waits, so it stands while the last tones play.
  platform_.display.show(screen_.buffer());
  platform_.speaker.finish();
  throw ProgramEnd{statusCode(ExitStatus::Ended)};
}

}  // namespace chroma80
