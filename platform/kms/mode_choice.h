// Which mode each output is given: --mode's word parsed, and the choice made from the connector's
// type, its monitor's EDID and the modes it lists. Pure.
//   pc      the PC text mode's own timing (display_mode.h), for a CRT, even where no mode listed
//           matches it: outputs do not list it, and take it where asked
//   native  the connector's preferred mode: a flat panel's own pixels
//   WxH[@Hz] one of the connector's modes
//   auto    pc on an analog output or a monitor whose EDID makes it a CRT, native elsewhere
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kms/display_mode.h"
#include "platform/kms/edid.h"

namespace chroma80 {

struct ModeRequest {
  enum class Kind { Auto, Pc, Native, Size };
  Kind kind = Kind::Auto;
  int width = 0;  // Size only
  int height = 0;
  std::optional<int> refresh_hz;
  bool operator==(const ModeRequest&) const = default;
};

// None where the word is none of the above.
std::optional<ModeRequest> parseModeRequest(std::string_view word);

// DRM's connector types (drm_mode.h), the ones the choice tells apart.
enum class ConnectorType : std::uint32_t {
  Unknown = 0,
  Vga = 1,
  DviI = 2,
  DviD = 3,
  DviA = 4,
};

struct ConnectorFacts {
  std::uint32_t type = 0;  // DRM_MODE_CONNECTOR_*
  std::span<const DisplayMode> modes;
  std::optional<EdidFacts> edid;
};

// Whether the output carries an analog signal to the monitor: VGA, DVI-A, or DVI-I where the
// monitor on it says its input is analog.
bool carriesAnalog(const ConnectorFacts& connector);

// The connector's preferred mode, else the first it lists; none where it lists none.
std::optional<DisplayMode> nativeMode(std::span<const DisplayMode> modes);

struct ModeChoice {
  DisplayMode mode;
  std::string note;  // why another mode than the one asked for, or empty
};

// None only where the output has no mode at all to give (native asked, nothing listed).
std::optional<ModeChoice> chooseMode(const ModeRequest& request, const ConnectorFacts& connector);

}  // namespace chroma80
