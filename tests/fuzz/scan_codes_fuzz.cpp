// The console's scan code decoder on any bytes from the keyboard: every key it gives is a PC key
// string, and once every modifier key has been let go, no modifier stays held (a lost release
// would leave every later key shifted, or Ctrl, or Alt).
#include <cstdint>
#include <cstdlib>

#include "platform/vt/scan_codes.h"

namespace chroma80 {
namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

void checkKey(const KeyString& key) {
  // One non-zero ASCII code, or 0 and a scan code.
  check((key.size() == 1 && key[0] != 0) || (key.size() == 2 && key[0] == 0));
}

}  // namespace
}  // namespace chroma80

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace chroma80;
  ScanCodeDecoder decoder({(size & 1) != 0, (size & 2) != 0, false});
  for (std::size_t i = 0; i < size; ++i) {
    if (const auto key = decoder.feed(data[i])) checkKey(*key);
  }
  // What the keyboard sends next: the rest of a Pause or a prefix taken by bytes that mean
  // nothing, then every modifier let go, then the A key.
  for (std::uint8_t byte : {0x00, 0x00, 0x00, 0xAA, 0xB6, 0x9D, 0xE0, 0x9D, 0xB8, 0xE0, 0xB8}) {
    if (const auto key = decoder.feed(byte)) checkKey(*key);
  }
  check(!decoder.held().shift && !decoder.held().ctrl && !decoder.held().alt);
  const auto a = decoder.feed(0x1E);
  check(a.has_value() && *a == KeyString::ascii(decoder.locks().caps ? 'A' : 'a'));
  return 0;
}
