// chroma80-module-order MODULES.DEP NAME...: the paths of the named kernel modules and of those
// they need, in an order to load them, one a line; the names modules.dep does not know on stderr.
// The boot image is made with it.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/boot/module_order.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: chroma80-module-order MODULES.DEP NAME...\n");
    return 2;
  }
  std::ifstream file(argv[1]);
  std::stringstream text;
  text << file.rdbuf();
  if (!file) {
    std::fprintf(stderr, "chroma80-module-order: cannot read %s\n", argv[1]);
    return 2;
  }
  const auto order =
      chroma80::orderModules(text.str(), std::vector<std::string>(argv + 2, argv + argc));
  for (const auto& path : order.paths) std::printf("%s\n", path.c_str());
  for (const auto& name : order.missing) {
    std::fprintf(stderr, "chroma80-module-order: %s is not a module here (built in?)\n",
                 name.c_str());
  }
  return std::fflush(stdout) == 0 ? 0 : 4;
}
