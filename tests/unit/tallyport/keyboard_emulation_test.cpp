// Keyboard emulation: the keys and pauses each record produces, through a
// fake keyboard that records them in order.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <string>
#include <vector>

#include "errors.h"
#include "keyboard_emulation.h"
#include "output.h"
#include "settings.h"
#include "tallyport_fakes.h"

namespace {

using testsupport::FakeKeyboard;
using testsupport::KeyStep;

using K = FakeKeyboard;
constexpr std::uint16_t kShift = 0x10, kCtrl = 0x11, kAlt = 0x12;

class KeyboardEmulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = CollectorSettings{};
    settings.charDelay = 0;
    NewCollection();
  }

  // A collection begins: none of its records has been typed yet.
  void NewCollection() { output = std::make_unique<RunOutput>(); }

  std::vector<KeyStep> Type(const std::string& bytes) {
    keys.steps.clear();
    TypeRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), settings.charDelay, typing);
    return keys.steps;
  }

  FakeKeyboard keys;
  CollectorSettings settings;
  std::unique_ptr<RunOutput> output;
  std::atomic<bool> typing{true};  // the run's receiverRunning
};

TEST_F(KeyboardEmulationTest, KeyForCharacterTable) {
  keys.layout['@'] = 0x0632;  // AltGr+2, as some layouts have it
  const struct {
    std::uint8_t character;
    std::uint16_t key;
  } cases[] = {
      {0x01, 0x2D}, {0x02, 0x2E}, {0x03, 0x24}, {0x04, 0x23}, {0x05, 0x26}, {0x06, 0x28},
      {0x07, 0x25}, {0x08, 0x08}, {0x09, 0x09}, {0x0B, 0x27}, {0x0C, 0x21}, {0x0E, 0x22},
      {0x0F, 0x70}, {0x10, 0x71}, {0x1A, 0x7B}, {0x1B, 0x1B}, {0x1C, 0x2B},
      // Everything else is the layout's: CR is Enter, capitals need Shift.
      {'\r', 0x0D}, {'a', 0x41}, {'A', 0x141}, {'7', 0x37}, {'@', 0x632}, {0x1D, 0xFFFF}, {'~', 0xFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyForCharacter(c.character, FakeKeyboard::kUs), c.key) << std::hex << int(c.character);
}

TEST_F(KeyboardEmulationTest, ModifiersGoDownBeforeTheKeyAndUpAfterIt) {
  keys.layout['@'] = 0x0632;  // Ctrl+Alt
  keys.layout['#'] = 0x0733;  // Shift+Ctrl+Alt
  EXPECT_EQ(Type("aA"), (std::vector<KeyStep>{K::Down(0x41), K::Up(0x41), K::Down(kShift), K::Down(0x41), K::Up(0x41),
                                              K::Up(kShift), K::Wait(4)}));
  EXPECT_EQ(Type("@"), (std::vector<KeyStep>{K::Down(kCtrl), K::Down(kAlt), K::Down(0x32), K::Up(0x32), K::Up(kCtrl),
                                             K::Up(kAlt), K::Wait(2)}));
  EXPECT_EQ(Type("#"), (std::vector<KeyStep>{K::Down(kShift), K::Down(kCtrl), K::Down(kAlt), K::Down(0x33),
                                             K::Up(0x33), K::Up(kShift), K::Up(kCtrl), K::Up(kAlt), K::Wait(2)}));
}

// The keys are meant for the focused window: its thread's layout decides,
// here one where A and Q trade places and the digits need Shift.
TEST_F(KeyboardEmulationTest, KeysFollowTheLayoutOfTheFocusedWindow) {
  constexpr KeyboardLayout kAzerty = 0x040C040C;
  keys.layouts[kAzerty] = {{'a', 0x51}, {'q', 0x41}, {'1', 0x131}, {'&', 0x31}};
  keys.focusLayout = kAzerty;
  EXPECT_EQ(Type("aq1&"), (std::vector<KeyStep>{K::Down(0x51), K::Up(0x51), K::Down(0x41), K::Up(0x41),
                                                K::Down(kShift), K::Down(0x31), K::Up(0x31), K::Up(kShift),
                                                K::Down(0x31), K::Up(0x31), K::Wait(8)}));
  EXPECT_EQ(KeyForCharacter('a', kAzerty), 0x51);
  EXPECT_EQ(KeyForCharacter('&', FakeKeyboard::kUs), 0xFFFF) << "not a key of the other layout";
}

// Caps Lock turns the case of letters only: Shift is inverted for them, so a
// letter comes out as the record holds it; other keys keep the layout's Shift.
TEST_F(KeyboardEmulationTest, CapsLockInvertsShiftForLettersOnly) {
  keys.layout['!'] = 0x0131;  // Shift+1
  keys.layout['#'] = 0x0733;  // Shift+Ctrl+Alt+3
  const struct {
    bool capsLock;
    const char* text;
    std::vector<KeyStep> steps;
  } cases[] = {
      {false, "a", {K::Down(0x41), K::Up(0x41)}},
      {false, "A", {K::Down(kShift), K::Down(0x41), K::Up(0x41), K::Up(kShift)}},
      {false, "!", {K::Down(kShift), K::Down(0x31), K::Up(0x31), K::Up(kShift)}},
      {true, "a", {K::Down(kShift), K::Down(0x41), K::Up(0x41), K::Up(kShift)}},
      {true, "A", {K::Down(0x41), K::Up(0x41)}},
      {true, "!", {K::Down(kShift), K::Down(0x31), K::Up(0x31), K::Up(kShift)}},
      {true, "7", {K::Down(0x37), K::Up(0x37)}},
      {true, "#", {K::Down(kShift), K::Down(kCtrl), K::Down(kAlt), K::Down(0x33), K::Up(0x33), K::Up(kShift),
                   K::Up(kCtrl), K::Up(kAlt)}},
  };
  for (const auto& c : cases) {
    keys.capsLock = c.capsLock;
    std::vector<KeyStep> expected = c.steps;
    expected.push_back(K::Wait(2));
    EXPECT_EQ(Type(c.text), expected) << c.text << (c.capsLock ? " with Caps Lock" : "");
  }
}

// Bytes 0x80..0xFF are Windows-1252 text; Caps Lock has no say over them.
TEST_F(KeyboardEmulationTest, HighBytesGoAsTheirWindows1252Characters) {
  keys.capsLock = true;
  const struct {
    std::uint8_t byte;
    std::uint16_t character;
  } cases[] = {
      {0x80, 0x20AC}, {0x82, 0x201A}, {0x85, 0x2026}, {0x8A, 0x0160}, {0x8C, 0x0152}, {0x8E, 0x017D},
      {0x91, 0x2018}, {0x93, 0x201C}, {0x96, 0x2013}, {0x99, 0x2122}, {0x9C, 0x0153}, {0x9F, 0x0178},
      // The five bytes the code page leaves free keep their value, as the system converts them.
      {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D},
      {0xA0, 0x00A0}, {0xC9, 0x00C9}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Type(std::string(1, static_cast<char>(c.byte))),
              (std::vector<KeyStep>{K::UnicodeDown(c.character), K::UnicodeUp(c.character), K::Wait(2)}))
        << std::hex << int(c.byte);
  }
}

TEST_F(KeyboardEmulationTest, ControlCharactersTypeTheirKeys) {
  EXPECT_EQ(Type("\x10\x1B"), (std::vector<KeyStep>{K::Down(0x71), K::Up(0x71), K::Down(0x1B), K::Up(0x1B), K::Wait(4)}));
}

TEST_F(KeyboardEmulationTest, CrIsEnterAndLfIsSkippedWithoutAPause) {
  settings.charDelay = 7;
  EXPECT_EQ(Type("a\r\n"), (std::vector<KeyStep>{K::Down(0x41), K::Up(0x41), K::Wait(7), K::Down(0x0D), K::Up(0x0D),
                                                 K::Wait(7), K::Wait(6)}));
}

TEST_F(KeyboardEmulationTest, WithoutCharacterDelayOnlyTheFinalPauseRemains) {
  const std::vector<KeyStep> steps = Type("abcdefghijklmnopqrst");
  ASSERT_EQ(steps.size(), 41u);
  EXPECT_EQ(steps.back(), K::Wait(40));
  for (std::size_t i = 0; i + 1 < steps.size(); ++i) EXPECT_FALSE(steps[i].isPause) << i;
}

TEST_F(KeyboardEmulationTest, CharacterWithoutAKeyCodeIsSkippedWithoutAPause) {
  settings.charDelay = 3;
  keys.layout['%'] = 0x0100;  // Shift with no key
  EXPECT_EQ(Type("%a"), (std::vector<KeyStep>{K::Down(0x41), K::Up(0x41), K::Wait(3), K::Wait(4)}));
}

// The layout has no key for it, so it goes as the character itself rather
// than as key 0xFF with every modifier held.
TEST_F(KeyboardEmulationTest, CharacterTheLayoutCannotTypeGoesAsUnicode) {
  settings.charDelay = 1;
  EXPECT_EQ(Type("~"), (std::vector<KeyStep>{K::UnicodeDown('~'), K::UnicodeUp('~'), K::Wait(1), K::Wait(2)}));
}

TEST_F(KeyboardEmulationTest, StopsAtTheNextCharacterWhenTheCollectionStops) {
  settings.charDelay = 255;
  keys.afterSend = [this] {
    if (keys.steps.size() == 2) typing = false;
  };
  const std::string record(1000, 'a');
  EXPECT_EQ(TypeRecord(reinterpret_cast<const std::uint8_t*>(record.data()), record.size(), settings.charDelay, typing),
            Typing::Cut);
  EXPECT_EQ(keys.steps, (std::vector<KeyStep>{K::Down(0x41), K::Up(0x41), K::Wait(255)}));
}

// Whether a stopped record is cut depends on its keys only: bytes that type
// nothing neither begin it nor keep it from being whole.
TEST_F(KeyboardEmulationTest, AStoppedRecordIsCutOnlyBetweenItsKeys) {
  keys.layout['%'] = 0x0100;  // no key
  const struct {
    const char* record;
    std::size_t stopAfterEvents;  // 0: stopped before the first
    Typing typed;
  } cases[] = {
      {"abc", 0, Typing::NotBegun}, {"\n%abc", 0, Typing::NotBegun}, {"\n", 0, Typing::Whole},
      {"", 0, Typing::Whole},       {"ab\n", 4, Typing::Whole},      {"ab%", 4, Typing::Whole},
      {"ab\nc", 4, Typing::Cut},
  };
  for (const auto& c : cases) {
    keys.steps.clear();
    typing = c.stopAfterEvents > 0;
    keys.afterSend = [this, &c] {
      if (keys.steps.size() == c.stopAfterEvents) typing = false;
    };
    const std::string record = c.record;
    EXPECT_EQ(
        TypeRecord(reinterpret_cast<const std::uint8_t*>(record.data()), record.size(), settings.charDelay, typing),
        c.typed)
        << testing::PrintToString(record);
  }
}

TEST_F(KeyboardEmulationTest, EmitRecordTypesTheFinishedRecordWithoutLineFeed) {
  settings.saveMode = SaveMode::KeyboardEmulation;
  settings.charDelay = 2;
  const std::uint8_t record[] = {'a', 0xE9};
  EXPECT_EQ(EmitRecord(*output, settings, record, sizeof record, typing), 1);
  EXPECT_EQ(keys.steps, (std::vector<KeyStep>{K::Down(0x41), K::Up(0x41), K::Wait(2), K::UnicodeDown(0xE9),
                                              K::UnicodeUp(0xE9), K::Wait(2), K::Down(0x0D), K::Up(0x0D), K::Wait(2),
                                              K::Wait(8)}));
}

// A typed record is whole, or EmitRecord says why not, so that it is not
// acknowledged: the terminal keeps it and sends it whole next time.
TEST_F(KeyboardEmulationTest, EmitRecordReportsARecordNotTypedWhole) {
  settings.saveMode = SaveMode::KeyboardEmulation;
  const struct {
    const char* situation;
    bool elevated;
    std::size_t stopAfterEvents;  // 0: never
    bool stoppedBefore;
    std::int32_t result;
    std::size_t events;
  } cases[] = {
      {"typed whole", false, 0, false, 1, 8},
      {"the run stops after the first character", false, 2, false, errors::kRecordCut, 2},
      {"the run stops as the last key goes out", false, 7, false, 1, 8},
      {"the run was stopped before", false, 0, true, errors::kRecordNotTyped, 0},
      {"the foreground window is an elevated program's", true, 0, false, errors::kTypingRefused, 0},
  };
  const std::uint8_t record[] = {'a', 'b', 'c'};  // and CR: eight events
  for (const auto& c : cases) {
    keys.steps.clear();
    keys.foregroundElevated = c.elevated;
    typing = !c.stoppedBefore;
    keys.afterSend = [this, &c] {
      if (keys.steps.size() == c.stopAfterEvents) typing = false;
    };
    EXPECT_EQ(EmitRecord(*output, settings, record, sizeof record, typing), c.result) << c.situation;
    std::size_t events = 0;
    for (const KeyStep& step : keys.steps) events += step.isPause ? 0 : 1;
    EXPECT_EQ(events, c.events) << c.situation;
  }
}

// The keys of a collection go only to the window its first record was typed
// into: a window that comes to the front meanwhile (a dialog, a command
// window, the Run box) gets no record, which is then not acknowledged.
TEST_F(KeyboardEmulationTest, RecordsGoOnlyToTheWindowTheFirstWentTo) {
  settings.saveMode = SaveMode::KeyboardEmulation;
  constexpr std::uintptr_t kOther = 0x2002;
  const struct {
    const char* situation;
    bool newCollection;
    std::uintptr_t front;  // the window in front; 0: none, or one of ours
    std::int32_t result;
  } steps[] = {
      {"no window in front, or one of ours, takes no first record", true, 0, errors::kFocusMoved},
      {"the first record goes to the window in front", false, K::kUserWindow, 1},
      {"so does the next", false, K::kUserWindow, 1},
      {"another window in front takes none", false, kOther, errors::kFocusMoved},
      {"no window in front either", false, 0, errors::kFocusMoved},
      {"the first window back in front", false, K::kUserWindow, 1},
      {"a new collection's first record goes to the window then in front", true, kOther, 1},
      {"and that collection's next ones too", false, kOther, 1},
      {"not to the window of the one before", false, K::kUserWindow, errors::kFocusMoved},
  };
  const std::uint8_t record[] = {'a', 'b'};  // and CR: six events
  for (const auto& step : steps) {
    if (step.newCollection) NewCollection();
    keys.steps.clear();
    keys.foreground = step.front;
    EXPECT_EQ(EmitRecord(*output, settings, record, sizeof record, typing), step.result) << step.situation;
    std::size_t events = 0;
    for (const KeyStep& s : keys.steps) events += s.isPause ? 0 : 1;
    EXPECT_EQ(events, step.result == 1 ? 6u : 0u) << step.situation;
  }
  // A run that is stopping (Abort brings its window to the front) tells
  // nothing of the window in front: the record is simply not typed.
  typing = false;
  keys.foreground = 0;
  EXPECT_EQ(EmitRecord(*output, settings, record, sizeof record, typing), errors::kRecordNotTyped);
}

}  // namespace
