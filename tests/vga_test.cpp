// The font loaders and the VGA picture, without a display.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/errors.h"
#include "console/palette.h"
#include "platform/vga/font.h"
#include "platform/vga/png_file.h"
#include "platform/vga/vga_picture.h"
#include "run_binary.h"

namespace chroma80 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, the order PSF2 headers use: 0x12345678 goes out as 78 56 34 12.
void appendLittle32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Glyph g's scanline s holds (g + s) so every glyph can be told apart.
Bytes glyphBytes(std::uint32_t count, int height) {
  Bytes out;
  for (std::uint32_t g = 0; g < count; ++g) {
    // The cast wraps the sum at 256: glyph 255's scanline 3 holds 2, and glyph 266 has the same
    // bytes as glyph 10. Tests on fonts of more than 256 glyphs cannot tell such pairs apart.
    for (int s = 0; s < height; ++s) out.push_back(static_cast<std::uint8_t>(g + s));
  }
  return out;
}

// Builds a PSF1 file in memory: two magic bytes, the mode, the height, 256 glyphs of one byte a
// scanline, and the optional Unicode table. The height is written unchecked, so a caller can ask
// for a font the parser must refuse, such as one of height 0.
Bytes psf1(int height, bool unicode_table, std::uint8_t glyph_of_smiley = 1) {
  Bytes out{0x36, 0x04, static_cast<std::uint8_t>(unicode_table ? 0x02 : 0x00),
            static_cast<std::uint8_t>(height)};
  const Bytes glyphs = glyphBytes(256, height);
  out.insert(out.end(), glyphs.begin(), glyphs.end());
  if (unicode_table) {
    // Glyph g shows code point of code page 437 code g, except that the smiley sits elsewhere.
    for (int g = 0; g < 256; ++g) {
      char32_t code_point = kCp437ToUnicode[g];
      // This line and the next make a swap. With 200, glyph 1 takes the code point of code 200 and
      // glyph 200 that of code 1. With the default 1 both conditions hold for the same glyph, and
      // the second assignment puts its own code point back.
      if (g == 1) code_point = kCp437ToUnicode[glyph_of_smiley];
      if (g == glyph_of_smiley) code_point = kCp437ToUnicode[1];
      // PSF1 tables hold 16-bit little-endian units, and 0xFFFF ends a glyph's entry. Each entry
      // here is four bytes, so the whole table is 1024 bytes long.
      out.push_back(static_cast<std::uint8_t>(code_point));
      out.push_back(static_cast<std::uint8_t>(code_point >> 8));
      out.push_back(0xFF);
      out.push_back(0xFF);
    }
  }
  return out;
}

// Builds a PSF2 file: the magic and seven 32-bit words make the 32-byte header that the third word
// declares. The fields therefore sit at fixed offsets, which the broken-file cases patch: header
// size at 8, glyph count at 16, glyph size at 20.
Bytes psf2(std::uint32_t count, std::uint32_t height, std::uint32_t width, bool unicode_table) {
  Bytes out{0x72, 0xB5, 0x4A, 0x86};
  appendLittle32(out, 0);
  appendLittle32(out, 32);
  appendLittle32(out, unicode_table ? 1 : 0);
  appendLittle32(out, count);
  // Rows are rounded up to whole bytes, so 8 pixels take one byte and 12 take two. glyphBytes
  // still supplies one byte a scanline, so header and data agree only for widths of 1 to 8; the
  // 12-wide case must be refused for its width, not as truncated.
  appendLittle32(out, height * ((width + 7) / 8));
  appendLittle32(out, height);
  appendLittle32(out, width);
  const Bytes glyphs = glyphBytes(count, static_cast<int>(height));
  out.insert(out.end(), glyphs.begin(), glyphs.end());
  if (unicode_table) {
    // In reverse order: glyph g shows code 255 - g; a sequence entry is skipped.
    for (std::uint32_t g = 0; g < count; ++g) {
      // With 512 glyphs each code is claimed twice: glyphs 10 and 266 both show code 245. Their
      // bytes are equal, so the test holds whichever of the two the parser keeps.
      const char32_t c = kCp437ToUnicode[255 - g % 256];
      // UTF-8 by hand, in one to three bytes, which is enough below 0x10000. The full block,
      // 0x2588, becomes E2 96 88.
      if (c < 0x80) {
        out.push_back(static_cast<std::uint8_t>(c));
      } else if (c < 0x800) {
        out.push_back(static_cast<std::uint8_t>(0xC0 | c >> 6));
        out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
      } else {
        out.push_back(static_cast<std::uint8_t>(0xE0 | c >> 12));
        out.push_back(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
      }
      // 0xFE opens a sequence and 0xFF ends the glyph's entry; neither byte can occur in UTF-8. A
      // parser that read the Q as a code point of its own would let every glyph claim 'Q'.
      out.insert(out.end(), {0xFE, 'Q', 0xFF});
    }
  }
  return out;
}

TEST(PsfFont, Psf1WithoutATableIsInCodePageOrder) {
  const Font font = parsePsf(psf1(16, false));
  EXPECT_EQ(font.height, 16);
  EXPECT_EQ(font.glyphs['A'][0], 'A');
  EXPECT_EQ(font.glyphs['A'][15], 'A' + 15);
  // The file has 3 in this scanline of glyph 0 and 2 in that of glyph 255, so the zeros can only
  // come from the parser blanking both codes.
  EXPECT_EQ(font.glyphs[0][3], 0) << "code 0 is always blank";
  EXPECT_EQ(font.glyphs[255][3], 0) << "code 255 is always blank";
}

TEST(PsfFont, Psf1UnicodeTableDecidesTheGlyphs) {
  const Font font = parsePsf(psf1(16, true, 200));
  EXPECT_EQ(font.glyphs[1][0], 200) << "the smiley is glyph 200 in this font";
  EXPECT_EQ(font.glyphs[200][0], 1);
  EXPECT_EQ(font.glyphs['x'][0], 'x');
}

TEST(PsfFont, Psf2WithAndWithoutATable) {
  const Font plain = parsePsf(psf2(256, 14, 8, false));
  EXPECT_EQ(plain.height, 14);
  // Without a table the glyph number is the code: 197 + 2 = 199.
  EXPECT_EQ(plain.glyphs[197][2], 199);
  const Font mapped = parsePsf(psf2(512, 16, 8, true));
  EXPECT_EQ(mapped.glyphs[255 - 10][0], 10) << "code 245 shows glyph 10";
  EXPECT_EQ(mapped.glyphs['A'][0], 255 - 'A');
}

TEST(PsfFont, HostileAndBrokenFilesAreRefusedWithAReason) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  Bytes truncated1 = psf1(16, false);
  // The whole file is 4 + 256 * 16 = 4100 bytes, so this cut falls among the glyphs.
  truncated1.resize(1000);
  Bytes truncated_table = psf1(16, true);
  // Leaves one byte of the last glyph's four-byte entry, half a code point and no terminator.
  truncated_table.resize(truncated_table.size() - 3);
  Bytes truncated2 = psf2(256, 16, 8, false);
  // Keeps the full 32-byte header and only 8 bytes of the first glyph.
  truncated2.resize(40);
  Bytes header_past_end = psf2(256, 16, 8, false);
  // Bytes 8 and 9 are the low half of the header size, which goes from 32 to 65535 in a file of
  // 4128 bytes.
  header_past_end[8] = 0xFF;
  header_past_end[9] = 0xFF;
  const Case cases[] = {
      {"empty", {}, "not a PSF font"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "not a PSF font"},
      {"truncated PSF1 glyphs", truncated1, "truncated"},
      {"truncated PSF1 table", truncated_table, "truncated"},
      {"truncated PSF2 glyphs", truncated2, "truncated"},
      {"PSF1 of height 0", psf1(0, false), "0 pixels high"},
      {"PSF1 of height 40", {0x36, 0x04, 0, 40}, "40 pixels high"},
      {"PSF2 12 wide", psf2(256, 16, 12, false), "12 pixels wide"},
      {"PSF2 huge glyph count",
       [] {
         Bytes b = psf2(1, 16, 8, false);
         // Sets the glyph count to 0x7FFFFFFF. Times 16 bytes a glyph, that no longer fits in 32
         // bits, so the count has to be refused before a product of that width is relied on.
         b[16] = 0xFF;
         b[17] = 0xFF;
         b[18] = 0xFF;
         b[19] = 0x7F;
         return b;
       }(),
       "not believable"},
      {"PSF2 header past the end", header_past_end, "truncated"},
      {"PSF2 glyph size lies",
       [] {
         Bytes b = psf2(256, 16, 8, false);
         // Declares 64 bytes a glyph where 8 by 16 pixels take 16.
         b[20] = 64;
         return b;
       }(),
       "glyph size"},
  };
  for (const auto& c : cases) {
    try {
      // A case passes only if this throws a FontError whose message contains the reason. An
      // exception of another type is not caught here and fails the test.
      parsePsf(c.bytes);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const FontError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
}

void writeGzip(const std::string& path, const Bytes& bytes) {
  // gzclose, run as the deleter, flushes the compressed data and writes the gzip trailer, so the
  // file is complete once the function returns.
  const std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzopen(path.c_str(), "wb"), gzclose);
  gzwrite(file.get(), bytes.data(), static_cast<unsigned>(bytes.size()));
}

TEST(PsfFont, FilesGzippedOrNotAndBrokenGzip) {
  const std::string dir = testing::makeTempDir();
  const Bytes font = psf1(16, true);
  // The stream is a temporary, closed at the end of the statement, so the bytes are on file before
  // the font is loaded below.
  std::ofstream(dir + "/plain.psf", std::ios::binary)
      .write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));
  writeGzip(dir + "/packed.psf.gz", font);
  EXPECT_EQ(loadFontFile(dir + "/plain.psf").glyphs['Q'][1], 'Q' + 1);
  EXPECT_EQ(loadFontFile(dir + "/packed.psf.gz").glyphs['Q'][1], 'Q' + 1);

  std::string packed = testing::readFile(dir + "/packed.psf.gz");
  std::ofstream(dir + "/cut.psf.gz", std::ios::binary).write(packed.data(), 40);
  // zlib writes a ten-byte gzip header here, so bytes 20 and 21 lie in the compressed data: the
  // file still looks like gzip and fails only while it is unpacked.
  packed[20] = static_cast<char>(packed[20] ^ 0x55);
  packed[21] = static_cast<char>(packed[21] ^ 0x55);
  std::ofstream(dir + "/garbled.psf.gz", std::ios::binary)
      .write(packed.data(), static_cast<std::streamsize>(packed.size()));
  for (const char* name : {"/cut.psf.gz", "/garbled.psf.gz", "/missing.psf"}) {
    EXPECT_THROW(loadFontFile(dir + name), FontError) << name;
  }
  try {
    loadFont(dir + "/missing.psf");
  } catch (const FontError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot use font " + dir + "/missing.psf: No such file or directory");
  }
}

TEST(PsfFont, TheBuiltInFontIsTheDebianDefaultFontWithThePcGlyphs) {
  const Font font = loadFont(std::nullopt);
  // Compiled in from the file the build read; where that file is here, glyph for glyph the same.
  if (const char* file = "/usr/share/consolefonts/default8x16.psf.gz"; std::ifstream(file)) {
    const Font from_file = loadFontFile(file);
    EXPECT_EQ(font.height, from_file.height);
    EXPECT_TRUE(font.glyphs == from_file.glyphs);
  }
  EXPECT_EQ(font.height, 16);
  // The full block is solid on every scanline, the cross has its vertical stroke in column 4.
  for (int s = 0; s < 16; ++s) EXPECT_EQ(font.glyphs[219][s], 0xFF) << s;
  // The high bit is the leftmost pixel, so 0x10 is the fourth from the left.
  EXPECT_EQ(font.glyphs[197][0] & 0x10, 0x10);
  EXPECT_NE(font.glyphs[1][5], 0) << "the smiley is there";
}

// A font whose glyphs are easy to read: every glyph's scanline is 0b10000001 (left and right
// column lit) except code 1, which is empty.
Font testFont() {
  Font font;
  for (auto& glyph : font.glyphs) glyph.fill(0x81);
  font.glyphs[1].fill(0);
  return font;
}

// Red ends up in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x12, 0x34, 0x56 give
// 0x123456. It is worked out here apart from packedRgb, so the expected values do not lean on that
// function.
std::uint32_t packed(int colour) {
  const Rgb& rgb = kPcPalette[colour];
  return static_cast<std::uint32_t>(rgb.r) << 16 | static_cast<std::uint32_t>(rgb.g) << 8 | rgb.b;
}

TEST(VgaPicture, NinthColumnRepeatsTheEighthOnlyForLineDrawingCodes) {
  const Font font = testFont();
  struct Case {
    std::uint8_t character;
    bool ninth_is_foreground;
  };
  // 0xBF and 0xE0 lie just outside the range 0xC0 to 0xDF, whose two ends are tested as well.
  for (const Case c :
       {Case{0xBF, false}, {0xC0, true}, {0xC5, true}, {0xDF, true}, {0xE0, false}, {'-', false}}) {
    // Attribute 0x1E is colour 14 on colour 1. The test glyph's eighth column is lit, so a
    // repeated ninth shows 14 and a blank one shows 1.
    const auto pixels = cellScanline(c.character, 0x1E, 3, font, true);
    EXPECT_EQ(pixels[0], packed(14)) << int{c.character};
    EXPECT_EQ(pixels[1], packed(1)) << int{c.character};
    EXPECT_EQ(pixels[7], packed(14)) << int{c.character};
    EXPECT_EQ(pixels[8], c.ninth_is_foreground ? packed(14) : packed(1)) << int{c.character};
  }
}

TEST(VgaPicture, BlinkingCellsShowTheirBackgroundInTheHiddenPhase) {
  const Font font = testFont();
  // 0x9E is 0x1E with the blink bit, 0x80, set. The last argument is the phase: true shows the
  // character, false hides it.
  EXPECT_EQ(cellScanline('A', 0x9E, 0, font, true)[0], packed(14));
  EXPECT_EQ(cellScanline('A', 0x9E, 0, font, false)[0], packed(1));
  EXPECT_EQ(cellScanline('A', 0x1E, 0, font, false)[0], packed(14)) << "no blink bit, no blink";
}

TEST(VgaPicture, EveryCellInItsPlaceWithItsColours) {
  const Font font = testFont();
  ScreenBuffer buffer{};
  for (int cell = 0; cell < 2000; ++cell) {
    buffer[cell * 2] = 'A';
    // Staying below 128 keeps the blink bit clear while every pairing of 16 foregrounds and 8
    // backgrounds occurs. Cell 30 gets 0x1E, colour 14 on 1.
    buffer[cell * 2 + 1] = static_cast<std::uint8_t>(cell % 128);
  }
  const Picture picture = drawPicture(buffer, font, true);
  ASSERT_EQ(picture.width, 720);
  ASSERT_EQ(picture.height, 400);
  for (int cell = 0; cell < 2000; ++cell) {
    // Cells are 9 by 16 pixels, 80 to a row: cell 81 starts at x 9, y 16.
    const int x = cell % 80 * 9, y = cell / 80 * 16;
    const std::uint8_t attribute = buffer[cell * 2 + 1];
    // The first and last scanlines of the cell, where a picture shifted by one line would show a
    // neighbour's colours.
    for (int line : {0, 15}) {
      const std::uint32_t* row = picture.pixels.data() + (y + line) * 720 + x;
      ASSERT_EQ(row[0], packed(attribute & 15)) << "cell " << cell;
      ASSERT_EQ(row[3], packed(attribute >> 4 & 7)) << "cell " << cell;
      ASSERT_EQ(row[8], packed(attribute >> 4 & 7)) << "cell " << cell;
    }
  }
}

struct PngHeader {
  int bit_depth = 0;
  std::size_t palette_colours = 0;
};

// The bit depth from IHDR and the colours in PLTE, which follows it.
PngHeader headerOf(const std::string& png) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(png.at(at)); };
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(png.substr(37, 4), "PLTE");
  // The 8-byte signature and the 25-byte IHDR chunk put the PLTE length at 33, big-endian, and its
  // type at 37. This holds only while no chunk stands between the two, which the check above makes
  // sure of. A palette entry is three bytes.
  const std::size_t plte_length = byte(33) << 24 | byte(34) << 16 | byte(35) << 8 | byte(36);
  return {byte(24), plte_length / 3};
}

// Has libpng expand the file to 24-bit RGB and packs each pixel as packed() does. If decoding
// fails the result is empty and width and height are left alone, so callers should set them to 0
// first and check them before indexing.
std::vector<std::uint32_t> decodedPixels(const std::string& png, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  std::vector<std::uint32_t> pixels;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    pixels.push_back(static_cast<std::uint32_t>(rgb[i]) << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  }
  return pixels;
}

// A picture of 9x16 cells, each a glyph-like pattern in one of `colours` PC colours on another.
Picture cellsInColours(int colours) {
  Picture picture{.width = 72, .height = 32, .pixels = {}};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // Eight cells across and two down, numbered 0 to 15, enough for each of up to 16 colours to
      // appear.
      const int cell = y / 16 * 8 + x / 9;
      const bool ink = (x % 9 + y) % 3 == 0;
      const int colour = colours == 1 ? 4 : ink ? cell % colours : (cell + 1) % colours;
      // 7 shares no factor with 16, so different colours stay different palette entries: 0, 1, 2
      // become 3, 10, 1.
      picture.pixels.push_back(packedRgb(kPcPalette[(colour * 7 + 3) % 16]));
    }
  }
  return picture;
}

// The file holds only the colours the picture uses, at a depth that fits them, and decodes to
// exactly the picture's pixels, each `scale` times across and down.
TEST(PngFile, OnlyTheColoursUsedAtADepthThatHoldsThemAndThePixelsExact) {
  struct Case {
    int colours;
    int fewest_bits;
  };
  const std::string dir = testing::makeTempDir();
  // PNG palettes come in depths of 1, 2, 4 and 8 bits, so five colours need 4 although 3 bits
  // would count them.
  for (const Case c : {Case{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 4}, {16, 4}}) {
    for (int scale : {1, 3, 8}) {
      SCOPED_TRACE("colours " + std::to_string(c.colours) + ", scale " + std::to_string(scale));
      const Picture picture = cellsInColours(c.colours);
      writePng(dir + "/p.png", picture, scale);
      const std::string png = testing::readFile(dir + "/p.png");
      const PngHeader header = headerOf(png);
      EXPECT_EQ(header.palette_colours, static_cast<std::size_t>(c.colours));
      EXPECT_GE(header.bit_depth, c.fewest_bits);
      EXPECT_LE(header.bit_depth, 8);
      int width = 0, height = 0;
      const auto pixels = decodedPixels(png, width, height);
      // These must stop the test on a mismatch, since the loops below index pixels by width and
      // height.
      ASSERT_EQ(width, picture.width * scale);
      ASSERT_EQ(height, picture.height * scale);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          // Integer division leads back to the source pixel: at scale 3, columns 6, 7 and 8 all
          // come from column 2.
          ASSERT_EQ(pixels[static_cast<std::size_t>(y * width + x)],
                    picture.pixels[static_cast<std::size_t>(y / scale * picture.width + x / scale)])
              << "pixel " << x << "," << y;
        }
      }
    }
  }
  std::filesystem::remove_all(dir);
}

// One bit a pixel for a field of one colour: the smallest depth is the smallest file.
TEST(PngFile, ASolidFieldIsOneBitAPixel) {
  const std::string dir = testing::makeTempDir();
  const Picture field{.width = 720,
                      .height = 400,
                      .pixels = std::vector<std::uint32_t>(720 * 400, packedRgb(kPcPalette[4]))};
  for (int scale : {1, 2, 8}) {
    writePng(dir + "/field.png", field, scale);
    // Exactly 1, where the test above accepts a greater depth up to 8.
    EXPECT_EQ(headerOf(testing::readFile(dir + "/field.png")).bit_depth, 1) << "scale " << scale;
  }
  std::filesystem::remove_all(dir);
}

// libpng's own reason for refusing a picture reaches the message, and nothing is written.
TEST(PngFile, APictureTheEncoderRefusesIsAWriteFailureWithItsReason) {
  const std::string dir = testing::makeTempDir();
  // PNG allows no zero width, so libpng rejects the header before any pixel is needed.
  const Picture nothing_across{.width = 0, .height = 1, .pixels = {}};
  try {
    writePng(dir + "/empty.png", nothing_across, 1);
    ADD_FAILURE() << "an empty picture written";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.status(), ExitStatus::WriteFailed);
    EXPECT_EQ(std::string(failure.what()), "cannot write " + dir + "/empty.png: Invalid IHDR data");
  }
  // The directory must be wholly empty: neither the named file nor a partial one under another
  // name may remain.
  EXPECT_TRUE(testing::namesIn(dir).empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace chroma80
