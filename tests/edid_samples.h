// EDID base blocks shaped as real monitors send them (their header, vendor, chromaticity,
// established and standard timings, detailed timing and text descriptors, checksum), for the
// mode choice's tests and the EDID fuzzer's corpus.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace chroma80::testing {

// A 17-inch CRT on VGA: analog input, 720x400 at 70 Hz among its established timings, preferred
// 1024x768 at 85 Hz.
inline constexpr std::string_view kCrtEdid =
    "00ffffffffffff004c2d750132314d4a0c0d01030e201878eaee91a3544c9926"
    "0f5054efef8061594559315981800101010101010101ea240060410028303060"
    "130040f01000001e000000fd0032a01e460e000a202020202020000000fc0053"
    "796e634d61737465720a2020000000ff00485644513430313233340a202000cf";
// A 24-inch 1080p panel on DisplayPort: digital input; it lists 720x400 at 70 Hz (its scaler
// takes it) but prefers its own 1920x1080.
inline constexpr std::string_view kPanelEdid =
    "00ffffffffffff0010acb4a04a4c3330221d010380351e78eaee91a3544c9926"
    "0f5054a54b00d1c08180714f01010101010101010101023a801871382d40582c"
    "45000f282100001e000000ff003046375833393334414a344c0a000000fc0044"
    "454c4c205032343139480a20000000fd00324c1e5311000a202020202020005a";
// A television on HDMI: digital input, preferred 1280x720, a CEA extension block announced.
inline constexpr std::string_view kTvEdid =
    "00ffffffffffff004dd9010a010101010119010380593278eaee91a3544c9926"
    "0f505421080081c08100010101010101010101010101011d007251d01e206e28"
    "550075f23100001e000000fc00534f4e592054560a2020202020000000fd0030"
    "3e0e460f000a202020202020023a801871382d40582c450075f23100001e01d0";

inline std::vector<std::uint8_t> edidBytes(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  const auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
  }
  return bytes;
}

}  // namespace chroma80::testing
