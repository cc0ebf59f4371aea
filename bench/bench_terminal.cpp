#include "bench/bench_terminal.h"

#include <curses.h>  // OK, which term.h uses
#include <term.h>
#include <unistd.h>

namespace chroma80 {

RendererSettings benchRendererSettings(ColourMode colours, bool blink_by_terminal) {
  RendererSettings settings{colours};
  settings.blink_by_terminal = blink_by_terminal;
  int error = 0;
  if (setupterm(kBenchTerm, STDOUT_FILENO, &error) != OK) return settings;
  const char* repeat = tigetstr("rep");
  settings.erase_uses_background = tigetflag("bce") > 0;
  settings.has_repeat = repeat != nullptr && repeat != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return settings;
}

TerminalRenderer benchRenderer(ColourMode colours, bool blink_by_terminal) {
  TerminalRenderer renderer(benchRendererSettings(colours, blink_by_terminal));
  renderer.setAmbiguousWide(false);
  return renderer;
}

}  // namespace chroma80
