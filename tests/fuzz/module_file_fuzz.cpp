// The check of a module's program headers on any bytes, taken as a file of every size from the
// bytes' own length up: it never reads past what it was given, and whatever it says needs more
// than the file holds.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "app/module_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const unsigned char> head(data, size);
  for (const std::uint64_t file_size :
       {std::uint64_t{size}, std::uint64_t{size} * 2 + 64, std::uint64_t{UINT64_MAX}}) {
    const std::optional<std::uint64_t> needed = chroma80::bytesNeededBeyond(head, file_size);
    // More than the file, or more than was read of it (the caller then reads that much).
    if (needed && *needed <= file_size && *needed <= size) std::abort();
  }
  return 0;
}
