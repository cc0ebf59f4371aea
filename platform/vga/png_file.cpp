#include "platform/vga/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

#include "console/errors.h"
#include "console/palette.h"
#include "platform/common/message_text.h"
#include "platform/common/output_file.h"

namespace chroma80 {
namespace {

// The picture has no colours but the PC's sixteen, so it goes out indexed: a palette of those,
// 4 bits a pixel.
constexpr int kBitsPerPixel = 4;

// A row scaled up: each of the picture's pixels as its palette index, `scale` times over, two to a
// byte, the left one in the high half.
void packRow(const std::uint32_t* pixels, int width, int scale, std::vector<png_byte>& row) {
  std::fill(row.begin(), row.end(), png_byte{0});
  int index_of_last = 0;
  std::uint32_t last = packedRgb(kPcPalette[0]);
  int out = 0;
  for (int x = 0; x < width; ++x) {
    if (pixels[x] != last) {
      index_of_last = 0;
      while (index_of_last < 15 && packedRgb(kPcPalette[index_of_last]) != pixels[x]) {
        ++index_of_last;
      }
      last = pixels[x];
    }
    for (int copy = 0; copy < scale; ++copy, ++out) {
      row[out / 2] |= static_cast<png_byte>(index_of_last << (out % 2 == 0 ? 4 : 0));
    }
  }
}

struct Encoding {
  std::vector<std::uint8_t> bytes;
  // Why libpng stopped, if it did: copied, as libpng may have put the message together on a stack
  // that the long jump leaves.
  char failure[160] = {};
};

void appendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto& encoding = *static_cast<Encoding*>(png_get_io_ptr(png));
  bool appended = true;
  try {
    encoding.bytes.insert(encoding.bytes.end(), data, data + size);
  } catch (const std::bad_alloc&) {
    appended = false;
  }
  if (!appended) png_error(png, "the PNG encoder ran out of memory");
}

void noFlush(png_structp) {}

void remember(png_structp png, png_const_charp message) {
  auto& failure = static_cast<Encoding*>(png_get_error_ptr(png))->failure;
  std::snprintf(failure, sizeof failure, "%s", message);
  png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// libpng reports failure by a long jump back here, so nothing with a destructor lives between the
// setjmp and the calls that may jump.
bool encode(const std::vector<png_bytep>& rows, png_uint_32 width, Encoding& encoding,
            const png_color* palette) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoding, remember, ignoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &encoding, appendBytes, noFlush);
  png_set_IHDR(png, info, width, static_cast<png_uint_32>(rows.size()), kBitsPerPixel,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 16);
  // A scaled row repeats the one above it: "up" makes it all zeros, which deflate takes as a few
  // long matches; the first of each is best left as it is (a glyph's pixels repeat across).
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_UP);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void writePng(const std::string& path, const Picture& picture, int scale) {
  const int width = picture.width * scale;
  const std::size_t row_bytes = (static_cast<std::size_t>(width) * kBitsPerPixel + 7) / 8;
  // One packed row for each of the picture's rows; the scaled rows point at it `scale` times.
  std::vector<std::vector<png_byte>> packed(static_cast<std::size_t>(picture.height),
                                            std::vector<png_byte>(row_bytes));
  std::vector<png_bytep> rows;
  rows.reserve(static_cast<std::size_t>(picture.height) * scale);
  for (int y = 0; y < picture.height; ++y) {
    packRow(picture.pixels.data() + static_cast<std::size_t>(y) * picture.width, picture.width,
            scale, packed[y]);
    for (int copy = 0; copy < scale; ++copy) rows.push_back(packed[y].data());
  }
  png_color palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = {kPcPalette[i].r, kPcPalette[i].g, kPcPalette[i].b};
  // Encoded in memory first: the file is then written and checked as a whole.
  Encoding encoding;
  if (!encode(rows, static_cast<png_uint_32>(width), encoding, palette)) {
    throw Failure(ExitStatus::WriteFailed,
                  "cannot write " + escapedForMessage(path) + ": " +
                      (encoding.failure[0] != '\0' ? encoding.failure : "the PNG encoder failed"));
  }
  writeWholeFile(path, encoding.bytes);
}

}  // namespace chroma80
