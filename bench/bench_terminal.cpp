/*
 * Builds renderer settings from the terminfo entry of one fixed terminal name, passed in
 * explicitly, and a renderer from those settings.
 */
#include "bench/bench_terminal.h"

#include <unistd.h>

#include "platform/terminal/terminal_capabilities.h"

namespace chroma80 {

RendererSettings benchRendererSettings(ColourMode colours, bool blink_by_terminal) {
  const TerminfoFacts terminfo = readTerminfo(kBenchTerm, STDOUT_FILENO);
  RendererSettings settings{colours};
  settings.erase_uses_background = terminfo.erase_uses_background;
  settings.has_repeat = terminfo.has_repeat;
  settings.blink_by_terminal = blink_by_terminal;
  return settings;
}

TerminalRenderer benchRenderer(ColourMode colours, bool blink_by_terminal) {
  TerminalRenderer renderer(benchRendererSettings(colours, blink_by_terminal));
  // No width probe is run here, so its answer, one column, is set by hand.
  renderer.setAmbiguousWide(false);
  return renderer;
}

const char* colourModeName(ColourMode colours) {
  switch (colours) {
    case ColourMode::TrueColour:
      return "24-bit colour";
    case ColourMode::Ansi256:
      return "256 colours";
    case ColourMode::Ansi16:
      // Leaves the switch for the last return, which also gives a value outside the enum a name.
      break;
  }
  return "16 colours";
}

}  // namespace chroma80
