/*
 * Makes a connector's name from its type number and index: type 11 with index 2 gives "HDMI-A-2".
 * A type past the table's end is named Unknown instead of being read out of bounds.
 */
#include "platform/kms/drm_device.h"

#include <array>

namespace chroma80 {

std::string connectorName(const DrmConnector& connector) {
  // The kernel's own names (drm_connector.c), by DRM_MODE_CONNECTOR_* number.
  static constexpr std::array<const char*, 21> kNames = {
      "Unknown", "VGA",       "DVI-I", "DVI-D", "DVI-A",     "Composite", "SVIDEO",
      "LVDS",    "Component", "DIN",   "DP",    "HDMI-A",    "HDMI-B",    "TV",
      "eDP",     "Virtual",   "DSI",   "DPI",   "Writeback", "SPI",       "USB"};
  const char* type = connector.type < kNames.size() ? kNames[connector.type] : "Unknown";
  return std::string(type) + "-" + std::to_string(connector.type_index);
}

}  // namespace chroma80
