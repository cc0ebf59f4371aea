#include "platform/kms/display_mode.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace chroma80 {

DisplayMode pcTextMode() {
  DisplayMode mode;
  mode.clock_khz = 28322;
  mode.hdisplay = 720;
  mode.hsync_start = 738;
  mode.hsync_end = 846;
  mode.htotal = 900;
  mode.vdisplay = 400;
  mode.vsync_start = 412;
  mode.vsync_end = 414;
  mode.vtotal = 449;
  mode.vrefresh = 70;
  mode.flags = kModeFlagNegativeHsync | kModeFlagPositiveVsync;
  mode.type = kModeTypeUserDefined;
  std::memcpy(mode.name.data(), "720x400", sizeof "720x400");
  return mode;
}

double lineRateHz(const DisplayMode& mode) {
  if (mode.htotal == 0) return 0;
  return mode.clock_khz * 1000.0 / mode.htotal;
}

double refreshRateHz(const DisplayMode& mode) {
  if (mode.vtotal == 0) return 0;
  double rate = lineRateHz(mode) / mode.vtotal;
  // An interlaced mode shows a field each vertical period, a frame each two; DRM counts its
  // vtotal in frame lines.
  if (mode.flags & kModeFlagInterlace) rate *= 2;
  if (mode.vscan > 1) rate /= mode.vscan;
  return rate;
}

bool sameTiming(const DisplayMode& a, const DisplayMode& b) {
  return a.clock_khz == b.clock_khz && a.hdisplay == b.hdisplay && a.hsync_start == b.hsync_start &&
         a.hsync_end == b.hsync_end && a.htotal == b.htotal && a.vdisplay == b.vdisplay &&
         a.vsync_start == b.vsync_start && a.vsync_end == b.vsync_end && a.vtotal == b.vtotal &&
         a.flags == b.flags;
}

bool refreshIsVgas(const DisplayMode& mode) {
  // Within half a hertz: a 70.087 Hz mode and a 70.0 Hz one blink alike to the eye.
  return std::fabs(refreshRateHz(mode) - 70.0) < 0.5;
}

std::string modeReport(std::string_view connector_name, const DisplayMode& mode) {
  char line[160];
  std::snprintf(line, sizeof line, "%.*s %ux%u%s %.3f MHz %.2f kHz %.2f Hz",
                static_cast<int>(connector_name.size()), connector_name.data(), mode.hdisplay,
                mode.vdisplay, (mode.flags & kModeFlagInterlace) ? "i" : "",
                mode.clock_khz / 1000.0, lineRateHz(mode) / 1000.0, refreshRateHz(mode));
  return line;
}

}  // namespace chroma80
