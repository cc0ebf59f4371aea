#include "platform/kms/edid.h"

#include <algorithm>
#include <numeric>

namespace chroma80 {
namespace {

constexpr std::uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
// Byte 20, the video input definition: bit 7 set for a digital input.
constexpr std::size_t kInputByte = 20;
constexpr std::uint8_t kDigitalInput = 0x80;
// Byte 35, established timings I: bit 7 is 720x400 at 70 Hz (the VGA's text mode).
constexpr std::size_t kEstablishedByte = 35;
constexpr std::uint8_t kPcTextModeBit = 0x80;
// The first of the four 18-byte descriptors, the preferred timing where its pixel clock is not 0.
constexpr std::size_t kFirstDescriptor = 54;

}  // namespace

std::optional<EdidFacts> parseEdid(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kEdidBlockBytes) return std::nullopt;
  const auto block = bytes.first(kEdidBlockBytes);
  if (!std::equal(std::begin(kHeader), std::end(kHeader), block.begin())) return std::nullopt;
  if (std::accumulate(block.begin(), block.end(), 0U) % 256 != 0) return std::nullopt;
  EdidFacts facts;
  facts.analog_input = (block[kInputByte] & kDigitalInput) == 0;
  facts.lists_pc_text_mode = (block[kEstablishedByte] & kPcTextModeBit) != 0;
  const auto timing = block.subspan(kFirstDescriptor, 18);
  if (timing[0] != 0 || timing[1] != 0) {
    // The active pixels: a low byte, and the high four bits in the upper half of a shared byte.
    const int width = timing[2] | ((timing[4] & 0xF0) << 4);
    const int height = timing[5] | ((timing[7] & 0xF0) << 4);
    if (width > 0 && height > 0) facts.preferred = EdidSize{width, height};
  }
  return facts;
}

bool edidIsCrt(const EdidFacts& facts) {
  return facts.lists_pc_text_mode && facts.preferred && facts.preferred->width <= 1024 &&
         facts.preferred->height <= 768;
}

}  // namespace chroma80
