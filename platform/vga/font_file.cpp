// Font files from disk, gzipped or not, and the font built in; parsing is psf_font.cpp's, which
// the web page builds without zlib.
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/files/input_file.h"
#include "platform/files/message_text.h"
#include "platform/vga/embedded_font.h"
#include "platform/vga/font.h"

namespace chroma80 {
namespace {

// No real console font comes near this; a bigger file is not a font (or a gzip bomb).
constexpr std::size_t kLargestFontFile = 4 << 20;

}  // namespace

Font loadFontFile(const std::string& path) {
  // Opened without waiting: a named pipe with no writer must not hang the program.
  const OpenedInput opened = openForReading(path);
  if (opened.fd < 0) throw FontError(opened.why_not);
  if (!opened.regular) {
    ::close(opened.fd);
    throw FontError("it is not a regular file");
  }
  const std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzdopen(opened.fd, "rb"), gzclose);
  if (!file) {
    ::close(opened.fd);
    throw FontError(std::strerror(errno ? errno : ENOMEM));
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[8192];
  for (;;) {
    const int count = gzread(file.get(), chunk, sizeof chunk);
    if (count < 0) {
      int error = 0;
      const char* message = gzerror(file.get(), &error);
      throw FontError(error == Z_ERRNO ? std::strerror(errno)
                                       : std::string("broken gzip data: ") + message);
    }
    if (count == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + count);
    if (bytes.size() > kLargestFontFile) throw FontError("the file is too large for a font");
  }
  return parsePsf(bytes);
}

Font builtInFont() {
  return parsePsf(kEmbeddedFont);
}

Font loadFont(const std::optional<std::string>& path) {
  if (!path) return builtInFont();
  try {
    return loadFontFile(*path);
  } catch (const FontError& error) {
    throw FontError("cannot use font " + escapedForMessage(*path) + ": " + error.what());
  }
}

}  // namespace chroma80
