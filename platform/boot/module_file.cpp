/*
 * Picks a decompressor from a module path's ending and turns the packed bytes into the whole
 * module in memory. Both decompressors run the same loop: grow the output string, let the library
 * fill the new room, trim what it left unused, then decide whether the data ended, broke off or
 * goes on. A failure gives nothing, so a half-unpacked module never reaches the caller.
 */
#include "platform/boot/module_file.h"

#include <lzma.h>
#include <zstd.h>

#include <cstdint>
#include <memory>

namespace chroma80 {
namespace {

// Far above any module (the largest GPU drivers are under 10 MB): a bound for a broken file.
constexpr size_t kLargestModule = 256u << 20;

bool endsWith(std::string_view text, std::string_view end) {
  // The size test comes first because the subtraction would wrap for a text shorter than the
  // ending, and substr would then throw.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::optional<std::string> unpackXz(std::string_view packed) {
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&stream, UINT64_MAX, 0) != LZMA_OK) return std::nullopt;
  // Frees the decoder's memory on every return below.
  const std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> end(&stream, lzma_end);
  std::string out;
  stream.next_in = reinterpret_cast<const uint8_t*>(packed.data());
  stream.avail_in = packed.size();
  for (;;) {
    const size_t done = out.size();
    if (done >= kLargestModule) return std::nullopt;
    out.resize(done + (1u << 20));
    stream.next_out = reinterpret_cast<uint8_t*>(out.data() + done);
    stream.avail_out = out.size() - done;
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    // Drops the unfilled tail, so size() is again the count of real bytes: 2.5 MiB of output takes
    // three passes, the last trimming 3 MiB to 2.5.
    out.resize(out.size() - stream.avail_out);
    if (result == LZMA_STREAM_END) return out;
    if (result != LZMA_OK) return std::nullopt;
    if (stream.avail_in == 0 && stream.avail_out != 0) return std::nullopt;  // cut short
  }
}

std::optional<std::string> unpackZstd(std::string_view packed) {
  const std::unique_ptr<ZSTD_DStream, size_t (*)(ZSTD_DStream*)> stream(ZSTD_createDStream(),
                                                                        ZSTD_freeDStream);
  if (!stream) return std::nullopt;
  ZSTD_inBuffer in{packed.data(), packed.size(), 0};
  std::string out;
  for (;;) {
    const size_t done = out.size();
    if (done >= kLargestModule) return std::nullopt;
    out.resize(done + ZSTD_DStreamOutSize());
    ZSTD_outBuffer chunk{out.data() + done, out.size() - done, 0};
    // Zero at a frame's end, an error code, or otherwise a hint that more is to come. With all
    // input read but the chunk full, output may still be held inside the stream, so the loop goes
    // round again.
    const size_t left = ZSTD_decompressStream(stream.get(), &chunk, &in);
    out.resize(done + chunk.pos);
    if (ZSTD_isError(left)) return std::nullopt;
    // 0: a frame ended whole and is all out; more input may hold another.
    if (in.pos == in.size && left == 0) return out;
    // All read, room left over, and the frame not ended: cut short.
    if (in.pos == in.size && chunk.pos < chunk.size) return std::nullopt;
  }
}

}  // namespace

ModuleCompression moduleCompression(std::string_view path) {
  if (endsWith(path, ".xz")) return ModuleCompression::Xz;
  if (endsWith(path, ".zst")) return ModuleCompression::Zstd;
  // Any other ending counts as plain, and unpackModule then copies the bytes unchanged.
  return ModuleCompression::None;
}

std::optional<std::string> unpackModule(std::string_view packed, ModuleCompression compression) {
  switch (compression) {
    case ModuleCompression::None:
      return std::string(packed);
    case ModuleCompression::Xz:
      return unpackXz(packed);
    case ModuleCompression::Zstd:
      return unpackZstd(packed);
  }
  return std::nullopt;
}

}  // namespace chroma80
