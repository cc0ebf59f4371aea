#include "platform/vga/png_file.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

#include "console/errors.h"
#include "console/palette.h"
#include "platform/files/message_text.h"
#include "platform/files/output_file.h"

namespace chroma80 {
namespace {

// The picture has no colours but the PC's sixteen, so it goes out indexed, with only the colours
// it uses in its palette and as few bits a pixel as they need: a solid field is one bit a pixel.
struct IndexedPalette {
  std::vector<png_color> colours;       // in the PC's order
  std::array<png_byte, 16> index_of{};  // a PC colour's place in `colours`
  int fewest_bits = 1;                  // a pixel needs for that many colours
};

// The PC colour of each of the picture's pixels; one not in the palette is taken as white, the
// last, as it always has been.
std::vector<png_byte> pcColoursOf(const Picture& picture) {
  std::vector<png_byte> colours(picture.pixels.size());
  std::uint32_t last = packedRgb(kPcPalette[0]);
  png_byte colour_of_last = 0;
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    if (picture.pixels[i] != last) {
      colour_of_last = 0;
      while (colour_of_last < 15 && packedRgb(kPcPalette[colour_of_last]) != picture.pixels[i]) {
        ++colour_of_last;
      }
      last = picture.pixels[i];
    }
    colours[i] = colour_of_last;
  }
  return colours;
}

IndexedPalette paletteFor(const std::vector<png_byte>& pc_colours) {
  std::array<bool, 16> used{};
  for (png_byte colour : pc_colours) used[colour] = true;
  IndexedPalette palette;
  for (int colour = 0; colour < 16; ++colour) {
    if (!used[colour]) continue;
    palette.index_of[colour] = static_cast<png_byte>(palette.colours.size());
    palette.colours.push_back({kPcPalette[colour].r, kPcPalette[colour].g, kPcPalette[colour].b});
  }
  while ((std::size_t{1} << palette.fewest_bits) < palette.colours.size()) {
    palette.fewest_bits *= 2;
  }
  return palette;
}

// One of the picture's rows scaled up: each pixel's palette index `scale` times over, packed
// `8 / bits` to a byte, the leftmost in the highest bits.
void packRow(const png_byte* pc_colours, int width, int scale, const IndexedPalette& palette,
             int bits, std::vector<png_byte>& row) {
  std::fill(row.begin(), row.end(), png_byte{0});
  const int per_byte = 8 / bits;
  int out = 0;
  for (int x = 0; x < width; ++x) {
    const int index = palette.index_of[pc_colours[x]];
    for (int copy = 0; copy < scale; ++copy, ++out) {
      const int shift = 8 - bits * (out % per_byte + 1);
      row[static_cast<std::size_t>(out / per_byte)] |= static_cast<png_byte>(index << shift);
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

struct Rows {
  std::vector<png_bytep> rows;  // every row of the scaled picture
  int scale = 1;                // each run of `scale` rows is one row of the picture
  png_uint_32 width = 0;
  int bits_per_pixel = 1;
};

// libpng reports failure by a long jump back here, so nothing with a destructor lives between the
// setjmp and the calls that may jump. The first row of each run goes through `first_filter`; the
// copies under it through "up", which makes them all zeros.
bool encode(const Rows& rows, const IndexedPalette& palette, int first_filter, Encoding& encoding) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoding, remember, ignoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &encoding, appendBytes, noFlush);
  png_set_IHDR(png, info, rows.width, static_cast<png_uint_32>(rows.rows.size()),
               rows.bits_per_pixel, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette.colours.data(), static_cast<int>(palette.colours.size()));
  // Every filter is allowed from the start, so that libpng keeps the row above for any of them.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_compression_level(png, 9);
  png_set_compression_mem_level(png, 9);
  png_write_info(png, info);
  for (std::size_t y = 0; y < rows.rows.size(); ++y) {
    const bool copy = y % static_cast<std::size_t>(rows.scale) != 0;
    png_set_filter(png, PNG_FILTER_TYPE_BASE, copy ? PNG_FILTER_UP : first_filter);
    png_write_row(png, rows.rows[y]);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Deflate's result is hard to foretell, so each way of filtering the rows is tried and the
// smallest file kept: one filter for every row, or libpng's choice row by row. Averaging and Paeth,
// made for photographs, never win on a text screen's flat colours, and are not tried.
constexpr std::array kFiltersTried{PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_ALL_FILTERS};

}  // namespace

void writePng(const std::string& path, const Picture& picture, int scale) {
  const std::vector<png_byte> pc_colours = pcColoursOf(picture);
  const IndexedPalette palette = paletteFor(pc_colours);
  const int width = picture.width * scale;
  // Encoded in memory first: the file is then written and checked as a whole.
  Encoding smallest;
  // Fewer bits a pixel is not always smaller: a glyph repeated along a row is the same bytes
  // wherever it stands only where its cell, 9 pixels a scale, fills whole bytes, and deflate finds
  // those repeats. So more bits are tried until the cells fill whole bytes; beyond that, more bits
  // are only more bytes.
  for (int bits = palette.fewest_bits;; bits *= 2) {
    const std::size_t row_bytes = (static_cast<std::size_t>(width) * bits + 7) / 8;
    // One packed row for each of the picture's rows; the scaled rows point at it `scale` times.
    std::vector<std::vector<png_byte>> packed(static_cast<std::size_t>(picture.height),
                                              std::vector<png_byte>(row_bytes));
    Rows rows{{}, scale, static_cast<png_uint_32>(width), bits};
    rows.rows.reserve(static_cast<std::size_t>(picture.height) * scale);
    for (int y = 0; y < picture.height; ++y) {
      packRow(pc_colours.data() + static_cast<std::size_t>(y) * picture.width, picture.width, scale,
              palette, bits, packed[y]);
      for (int copy = 0; copy < scale; ++copy) rows.rows.push_back(packed[y].data());
    }
    for (int filter : kFiltersTried) {
      Encoding encoding;
      if (!encode(rows, palette, filter, encoding)) {
        throw Failure(
            ExitStatus::WriteFailed,
            "cannot write " + escapedForMessage(path) + ": " +
                (encoding.failure[0] != '\0' ? encoding.failure : "the PNG encoder failed"));
      }
      if (smallest.bytes.empty() || encoding.bytes.size() < smallest.bytes.size()) {
        smallest.bytes = std::move(encoding.bytes);
      }
    }
    if (bits == 8 || scale * bits % 8 == 0) break;
  }
  writeWholeFile(path, smallest.bytes);
}

}  // namespace chroma80
