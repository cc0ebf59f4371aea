// The EDID reader on any bytes (a monitor's, an adapter's, a broken cable's), and the mode chosen
// from what it read, for an analog and a digital output alike.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/kms/edid.h"
#include "platform/kms/mode_choice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace chroma80;
  const std::optional<EdidFacts> facts = parseEdid(std::span<const std::uint8_t>(data, size));
  if (facts && facts->preferred &&
      (facts->preferred->width < 1 || facts->preferred->width > 4095 ||
       facts->preferred->height < 1 || facts->preferred->height > 4095)) {
    std::abort();
  }
  DisplayMode listed;
  listed.hdisplay = 1024;
  listed.vdisplay = 768;
  const DisplayMode modes[] = {listed};
  for (ConnectorType type : {ConnectorType::Vga, ConnectorType::DviI, ConnectorType::DviD}) {
    const std::optional<ModeChoice> choice =
        chooseMode(ModeRequest{}, {static_cast<std::uint32_t>(type), modes, facts});
    // Every output with a mode listed gets one: the PC text mode or the one it lists.
    if (!choice || !(sameTiming(choice->mode, pcTextMode()) || choice->mode == listed)) {
      std::abort();
    }
  }
  return 0;
}
