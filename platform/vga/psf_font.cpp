/*
 * Turns the bytes of a PSF1 or PSF2 console font into the 256 glyphs of a code page 437 text
 * screen. parsePsf picks the format by its leading bytes, and that format's reader pulls the
 * header, the glyph bitmaps and the optional Unicode table, in that order, through a cursor that
 * throws FontError when the data runs out. parsePsf then finds the glyph for each code through the
 * table, or by position where the table gave no entries, and copies its rows out.
 */
#include <unordered_map>

#include "console/cp437.h"
#include "console/screen_buffer.h"
#include "console/utf8.h"
#include "platform/vga/font.h"

namespace chroma80 {
namespace {

constexpr std::uint32_t kMostGlyphs = 65536;

// A cursor over bytes it does not own. at_ never passes the end, so left() cannot wrap below zero;
// seek(), byte() and take() check before they move it.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t left() const { return bytes_.size() - at_; }
  std::size_t position() const { return at_; }
  void seek(std::size_t at) {
    if (at > bytes_.size()) throw FontError("the file is truncated");
    at_ = at;
  }
  std::uint8_t byte() {
    if (left() < 1) throw FontError("the file is truncated");
    return bytes_[at_++];
  }
  std::uint32_t little16() { return byte() | static_cast<std::uint32_t>(byte()) << 8; }
  std::uint32_t little32() { return little16() | little16() << 16; }
  std::span<const std::uint8_t> rest() const { return bytes_.subspan(at_); }
  std::span<const std::uint8_t> take(std::size_t count) {
    // Compared with what is left rather than as at_ + count, which a huge count could wrap around.
    if (left() < count) throw FontError("the file is truncated");
    const auto part = bytes_.subspan(at_, count);
    at_ += count;
    return part;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// The glyphs are a view into the file's bytes, so a RawFont must not outlive them.
struct RawFont {
  int height;
  std::uint32_t glyph_count;
  std::uint32_t bytes_per_glyph;
  std::span<const std::uint8_t> glyphs;
  std::unordered_map<char32_t, std::uint32_t> glyph_of;  // from the Unicode table, if any
};

void checkHeight(std::uint32_t height) {
  if (height == 0 || height > kMaxGlyphHeight) {
    throw FontError("glyphs are " + std::to_string(height) + " pixels high; 1 to " +
                    std::to_string(kMaxGlyphHeight) + " can be shown");
  }
}

// PSF1: 16-bit code points, 0xFFFF ends a glyph's list, 0xFFFE starts sequences (skipped).
void readPsf1Table(Reader& in, RawFont& font) {
  for (std::uint32_t glyph = 0; glyph < font.glyph_count; ++glyph) {
    bool in_sequence = false;
    for (;;) {
      const std::uint32_t code = in.little16();
      if (code == 0xFFFF) break;
      // Set before the test below, so the marker itself is not stored, and not cleared until the
      // next glyph: everything up to 0xFFFF is passed over.
      if (code == 0xFFFE) in_sequence = true;
      // try_emplace keeps the first entry, so a code point listed under two glyphs stays with the
      // lower-numbered one.
      if (!in_sequence) font.glyph_of.try_emplace(code, glyph);
    }
  }
}

// PSF2: UTF-8, 0xFF ends a glyph's list, 0xFE starts sequences (skipped).
void readPsf2Table(Reader& in, RawFont& font) {
  for (std::uint32_t glyph = 0; glyph < font.glyph_count; ++glyph) {
    bool in_sequence = false;
    for (;;) {
      if (in.left() == 0) throw FontError("the file is truncated");
      // Looked at without being taken, because a byte that is no marker must still be there for
      // decodeUtf8.
      const std::uint8_t lead = in.rest()[0];
      if (lead == 0xFF || lead == 0xFE) {  // never in UTF-8
        in.byte();
        if (lead == 0xFF) break;
        in_sequence = true;
        continue;
      }
      const Utf8Result decoded = decodeUtf8(in.rest());
      if (decoded.status == Utf8Result::Status::NeedsMore) throw FontError("the file is truncated");
      in.take(decoded.length);  // a broken sequence is skipped
      if (decoded.status == Utf8Result::Status::CodePoint && !in_sequence) {
        font.glyph_of.try_emplace(decoded.code_point, glyph);
      }
    }
  }
}

RawFont readPsf1(Reader& in) {
  in.seek(2);
  const std::uint8_t mode = in.byte();
  const std::uint8_t height = in.byte();
  checkHeight(height);
  // A row of 8 pixels is one byte, so a glyph's size in bytes equals its height: 512 glyphs of 16
  // rows take 8192 bytes.
  RawFont font{height, (mode & 0x01) ? 512u : 256u, height, {}, {}};
  font.glyphs = in.take(static_cast<std::size_t>(font.glyph_count) * font.bytes_per_glyph);
  if (mode & 0x06) readPsf1Table(in, font);
  return font;
}

RawFont readPsf2(Reader& in) {
  in.seek(4);
  in.little32();  // version
  const std::uint32_t header_size = in.little32();
  const std::uint32_t flags = in.little32();
  const std::uint32_t glyph_count = in.little32();
  const std::uint32_t bytes_per_glyph = in.little32();
  const std::uint32_t height = in.little32();
  const std::uint32_t width = in.little32();
  if (width != kGlyphWidth) {
    throw FontError("glyphs are " + std::to_string(width) + " pixels wide; a text screen needs 8");
  }
  checkHeight(height);
  // One byte a row again; parsePsf relies on it when it copies height bytes from a glyph.
  if (bytes_per_glyph != height) throw FontError("the glyph size does not match 8 x height");
  if (glyph_count == 0 || glyph_count > kMostGlyphs) {
    throw FontError("the glyph count " + std::to_string(glyph_count) + " is not believable");
  }
  // The header's own size says where the glyphs start, so a header longer than the fields read
  // above is stepped over.
  in.seek(header_size);
  RawFont font{static_cast<int>(height), glyph_count, bytes_per_glyph, {}, {}};
  font.glyphs = in.take(static_cast<std::size_t>(glyph_count) * bytes_per_glyph);
  if (flags & 0x01) readPsf2Table(in, font);
  return font;
}

}  // namespace

Font parsePsf(std::span<const std::uint8_t> bytes) {
  Reader in(bytes);
  RawFont raw{};
  if (bytes.size() >= 2 && bytes[0] == 0x36 && bytes[1] == 0x04) {
    raw = readPsf1(in);
  } else if (bytes.size() >= 4 && bytes[0] == 0x72 && bytes[1] == 0xB5 && bytes[2] == 0x4A &&
             bytes[3] == 0x86) {
    raw = readPsf2(in);
  } else {
    throw FontError("not a PSF font");
  }
  Font font;
  font.height = raw.height;
  for (int code = 0; code < 256; ++code) {
    std::optional<std::uint32_t> glyph;
    // Also empty when a table was read but listed no single code points; glyphs are then taken by
    // position too.
    if (raw.glyph_of.empty()) {
      // A font with fewer than 256 glyphs leaves the codes past its end without one.
      if (static_cast<std::uint32_t>(code) < raw.glyph_count) glyph = code;
    } else if (const auto found = raw.glyph_of.find(kCp437ToUnicode[code]);
               found != raw.glyph_of.end()) {
      glyph = found->second;
    }
    // Codes 0 and 255 are blanks whatever the font has there; a code without a glyph too.
    if (!glyph || code == 0 || code == kBlankGlyph) continue;
    // The index is in range: table entries come from loops that stop below glyph_count, and take()
    // found that many glyphs present. Glyph 65 of a 16-row font starts at byte 1040.
    const auto* source = raw.glyphs.data() + static_cast<std::size_t>(*glyph) * raw.bytes_per_glyph;
    std::copy(source, source + raw.height, font.glyphs[code].begin());
  }
  return font;
}

}  // namespace chroma80
