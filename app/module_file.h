// A shared object checked before dlopen maps it: the loader maps its segments from the file as
// its program headers say, and touching a page past the end of a file cut short (a copy or a
// download stopped part way) kills the process by SIGBUS, with no word of why.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace chroma80 {

// Where the ELF file whose first bytes are `head` (as many as there are, up to the end of its
// program headers) and whose whole size is file_size reaches beyond its end: the bytes its program
// headers and segments need. None where everything fits, and where it is no ELF file of this
// machine's class (dlopen refuses such a file by itself).
std::optional<std::uint64_t> bytesNeededBeyond(std::span<const unsigned char> head,
                                               std::uint64_t file_size);

// Why the object at path cannot be loaded whole ("PATH is cut short at N bytes, its contents need
// M"), or none where it can (or cannot be read, which dlopen then says).
std::optional<std::string> whyCutShort(const std::string& path);

}  // namespace chroma80
