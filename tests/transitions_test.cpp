/*
 * Compares the menu's key handling with a second statement of the same rules, written as a table,
 * for every screen and every key code from 0 to 223. A key passes through two steps: toKeyCode
 * folds a key string into one code, and dispatchKey turns the current screen and that code into a
 * sound, an action and a screen. The first tests exercise dispatchKey alone, then toKeyCode alone,
 * and the last chains the two for named PC keys. The screens form a ring in the order of
 * kAllScreens, which the table and the walking test both follow.
 */
#include "menu/transitions.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

#include "console/pc_keys.h"
#include "menu/key_code.h"

namespace chroma80 {
namespace {

using enum ScreenId;
using enum ToneSignal;
using enum TransitionKind;

// The order matters: the ring test finds the screen expected after n steps by index, modulo 10.
constexpr std::array<ScreenId, 10> kAllScreens{MainMenu, ColourBars, Crosshatch, Dots,
                                               RedField, GreenField, BlueField,  WhiteField,
                                               TextMode, RandomFill};

// The table of outcomes, written out row by row: for each screen, what Down and Up lead to.
struct SequenceRow {
  // Names the row for the reader; the lookup goes by position and does not check this field.
  ScreenId screen;
  Transition down, up;
};
// Rows must stand in the numeric order of ScreenId, because expectedTransition indexes the table
// with the screen's value. A row out of place would give another screen's outcomes.
const SequenceRow kSequence[] = {
    {MainMenu,
     {AcknowledgeChirp, EnterScreen, ColourBars},
     {AcknowledgeChirp, EnterScreen, RandomFill}},
    {ColourBars, {AcknowledgeChirp, EnterScreen, Crosshatch}, {ReturnTone, EnterScreen, MainMenu}},
    {Crosshatch,
     {AcknowledgeChirp, EnterScreen, Dots},
     {AcknowledgeChirp, EnterScreen, ColourBars}},
    {Dots, {AcknowledgeChirp, EnterScreen, RedField}, {AcknowledgeChirp, EnterScreen, Crosshatch}},
    {RedField, {AcknowledgeChirp, EnterScreen, GreenField}, {AcknowledgeChirp, EnterScreen, Dots}},
    {GreenField,
     {AcknowledgeChirp, EnterScreen, BlueField},
     {AcknowledgeChirp, EnterScreen, RedField}},
    {BlueField,
     {AcknowledgeChirp, EnterScreen, WhiteField},
     {AcknowledgeChirp, EnterScreen, GreenField}},
    {WhiteField,
     {AcknowledgeChirp, EnterScreen, TextMode},
     {AcknowledgeChirp, EnterScreen, BlueField}},
    {TextMode,
     {AcknowledgeChirp, EnterScreen, RandomFill},
     {AcknowledgeChirp, EnterScreen, WhiteField}},
    {RandomFill, {ReturnTone, EnterScreen, MainMenu}, {AcknowledgeChirp, EnterScreen, TextMode}},
};

// Keys are capitals because toKeyCode has already turned small letters into them.
const std::map<KeyCode, ScreenId> kPatternKeys{
    {'C', ColourBars}, {'X', Crosshatch}, {'D', Dots},     {'R', RedField},   {'G', GreenField},
    {'B', BlueField},  {'W', WhiteField}, {'T', TextMode}, {'Z', RandomFill},
};

// Tests the codes in order of precedence: Down, Up, Esc, pattern letters, then refusal. It shares
// no logic with dispatchKey, so a rule changed there has to be changed here too.
Transition expectedTransition(ScreenId screen, KeyCode code) {
  const SequenceRow& row = kSequence[static_cast<int>(screen)];
  // 80 is both the scan code of Down and the letter 'P', and 72 both that of Up and 'H', so a
  // typed p or h moves through the ring as well.
  if (code == 80) return row.down;
  if (code == 72) return row.up;
  if (code == 27) {
    return screen == MainMenu ? Transition{ReturnTone, ExitProgram, MainMenu}
                              : Transition{ReturnTone, EnterScreen, MainMenu};
  }
  const auto pattern = kPatternKeys.find(code);
  // On the text screen 'T' falls through to the refusal below, though every other pattern letter
  // enters its screen even when that screen is already showing.
  if (pattern != kPatternKeys.end() && !(screen == TextMode && code == 'T')) {
    return {AcknowledgeChirp, EnterScreen, pattern->second};
  }
  // A refused key on the menu just waits for the next one; elsewhere it enters the same screen
  // again.
  return screen == MainMenu ? Transition{ErrorBuzz, KeepWaiting, MainMenu}
                            : Transition{ErrorBuzz, EnterScreen, screen};
}

// Text for failure messages. The screen is named only for EnterScreen, so two transitions
// differing just in an unused screen read alike.
std::string describe(const Transition& t) {
  return std::string(signalName(t.signal)) + " " +
         (t.kind == EnterScreen   ? "enter " + std::string(screenName(t.screen))
          : t.kind == KeepWaiting ? "keep waiting"
                                  : "exit");
}

TEST(DispatchKey, EveryScreenAgainstEveryKeyCode) {
  for (ScreenId screen : kAllScreens) {
    // 223 is the highest code a key can give: byte 255 lowered by 32.
    for (int code = 0; code <= 223; ++code) {
      const Transition expected = expectedTransition(screen, static_cast<KeyCode>(code));
      const Transition actual = dispatchKey(screen, static_cast<KeyCode>(code));
      EXPECT_EQ(actual, expected) << screenName(screen) << " code " << code << ": expected "
                                  << describe(expected) << ", got " << describe(actual);
    }
  }
}

TEST(DispatchKey, TheTextScreensOwnKeyIsRefusedThereAndRedrawsElsewhere) {
  EXPECT_EQ(dispatchKey(TextMode, 'T'), (Transition{ErrorBuzz, EnterScreen, TextMode}));
  EXPECT_EQ(dispatchKey(RedField, 'R'), (Transition{AcknowledgeChirp, EnterScreen, RedField}));
  EXPECT_EQ(dispatchKey(RandomFill, 'Z'), (Transition{AcknowledgeChirp, EnterScreen, RandomFill}));
}

// Ten screens make ten steps a full turn in either direction, so both walks end on the menu they
// began from.
TEST(DispatchKey, TenDownsWalkTheRingAndTenUpsWalkItBack) {
  ScreenId down = MainMenu, up = MainMenu;
  int chirps = 0, returns = 0;
  for (int step = 1; step <= 10; ++step) {
    const Transition forward = dispatchKey(down, kDownCode);
    // Of the ten steps down, only the one from RandomFill to the menu sounds ReturnTone, hence
    // nine chirps and one return.
    down = forward.screen;
    (forward.signal == AcknowledgeChirp ? chirps : returns) += 1;
    EXPECT_EQ(down, kAllScreens[step % 10]);
    up = dispatchKey(up, kUpCode).screen;
    // Walking back, step 1 gives index 9, RandomFill, and step 10 gives index 0, the menu.
    EXPECT_EQ(up, kAllScreens[(10 - step) % 10]);
  }
  EXPECT_EQ(chirps, 9);
  EXPECT_EQ(returns, 1);
}

// The boundary lies between 96, which is kept, and 97, which becomes 65. Extended keys follow the
// same rule on their scan code: 116 becomes 84, which is 'T'.
TEST(ToKeyCode, LastByteLoweredBy32Above96) {
  struct Case {
    KeyString key;
    KeyCode code;
  };
  const Case cases[] = {
      {KeyString::ascii('c'), 'C'},   {KeyString::ascii('C'), 'C'},
      {KeyString::ascii('p'), 80},    {KeyString::ascii('h'), 72},
      {KeyString::ascii(27), 27},     {KeyString::ascii(96), 96},
      {KeyString::ascii(97), 65},     {KeyString::ascii(255), 223},
      {KeyString::extended(72), 72},  {KeyString::extended(116), 84},
      {KeyString::extended(104), 72}, {KeyString::extended(112), 80},
      {KeyString::extended(0), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toKeyCode(c.key), c.code) << int{c.key.last()};
  }
}

// A scan code is not told apart from a letter of the same value. Home has scan code 71, which is
// 'G', and so opens the green field; Ctrl+Right has 116, lowered to 84, which is 'T'.
TEST(ToKeyCode, PcKeysThatShareAHandledCodeActAlike) {
  struct Case {
    KeyString key;
    ScreenId leads_to;
  };
  // Each expected screen holds for the menu as the starting point; the two Alt keys act as Up and
  // Down and would lead elsewhere from another screen.
  const Case cases[] = {
      {namedKeyString(NamedKey::Home, Modifier::None), GreenField},
      {namedKeyString(NamedKey::Ins, Modifier::None), RedField},
      {namedKeyString(NamedKey::F8, Modifier::None), BlueField},
      {namedKeyString(NamedKey::F9, Modifier::None), ColourBars},
      {namedKeyString(NamedKey::F10, Modifier::None), Dots},
      {namedKeyString(NamedKey::Right, Modifier::Ctrl), TextMode},
      {namedKeyString(NamedKey::F1, Modifier::Alt), RandomFill},  // Up on the menu
      {namedKeyString(NamedKey::F9, Modifier::Alt), ColourBars},  // Down on the menu
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dispatchKey(MainMenu, toKeyCode(c.key)).screen, c.leads_to)
        << "scan " << int{c.key.last()};
  }
  // These give codes that match neither a pattern letter nor Up, Down or Esc, so the menu keeps
  // waiting.
  for (NamedKey refused : {NamedKey::F1, NamedKey::Left, NamedKey::Enter, NamedKey::Space}) {
    EXPECT_EQ(dispatchKey(MainMenu, toKeyCode(namedKeyString(refused, Modifier::None))).kind,
              KeepWaiting)
        << nameOf(refused);
  }
}

}  // namespace
}  // namespace chroma80
