// The pure half of the KMS display: the PC text mode's timing and its rates, the EDID's facts, the
// --mode words, and which mode each kind of output and monitor is given.
#include <gtest/gtest.h>

#include "platform/kms/display_mode.h"
#include "platform/kms/edid.h"
#include "platform/kms/mode_choice.h"
#include "tests/edid_samples.h"

namespace chroma80::testing {
namespace {

// Sync positions are counted from the start of the visible part, so each step is a width. Across:
// 720 visible, 18 front porch, 108 sync, 54 back porch, 900 in all. Down: 400, 12, 2 and 35 lines,
// 449 in all.
TEST(PcTextMode, IsTheVgasOwnTiming) {
  const DisplayMode mode = pcTextMode();
  EXPECT_EQ(mode.clock_khz, 28322U);
  EXPECT_EQ((std::array{mode.hdisplay, mode.hsync_start, mode.hsync_end, mode.htotal}),
            (std::array<std::uint16_t, 4>{720, 738, 846, 900}));
  EXPECT_EQ((std::array{mode.vdisplay, mode.vsync_start, mode.vsync_end, mode.vtotal}),
            (std::array<std::uint16_t, 4>{400, 412, 414, 449}));
  EXPECT_EQ(mode.flags, kModeFlagNegativeHsync | kModeFlagPositiveVsync);
  // 28,322,000 Hz over 900 pixels a line gives 31,468.9 lines a second, and that over 449 lines
  // gives 70.087 frames. The tolerances take in the rounding of the expected figures.
  EXPECT_NEAR(lineRateHz(mode), 31469.0, 0.5);
  EXPECT_NEAR(refreshRateHz(mode), 70.087, 0.001);
  EXPECT_TRUE(refreshIsVgas(mode));
}

TEST(ModeReport, SaysConnectorSizeClockAndRates) {
  EXPECT_EQ(modeReport("VGA-1", pcTextMode()), "VGA-1 720x400 28.322 MHz 31.47 kHz 70.09 Hz");
  // Only the fields the report reads are filled in; the sync positions play no part in it.
  // 148,500,000 / 2200 = 67,500 lines a second, and / 1125 = 60 frames.
  DisplayMode hd;  // CEA 1080p60
  hd.clock_khz = 148500;
  hd.hdisplay = 1920;
  hd.htotal = 2200;
  hd.vdisplay = 1080;
  hd.vtotal = 1125;
  EXPECT_EQ(modeReport("HDMI-A-1", hd), "HDMI-A-1 1920x1080 148.500 MHz 67.50 kHz 60.00 Hz");
  EXPECT_FALSE(refreshIsVgas(hd));
}

// One monitor's EDID and what must be read from it. The word in what becomes part of the test's
// name, so it must be unique and hold only letters, digits or underscores, as GoogleTest demands.
struct EdidCase {
  const char* what;
  std::string_view hex;
  EdidFacts facts;
  bool crt;
};

// The second flag is true for the panel as well as for the CRT, so it cannot tell a CRT by itself.
const EdidCase kEdids[] = {
    {"Crt", kCrtEdid, {true, true, EdidSize{1024, 768}}, true},
    {"Panel", kPanelEdid, {false, true, EdidSize{1920, 1080}}, false},
    {"Tv", kTvEdid, {false, false, EdidSize{1280, 720}}, false},
};

class EdidSamples : public ::testing::TestWithParam<EdidCase> {};

TEST_P(EdidSamples, GiveTheirFacts) {
  // An empty result means the block was refused, so the assertion has to come before the facts are
  // dereferenced.
  const std::optional<EdidFacts> facts = parseEdid(edidBytes(GetParam().hex));
  ASSERT_TRUE(facts);
  EXPECT_EQ(*facts, GetParam().facts);
  EXPECT_EQ(edidIsCrt(*facts), GetParam().crt);
}

INSTANTIATE_TEST_SUITE_P(Monitors, EdidSamples, ::testing::ValuesIn(kEdids),
                         [](const auto& param_info) { return std::string(param_info.param.what); });

// Each broken block differs from a good one in one respect, so that each refusal has a single
// cause: the length, the checksum, then the header.
TEST(Edid, BrokenBlocksAreNone) {
  std::vector<std::uint8_t> bytes = edidBytes(kCrtEdid);
  EXPECT_FALSE(parseEdid(std::span(bytes).first(127)));
  std::vector<std::uint8_t> spoilt = bytes;
  spoilt[35] ^= 0x80;  // the checksum no longer adds up
  EXPECT_FALSE(parseEdid(spoilt));
  // An EDID starts with a zero byte. Raising it to 1 and lowering the checksum byte by 1 leaves
  // the sum as it was, so only a look at the header can refuse this block.
  spoilt = bytes;
  spoilt[0] = 0x01;
  spoilt[127] = static_cast<std::uint8_t>(spoilt[127] - 1);
  EXPECT_FALSE(parseEdid(spoilt));
  // A block followed by an extension is read by its first 128 bytes.
  bytes.resize(256, 0x5A);
  EXPECT_TRUE(parseEdid(bytes));
}

// A --mode word and the request it parses to; nullopt means the word must be refused.
struct WordCase {
  const char* word;
  std::optional<ModeRequest> request;
};

using Kind = ModeRequest::Kind;
// The match is strict: case counts, the whole word must be used up, signs are refused, and so are
// a zero width or rate. 70000 is more than the 16 bits of a mode's width can hold.
const WordCase kWords[] = {
    {"auto", ModeRequest{}},
    {"pc", ModeRequest{Kind::Pc, 0, 0, std::nullopt}},
    {"native", ModeRequest{Kind::Native, 0, 0, std::nullopt}},
    {"800x600", ModeRequest{Kind::Size, 800, 600, std::nullopt}},
    {"1920x1080@60", ModeRequest{Kind::Size, 1920, 1080, 60}},
    {"640x400@70", ModeRequest{Kind::Size, 640, 400, 70}},
    {"PC", std::nullopt},
    {"", std::nullopt},
    {"800x", std::nullopt},
    {"x600", std::nullopt},
    {"800x600@", std::nullopt},
    {"800x600@0", std::nullopt},
    {"800x600@60Hz", std::nullopt},
    {"+800x600", std::nullopt},
    {"0x600", std::nullopt},
    {"800x600x2", std::nullopt},
    {"70000x600", std::nullopt},
};

TEST(ModeWords, ParseOrAreRefused) {
  for (const WordCase& row : kWords) {
    EXPECT_EQ(parseModeRequest(row.word), row.request) << "--mode " << row.word;
  }
}

// Builds a mode with fixed blanking, 200 pixels and 40 lines, and works the clock back from the
// rate. 1024x768 at 60 gives 1224 * 808 * 60 / 1000 = 59339 kHz, the fraction dropped, so the rate
// from the clock is a hair under 60 while vrefresh holds 60 exactly.
DisplayMode mode(int width, int height, int hz, bool preferred = false) {
  DisplayMode made;
  made.hdisplay = static_cast<std::uint16_t>(width);
  made.vdisplay = static_cast<std::uint16_t>(height);
  made.htotal = static_cast<std::uint16_t>(width + 200);
  made.vtotal = static_cast<std::uint16_t>(height + 40);
  made.clock_khz = static_cast<std::uint32_t>((width + 200) * (height + 40) * hz / 1000);
  made.vrefresh = static_cast<std::uint32_t>(hz);
  made.type = preferred ? kModeTypePreferred : 0;
  return made;
}

struct AutoCase {
  const char* what;
  ConnectorType type;
  std::string_view edid;  // empty: none
  // True where auto must give the PC text mode, false where it must give the output's native mode.
  bool pc;
};

constexpr auto kHdmi = static_cast<ConnectorType>(11);
constexpr auto kVirtual = static_cast<ConnectorType>(15);
// VGA and DVI-A get the PC mode whatever the EDID says. On DVI-I and HDMI the EDID decides, and
// without a CRT's EDID HDMI stays native.
const AutoCase kAutoCases[] = {
    {"CrtOnVga", ConnectorType::Vga, kCrtEdid, true},
    {"NothingToldOnVga", ConnectorType::Vga, "", true},
    {"PanelOnVga", ConnectorType::Vga, kPanelEdid, true},  // an analog signal: its own kind
    {"CrtOnDviA", ConnectorType::DviA, "", true},
    {"CrtOnDviIAnalog", ConnectorType::DviI, kCrtEdid, true},
    {"PanelOnDviIDigital", ConnectorType::DviI, kPanelEdid, false},
    {"PanelOnHdmi", kHdmi, kPanelEdid, false},
    {"TvOnHdmi", kHdmi, kTvEdid, false},
    {"CrtBehindAnAdapter", kHdmi, kCrtEdid, true},  // an HDMI-to-VGA adapter passes the EDID
    {"NothingToldOnHdmi", kHdmi, "", false},
    {"VirtualMachine", kVirtual, "", false},
};

TEST(AutoMode, ByConnectorAndMonitor) {
  // Neither mode is 720x400, so the rows that expect the PC mode also show that auto may choose a
  // timing the output doesn't list.
  const std::vector<DisplayMode> modes = {mode(1920, 1080, 60, true), mode(1024, 768, 60)};
  for (const AutoCase& row : kAutoCases) {
    const std::vector<std::uint8_t> bytes = edidBytes(row.edid);
    const ConnectorFacts facts{static_cast<std::uint32_t>(row.type), modes, parseEdid(bytes)};
    const std::optional<ModeChoice> choice = chooseMode(ModeRequest{}, facts);
    ASSERT_TRUE(choice) << row.what;
    EXPECT_EQ(sameTiming(choice->mode, pcTextMode()), row.pc) << row.what;
    if (!row.pc) {
      EXPECT_EQ(choice->mode, modes[0]) << row.what;
    }
    // Auto leaves no note even when it picks the unlisted PC mode; a note is for a request that
    // couldn't be met.
    EXPECT_EQ(choice->note, "") << row.what;
  }
}

TEST(ModeChoice, SizesAmongTheListedModes) {
  // As the kernel lists them: the preferred first, then by size, the fastest first.
  const std::vector<DisplayMode> modes = {mode(1280, 1024, 60, true), mode(1024, 768, 75),
                                          mode(1024, 768, 60), mode(800, 600, 60)};
  const ConnectorFacts facts{static_cast<std::uint32_t>(kHdmi), modes, std::nullopt};
  const auto pick = [&](ModeRequest request) { return chooseMode(request, facts); };
  // Without a rate the first listed mode of that size wins, here the one at 75 Hz; asking for 60
  // passes over it to the next.
  EXPECT_EQ(pick({Kind::Size, 1024, 768, std::nullopt})->mode, modes[1]);
  EXPECT_EQ(pick({Kind::Size, 1024, 768, 60})->mode, modes[2]);
  EXPECT_EQ(pick({Kind::Native, 0, 0, std::nullopt})->mode, modes[0]);
  EXPECT_TRUE(sameTiming(pick({Kind::Pc, 0, 0, std::nullopt})->mode, pcTextMode()));
  // A size that isn't listed still yields a choice: the native mode, with a note that repeats the
  // request.
  const std::optional<ModeChoice> missing = pick({Kind::Size, 720, 480, 60});
  EXPECT_EQ(missing->mode, modes[0]);
  EXPECT_EQ(missing->note, "no mode 720x480@60 on this output: its native 1280x1024");
  // With nothing marked preferred, the first listed.
  const std::vector<DisplayMode> unmarked = {mode(800, 600, 60), mode(640, 480, 60)};
  EXPECT_EQ(nativeMode(unmarked), unmarked[0]);
  // With no modes listed there is nothing native to fall back on, so the result is empty rather
  // than a choice with a note.
  EXPECT_FALSE(chooseMode({Kind::Native, 0, 0, std::nullopt},
                          {static_cast<std::uint32_t>(kHdmi), {}, std::nullopt}));
}

}  // namespace
}  // namespace chroma80::testing
