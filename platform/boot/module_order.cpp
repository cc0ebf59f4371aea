#include "platform/boot/module_order.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace chroma80 {
namespace {

struct DepEntry {
  std::string path;
  std::vector<std::string> needs;
};

std::map<std::string, DepEntry> parseModulesDep(std::string_view text) {
  std::map<std::string, DepEntry> entries;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    DepEntry entry{line.substr(0, colon), {}};
    std::istringstream words(line.substr(colon + 1));
    std::string word;
    while (words >> word) entry.needs.push_back(word);
    entries[moduleName(entry.path)] = std::move(entry);
  }
  return entries;
}

// Depth first: everything a module needs goes in before it. modules.dep lists a module's whole
// closure, but resolving each need again keeps the order right whatever the listing's order; the
// set of modules on the way makes a cycle (a broken file) end instead of recursing forever.
void appendWithNeeds(const std::map<std::string, DepEntry>& entries, const std::string& name,
                     std::set<std::string>& placed, std::set<std::string>& on_the_way,
                     std::vector<std::string>& out) {
  const auto found = entries.find(name);
  if (found == entries.end() || placed.count(name) || on_the_way.count(name)) return;
  on_the_way.insert(name);
  for (const auto& need : found->second.needs) {
    appendWithNeeds(entries, moduleName(need), placed, on_the_way, out);
  }
  on_the_way.erase(name);
  placed.insert(name);
  out.push_back(found->second.path);
}

}  // namespace

std::string moduleName(std::string_view path_or_name) {
  const auto slash = path_or_name.rfind('/');
  std::string name(slash == std::string_view::npos ? path_or_name : path_or_name.substr(slash + 1));
  const auto ko = name.find(".ko");
  if (ko != std::string::npos) name.erase(ko);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

ModuleOrder orderModules(std::string_view modules_dep, const std::vector<std::string>& wanted) {
  const auto entries = parseModulesDep(modules_dep);
  ModuleOrder order;
  std::set<std::string> placed;
  std::set<std::string> on_the_way;
  for (const auto& want : wanted) {
    const std::string name = moduleName(want);
    if (!entries.count(name)) {
      order.missing.push_back(want);
      continue;
    }
    appendWithNeeds(entries, name, placed, on_the_way, order.paths);
  }
  return order;
}

}  // namespace chroma80
