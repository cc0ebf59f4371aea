/*
 * Turns the mode word into a request, and a request plus a connector's facts into the mode to set.
 * An automatic request is first settled as the PC text mode or the native one; a size is looked up
 * among the listed modes and falls back to the native mode with a note. Nothing here touches the
 * device, so the outcome depends on the arguments alone.
 */
#include "platform/kms/mode_choice.h"

#include <charconv>
#include <cmath>

namespace chroma80 {
namespace {

// Accepts digits alone, from 1 to high: the end check refuses "70Hz", the range check refuses "0"
// and negative numbers, and a value too big for an int comes back as an error.
std::optional<int> wholeNumber(std::string_view text, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || text[0] == '+' || error != std::errc{} || end != text.data() + text.size() ||
      value < 1 || value > high) {
    return std::nullopt;
  }
  return value;
}

// DRM's limits for a mode's size are 16 bits; no monitor refreshes above 1000 Hz.
constexpr int kMostPixels = 65535;
constexpr int kMostHertz = 1000;

std::string sizeText(const DisplayMode& mode) {
  return std::to_string(mode.hdisplay) + "x" + std::to_string(mode.vdisplay);
}

}  // namespace

std::optional<ModeRequest> parseModeRequest(std::string_view word) {
  if (word == "auto") return ModeRequest{};
  if (word == "pc") return ModeRequest{ModeRequest::Kind::Pc, 0, 0, std::nullopt};
  if (word == "native") return ModeRequest{ModeRequest::Kind::Native, 0, 0, std::nullopt};
  const std::size_t by = word.find('x');
  if (by == std::string_view::npos) return std::nullopt;
  // The search starts at the x, so an @ before it stays in the width and fails there. In
  // "720x400@70" the x is at 3 and the @ at 7: the height is the 7 - 3 - 1 = 3 characters from 4,
  // the refresh what follows 8.
  const std::size_t at = word.find('@', by);
  const auto width = wholeNumber(word.substr(0, by), kMostPixels);
  const auto height = wholeNumber(
      word.substr(by + 1, at == std::string_view::npos ? std::string_view::npos : at - by - 1),
      kMostPixels);
  if (!width || !height) return std::nullopt;
  ModeRequest request{ModeRequest::Kind::Size, *width, *height, std::nullopt};
  if (at != std::string_view::npos) {
    request.refresh_hz = wholeNumber(word.substr(at + 1), kMostHertz);
    if (!request.refresh_hz) return std::nullopt;
  }
  return request;
}

bool carriesAnalog(const ConnectorFacts& connector) {
  switch (static_cast<ConnectorType>(connector.type)) {
    case ConnectorType::Vga:
    case ConnectorType::DviA:
      return true;
    case ConnectorType::DviI:
      // Without an EDID the signal is unknown, and the output counts as digital.
      return connector.edid && connector.edid->analog_input;
    default:
      return false;
  }
}

std::optional<DisplayMode> nativeMode(std::span<const DisplayMode> modes) {
  for (const DisplayMode& mode : modes) {
    if (mode.type & kModeTypePreferred) return mode;
  }
  if (modes.empty()) return std::nullopt;
  return modes.front();
}

std::optional<ModeChoice> chooseMode(const ModeRequest& request, const ConnectorFacts& connector) {
  using Kind = ModeRequest::Kind;
  Kind kind = request.kind;
  if (kind == Kind::Auto) {
    const bool crt = carriesAnalog(connector) || (connector.edid && edidIsCrt(*connector.edid));
    kind = crt ? Kind::Pc : Kind::Native;
  }
  // Returned without a look at the listed modes, so it works even for a connector that lists none.
  if (kind == Kind::Pc) return ModeChoice{pcTextMode(), ""};
  if (kind == Kind::Size) {
    // The kernel lists the preferred mode first, then the others by size and by refresh, the
    // fastest first.
    for (const DisplayMode& mode : connector.modes) {
      if (mode.hdisplay != request.width || mode.vdisplay != request.height) continue;
      // Compared as whole hertz: a mode of 70.09 Hz answers @70, and one of 59.94 Hz answers @60.
      // Without a refresh the first mode of the size wins.
      if (request.refresh_hz &&
          std::lround(refreshRateHz(mode)) != static_cast<long>(*request.refresh_hz)) {
        continue;
      }
      return ModeChoice{mode, ""};
    }
  }
  // Reached for native, and for a size that matched nothing; only the latter gets a note.
  const std::optional<DisplayMode> native = nativeMode(connector.modes);
  if (!native) return std::nullopt;
  ModeChoice choice{*native, ""};
  if (kind == Kind::Size) {
    std::string asked = std::to_string(request.width) + "x" + std::to_string(request.height);
    if (request.refresh_hz) asked += "@" + std::to_string(*request.refresh_hz);
    choice.note = "no mode " + asked + " on this output: its native " + sizeText(*native);
  }
  return choice;
}

}  // namespace chroma80
