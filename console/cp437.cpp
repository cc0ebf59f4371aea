#include "console/cp437.h"

#include <algorithm>
#include <utility>

namespace chroma80 {
namespace {

// The table without code 0 (which shows as a space too), sorted by code point, built once.
struct ReverseTable {
  std::array<std::pair<char32_t, std::uint8_t>, 255> entries{};
  ReverseTable() {
    for (int code = 1; code < 256; ++code) {
      entries[code - 1] = {kCp437ToUnicode[code], static_cast<std::uint8_t>(code)};
    }
    std::sort(entries.begin(), entries.end());
  }
};

}  // namespace

std::optional<std::uint8_t> cp437FromUnicode(char32_t code_point) {
  static const ReverseTable table;
  const auto found = std::lower_bound(table.entries.begin(), table.entries.end(),
                                      std::pair<char32_t, std::uint8_t>{code_point, 0});
  if (found == table.entries.end() || found->first != code_point) return std::nullopt;
  return found->second;
}

}  // namespace chroma80
