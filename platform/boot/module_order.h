// The kernel modules a boot image loads, in an order that works: each module after the modules it
// needs, as the kernel's modules.dep lists them (a line "path: dependency paths..."). Used when
// the image is made, to pick the files and write the order the init then follows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace chroma80 {

struct ModuleOrder {
  std::vector<std::string> paths;    // as modules.dep names them, each once, needs first
  std::vector<std::string> missing;  // wanted names modules.dep does not know (built in, or absent)
};

// The name a module is known by: its file name without the directory and the .ko (and any
// compression) suffix, '-' read as '_' as modprobe does ("hid-generic" is "hid_generic").
std::string moduleName(std::string_view path_or_name);

// The wanted modules and everything they need, from modules.dep's text.
ModuleOrder orderModules(std::string_view modules_dep, const std::vector<std::string>& wanted);

}  // namespace chroma80
