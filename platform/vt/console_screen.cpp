/*
 * Puts the 80x25 screen on a Linux console, as character and attribute bytes in the VT's memory or
 * as pixels in a mapped framebuffer. The text path keeps the buffer it last wrote, sends the one
 * run of cells that differ, then reads the VT back to notice foreign writes. A repair blanks the
 * VT and writes the screen whole, and what the VT then holds differently is remembered so that it
 * does not set off another repair. The pixel path draws into a copy in ordinary memory and carries
 * the changed boxes to the display, converting pixels where its format differs.
 */
#include "platform/vt/console_screen.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/vga/pixel_fields.h"

namespace chroma80 {
namespace {

// The vcsa device puts four bytes before the cells: rows, columns, cursor column, cursor row. The
// cell at row r, column c of the VT therefore starts at 4 + 2 * (r * columns + c).
constexpr std::size_t kScreenHeaderBytes = 4;

// The console numbers its colours as ANSI does (1 red, 4 blue) and programs each into the VGA
// colour of the PC's order (1 blue, 4 red): the two orders differ by bits 0 and 2 swapped.
constexpr int pcColourOfAnsi(int ansi) {
  // The mask 0x0A keeps green and the bright bit in place. ANSI 3 gives 2 | 4 = 6, and ANSI 12
  // gives 8 | 1 = 9.
  return (ansi & 0x0A) | ((ansi & 1) << 2) | ((ansi & 4) >> 2);
}

// True where a stored pixel has the same bits as the 0xRRGGBB copy, so that copyOut can move a row
// with one memcpy.
bool isXrgb8888(const FramebufferLayout& layout) {
  return layout.bits_per_pixel == 32 && layout.red_shift == 16 && layout.green_shift == 8 &&
         layout.blue_shift == 0 && layout.red_bits == 8 && layout.green_bits == 8 &&
         layout.blue_bits == 8;
}

}  // namespace

VtFont consoleFontOf(const Font& font) {
  VtFont loaded;
  loaded.width = kGlyphWidth;
  loaded.height = static_cast<std::uint32_t>(font.height);
  loaded.glyphs = 256;
  for (std::size_t glyph = 0; glyph < 256; ++glyph) {
    // Glyphs start kRowsPerGlyph bytes apart whatever the font's height, so the height must not
    // exceed that or a glyph would run into the next.
    std::copy_n(font.glyphs[glyph].begin(), font.height,
                loaded.data.begin() + static_cast<std::ptrdiff_t>(glyph * VtFont::kRowsPerGlyph));
  }
  return loaded;
}

VtColourMap pcColourMap() {
  VtColourMap map{};
  for (int ansi = 0; ansi < 16; ++ansi) {
    // Entry 1 of the map, bytes 3 to 5, takes palette colour 4: the map is indexed by the
    // console's number and the palette by the PC's.
    const Rgb colour = kPcPalette[static_cast<std::size_t>(pcColourOfAnsi(ansi))];
    map[static_cast<std::size_t>(ansi) * 3] = colour.r;
    map[static_cast<std::size_t>(ansi) * 3 + 1] = colour.g;
    map[static_cast<std::size_t>(ansi) * 3 + 2] = colour.b;
  }
  return map;
}

KmsConsoleScreen::KmsConsoleScreen(DrmDevice& device, const Font& font, const KmsSettings& settings,
                                   VtGuard& guard)
    : guard_(guard), display_(device, font, settings) {
  // Registered only once display_ is built: if its constructor throws, the destructor does not
  // run, and the guard would be left with a pointer to a dead object.
  guard_.holdDisplay(this);
}

TextConsoleScreen::TextConsoleScreen(VtDevice& device, VtSize size) : device_(device), size_(size) {
  if (size.rows < kRows || size.columns < kColumns) {
    throw VtError("the console is " + std::to_string(size.columns) + "x" +
                  std::to_string(size.rows) + " and cannot be made 80x25");
  }
  // Sized for the whole VT, not just the 80x25 part, so that text written beside or below the
  // picture is noticed too. An 80x25 VT takes 4 + 4000 bytes.
  read_back_.resize(kScreenHeaderBytes + 2U * size.rows * size.columns);
  blankAround();
}

// Zeroes every cell of a larger VT, the picture's own area included, so a whole draw has to
// follow.
void TextConsoleScreen::blankAround() {
  if (size_ == VtSize{kRows, kColumns}) return;
  // Black around the screen where the VT is larger.
  const std::vector<std::uint8_t> blank(2U * size_.rows * size_.columns, 0);
  if (!device_.writeScreen(kScreenHeaderBytes, blank)) {
    throw VtError(std::string("cannot write the console's screen: ") + std::strerror(errno));
  }
}

bool TextConsoleScreen::holdsWhatWasDrawn(std::span<const std::uint8_t> cells) const {
  const auto row_bytes = 2U * static_cast<std::size_t>(size_.columns);
  for (std::size_t row = 0; row < static_cast<std::size_t>(size_.rows); ++row) {
    const auto line = cells.subspan(row * row_bytes, row_bytes);
    const std::size_t drawn = row < static_cast<std::size_t>(kRows) ? kBytesPerRow : 0;
    if (!std::equal(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(drawn),
                    shown_.begin() + static_cast<std::ptrdiff_t>(row * kBytesPerRow)) ||
        std::any_of(line.begin() + static_cast<std::ptrdiff_t>(drawn), line.end(),
                    [](std::uint8_t byte) { return byte != 0; })) {
      return false;
    }
  }
  return true;
}

std::span<const std::uint8_t> TextConsoleScreen::readBack() {
  if (!device_.readScreen(read_back_)) return {};
  return std::span<const std::uint8_t>(read_back_).subspan(kScreenHeaderBytes);
}

// Bytes that differ from what was drawn still count as ours if they equal what the VT held after
// the last repair. An unreadable screen or one not drawn yet gives false, since there is nothing
// to compare.
bool TextConsoleScreen::foreignIn(std::span<const std::uint8_t> cells) const {
  if (cells.empty() || !drawn_ || holdsWhatWasDrawn(cells)) return false;
  return !std::equal(cells.begin(), cells.end(), kept_after_repair_.begin(),
                     kept_after_repair_.end());
}

// Only marks the repair. The caller must also call invalidate before the next draw, or that draw
// would send just the changed cells over a blanked VT.
bool TextConsoleScreen::overwritten() {
  if (!foreignIn(readBack())) return false;
  repairing_ = true;
  return true;
}

// Takes the byte range [first_byte, end_byte) of the buffer, which must not be empty because the
// row loop uses end_byte - 1.
void TextConsoleScreen::writeCells(std::size_t first_byte, std::size_t end_byte,
                                   const ScreenBuffer& buffer) {
  const auto span = std::span(buffer).subspan(first_byte, end_byte - first_byte);
  bool written = true;
  // With equal widths the rows follow each other in the VT as in the buffer, so one write covers a
  // run over several rows, even on a taller VT.
  if (size_.columns == kColumns) {
    written = device_.writeScreen(kScreenHeaderBytes + first_byte, span);
  } else {
    // Row by row into the wider VT.
    for (std::size_t row = first_byte / kBytesPerRow; row <= (end_byte - 1) / kBytesPerRow; ++row) {
      // On a VT 100 columns wide, the range 158 to 166 is split at byte 160: two bytes go to
      // offset 4 + 158 = 162, six to 4 + 200 = 204.
      const std::size_t from = std::max(first_byte, row * kBytesPerRow);
      const std::size_t to = std::min(end_byte, (row + 1) * kBytesPerRow);
      const std::size_t at = kScreenHeaderBytes +
                             row * 2U * static_cast<std::size_t>(size_.columns) +
                             (from - row * kBytesPerRow);
      written = written && device_.writeScreen(at, std::span(buffer).subspan(from, to - from));
    }
  }
  if (!written)
    throw VtError(std::string("cannot write the console's screen: ") + std::strerror(errno));
}

bool TextConsoleScreen::writeChanges(const ScreenBuffer& buffer) {
  std::size_t first = 0;
  std::size_t end = buffer.size();
  if (repairing_) blankAround();
  if (drawn_) {
    // The one run from the first changed cell to the last: one write.
    const auto [mine, theirs] = std::mismatch(buffer.begin(), buffer.end(), shown_.begin());
    if (mine == buffer.end()) return false;
    // Rounded out to whole cells of two bytes. If bytes 5 to 8 differ, first becomes 4 and end
    // becomes 10, which is three cells. The backward scan needs no bound, as a differing byte is
    // known to exist.
    first = static_cast<std::size_t>(mine - buffer.begin()) & ~std::size_t{1};
    std::size_t last = buffer.size() - 1;
    while (buffer[last] == shown_[last]) --last;
    end = (last | 1) + 1;
  }
  writeCells(first, end, buffer);
  // Recorded only after the write succeeded; if writeCells throws, shown_ still describes the
  // earlier frame.
  shown_ = buffer;
  drawn_ = true;
  return true;
}

void TextConsoleScreen::draw(const ScreenBuffer& buffer, bool) {
  if (!writeChanges(buffer)) return;
  // Read back at once, which also ends the VT's notification of this write (else each frame would
  // wake the next wait for nothing): what someone else wrote meanwhile is drawn over now, whole.
  if (!repairing_ && foreignIn(readBack())) {
    // Both flags are needed: repairing_ has the surroundings blanked, and a false drawn_ makes
    // writeChanges send the whole buffer rather than find it unchanged.
    repairing_ = true;
    drawn_ = false;
    writeChanges(buffer);
  }
  if (std::exchange(repairing_, false)) {
    // Read at once, before anyone else writes: what the VT keeps of the whole redraw.
    const std::span<const std::uint8_t> cells = readBack();
    // Cleared first, so that a repair that took leaves no old exception behind to hide a later
    // foreign write.
    kept_after_repair_.clear();
    if (!holdsWhatWasDrawn(cells)) kept_after_repair_.assign(cells.begin(), cells.end());
  }
}

std::uint32_t framebufferPixel(std::uint32_t rgb, const FramebufferLayout& layout) {
  return pixelIn(rgb, {{layout.red_shift, layout.red_bits},
                       {layout.green_shift, layout.green_bits},
                       {layout.blue_shift, layout.blue_bits}});
}

FramebufferScreen::FramebufferScreen(const Framebuffer& framebuffer, const Font& font, FitRule rule)
    : framebuffer_(framebuffer),
      frame_(font),
      shown_pixels_(static_cast<std::size_t>(framebuffer.layout.width) *
                    framebuffer.layout.height) {
  const PixelSize size{framebuffer.layout.width, framebuffer.layout.height};
  // The fit depends only on the display's size, the font's height and the rule, so it is set once
  // here, before the first draw.
  frame_.fitTo(size, fitCells(size, {kCellWidth, font.height}, rule));
}

void FramebufferScreen::copyOut(PixelBox box) {
  const FramebufferLayout& layout = framebuffer_.layout;
  // Rounded up to whole bytes: 15 and 16 bits take 2 bytes, 24 takes 3.
  const int bytes_per_pixel = (layout.bits_per_pixel + 7) / 8;
  const bool direct = isXrgb8888(layout);
  for (int y = box.y; y < box.y + box.height; ++y) {
    // The offsets move the box to where the visible area starts in the framebuffer's memory, and
    // rows there are pitch_bytes apart, which can be more than the visible width needs.
    const std::size_t at = static_cast<std::size_t>(y + layout.y_offset) * layout.pitch_bytes +
                           static_cast<std::size_t>(box.x + layout.x_offset) * bytes_per_pixel;
    const std::size_t row_bytes = static_cast<std::size_t>(box.width) * bytes_per_pixel;
    // A row that would end past the mapping stops the copy; the rows below it lie further on
    // still.
    if (at + row_bytes > framebuffer_.size) return;
    const std::uint32_t* in =
        shown_pixels_.data() + static_cast<std::size_t>(y) * layout.width + box.x;
    std::uint8_t* out = framebuffer_.memory + at;
    if (direct) {
      std::memcpy(out, in, row_bytes);
      continue;
    }
    for (int x = 0; x < box.width; ++x) {
      const std::uint32_t pixel = framebufferPixel(in[x], layout);
      std::memcpy(out + static_cast<std::size_t>(x) * bytes_per_pixel, &pixel,
                  static_cast<std::size_t>(bytes_per_pixel));  // little-endian, as x86 is
    }
  }
}

void FramebufferScreen::draw(const ScreenBuffer& buffer, bool blink_visible) {
  for (const PixelBox& box :
       frame_.draw(buffer, blink_visible, {shown_pixels_.data(), framebuffer_.layout.width, 0})) {
    copyOut(box);
  }
}

}  // namespace chroma80
