// What a monitor's EDID (its 128-byte base block, VESA E-EDID 1.3/1.4) says that the choice of
// mode needs: whether its input is analog, whether it lists the PC text mode (720x400 at 70 Hz)
// among its established timings, and the size of its preferred mode (the first detailed timing).
// Pure; bytes from anywhere (a monitor, a fuzzer) are read safely.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace chroma80 {

struct EdidSize {
  int width = 0;
  int height = 0;
  bool operator==(const EdidSize&) const = default;
};

struct EdidFacts {
  bool analog_input = false;
  bool lists_pc_text_mode = false;
  std::optional<EdidSize> preferred;
  bool operator==(const EdidFacts&) const = default;
};

inline constexpr std::size_t kEdidBlockBytes = 128;

// None where the bytes are no EDID base block: too short, no header, a wrong checksum.
std::optional<EdidFacts> parseEdid(std::span<const std::uint8_t> bytes);

// A monitor that wants the PC's own signal: one that lists 720x400 at 70 Hz and prefers no more
// than 1024x768 is a CRT (a flat panel lists the mode too, to take it, but prefers its own pixels).
bool edidIsCrt(const EdidFacts& facts);

}  // namespace chroma80
