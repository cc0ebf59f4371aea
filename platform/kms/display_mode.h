// A display mode as the kernel's mode setting takes it (the fields of a DRM mode line), the PC
// text mode's own timing among them, and the rates a technician reads off a monitor's menu. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace chroma80 {

// DRM's mode flags and types (drm_mode.h), the few this program reads or sets.
inline constexpr std::uint32_t kModeFlagPositiveHsync = 1U << 0;
inline constexpr std::uint32_t kModeFlagNegativeHsync = 1U << 1;
inline constexpr std::uint32_t kModeFlagPositiveVsync = 1U << 2;
inline constexpr std::uint32_t kModeFlagNegativeVsync = 1U << 3;
inline constexpr std::uint32_t kModeFlagInterlace = 1U << 4;
inline constexpr std::uint32_t kModeTypePreferred = 1U << 3;
inline constexpr std::uint32_t kModeTypeUserDefined = 1U << 5;

struct DisplayMode {
  std::uint32_t clock_khz = 0;
  std::uint16_t hdisplay = 0, hsync_start = 0, hsync_end = 0, htotal = 0, hskew = 0;
  std::uint16_t vdisplay = 0, vsync_start = 0, vsync_end = 0, vtotal = 0, vscan = 0;
  std::uint32_t vrefresh = 0;  // whole hertz, as the kernel rounds it
  std::uint32_t flags = 0;
  std::uint32_t type = 0;
  std::array<char, 32> name{};
  bool operator==(const DisplayMode&) const = default;
};

// The VGA's 80x25 text mode: the 28.322 MHz dot clock, 9-dot characters (900 dots a line, 720
// shown), 449 lines of which 400 shown; horizontal sync negative, vertical positive, which tells a
// monitor of the time that it is 400 lines. 31.469 kHz, 70.087 Hz.
DisplayMode pcTextMode();

double lineRateHz(const DisplayMode& mode);
double refreshRateHz(const DisplayMode& mode);
// The same signal: clock, every horizontal and vertical count and the flags.
bool sameTiming(const DisplayMode& a, const DisplayMode& b);
// Whether the refresh is the VGA's 70 Hz, which counts the blink in frames (16 shown, 16 hidden).
bool refreshIsVgas(const DisplayMode& mode);

// What was set, for the kernel's log: "VGA-1 720x400 28.322 MHz 31.47 kHz 70.09 Hz".
std::string modeReport(std::string_view connector_name, const DisplayMode& mode);

}  // namespace chroma80
