// A font file as --font reads it: the input's bytes in a file, or gzipped into one when its first
// byte is odd (so that the PSF inside a gzip file is fuzzed too). Loading either gives a font or
// a FontError, never anything worse.
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vga/font.h"

namespace {

// One unlinked file for the whole run, rewritten for each input and opened by its /proc name, so
// that nothing is left behind however the run ends.
int scratchFile() {
  static const int fd = [] {
    char pattern[] = "/tmp/chroma80-font-fuzz-XXXXXX";
    const int opened = mkstemp(pattern);
    if (opened < 0) std::abort();
    unlink(pattern);
    return opened;
  }();
  return fd;
}

std::vector<std::uint8_t> gzipped(const std::uint8_t* data, std::size_t size) {
  z_stream stream{};
  constexpr int kGzipWindowBits = 15 + 16;
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    std::abort();
  }
  std::vector<std::uint8_t> out(deflateBound(&stream, size) + 32);
  stream.next_in = const_cast<std::uint8_t*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

void rewrite(int fd, const std::uint8_t* data, std::size_t size) {
  if (ftruncate(fd, 0) != 0) std::abort();
  for (std::size_t at = 0; at < size;) {
    const ssize_t written = pwrite(fd, data + at, size - at, static_cast<off_t>(at));
    if (written <= 0) std::abort();
    at += static_cast<std::size_t>(written);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int fd = scratchFile();
  if (data[0] & 1) {
    const std::vector<std::uint8_t> file = gzipped(data + 1, size - 1);
    rewrite(fd, file.data(), file.size());
  } else {
    rewrite(fd, data + 1, size - 1);
  }
  try {
    const chroma80::Font font = chroma80::loadFontFile("/proc/self/fd/" + std::to_string(fd));
    if (font.height < 1 || font.height > chroma80::kMaxGlyphHeight) std::abort();
  } catch (const chroma80::FontError&) {
  }
  return 0;
}
