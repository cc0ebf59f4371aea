// Kernel module files as a kernel may ship them: plain (.ko), or compressed with xz (.ko.xz) or
// zstd (.ko.zst). A kernel built to decompress modules takes the compressed file itself; for one
// that cannot, the init unpacks it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace chroma80 {

enum class ModuleCompression { None, Xz, Zstd };

// By the file name's ending.
ModuleCompression moduleCompression(std::string_view path);

// The module itself, or nothing if the bytes are not whole data of that compression.
std::optional<std::string> unpackModule(std::string_view packed, ModuleCompression compression);

}  // namespace chroma80
