/*
 * Tests the two pure classifiers of base/keys.h against tables of cases. Console records are built
 * by Press as key-down events and then altered where a case needs a release or a non-key event;
 * each table row is checked for its action and text under SCOPED_TRACE, so a failure names its
 * case. The terminal tests check both the text DecodeTerminalKey returns and the count it
 * consumed. The last test walks a burst of keys the way a poll would, dropping each key's bytes
 * before decoding the next.
 */
#include "base/keys.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

using std::string_view_literals::operator""sv;

// The two-byte text of a key without a character.
std::string Extended(int code) { return std::string(1, '\0') + static_cast<char>(code); }

// A key-down record with the given character, scan code and virtual-key code; tests clear key_down
// afterwards to make a release.
ConsoleKeyEvent Press(uint8_t character, uint16_t scan_code, uint16_t virtual_key,
                      bool alt = false) {
  ConsoleKeyEvent event;
  event.is_key_event = true;
  event.key_down = true;
  event.character = character;
  event.scan_code = scan_code;
  event.virtual_key = virtual_key;
  event.alt_pressed = alt;
  return event;
}

TEST(KeysTest, SkipsWhatIsNotAKeyPress) {
  ConsoleKeyEvent mouse;  // not a key event
  ConsoleKeyEvent release = Press('a', 30, 'A');
  release.key_down = false;
  // Escape with character 0 and virtual key 27 would be returned on key down, but the key-down
  // check comes first, so its release is skipped too.
  ConsoleKeyEvent escape_release = Press(0, 1, 27);
  escape_release.key_down = false;
  for (const ConsoleKeyEvent& event : {mouse, release, escape_release}) {
    EXPECT_EQ(ClassifyConsoleEvent(event).action, KeyDecision::kSkip);
  }
  // Ctrl, both Shifts, Alt, Caps Lock, Num Lock, Scroll Lock.
  const int modifiers[][2] = {{29, 17}, {42, 16},  {54, 16}, {56, 18},
                              {58, 20}, {69, 144}, {70, 145}};
  // Each pair is a scan code and its virtual-key code; with character 0 every one must be skipped.
  for (const auto& key : modifiers) {
    SCOPED_TRACE(key[0]);
    KeyDecision decision = ClassifyConsoleEvent(Press(0, key[0], key[1]));
    EXPECT_EQ(decision.action, KeyDecision::kSkip);
  }
}

TEST(KeysTest, ReturnsKeyPresses) {
  struct Case {
    const char* name;
    ConsoleKeyEvent event;
    std::string want;
  };
  // Only the low byte of the scan code is kept, so 0x148 gives Extended(0x48); Alt turns only
  // letters into extended keys, so a digit or an Alt Gr sign keeps its character.
  const Case cases[] = {
      {"letter", Press('a', 30, 'A'), "a"},
      {"escape", Press(27, 1, 27), "\x1b"},
      {"escape under wine", Press(0, 1, 27), "\x1b"},
      {"escape with alt", Press(0, 1, 27, true), "\x1b"},
      {"ctrl+c", Press(3, 46, 'C'), "\x03"},
      {"high byte", Press(0xE9, 3, '2'), "\xE9"},
      {"up", Press(0, 72, 38), Extended(72)},
      {"f1", Press(0, 59, 112), Extended(59)},
      {"enhanced scan code", Press(0, 0x148, 38), Extended(0x48)},
      {"alt+a", Press('a', 30, 'A', true), Extended(30)},
      {"alt+Z", Press('Z', 44, 'Z', true), Extended(44)},
      {"alt+digit", Press('1', 2, '1', true), "1"},
      {"alt gr sign", Press('@', 16, 'Q', true), "@"},
      // A modifier scan code only skips when the key gives no character.
      {"character on modifier", Press('x', 42, 16), "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecision decision = ClassifyConsoleEvent(c.event);
    EXPECT_EQ(decision.action, KeyDecision::kReturn);
    EXPECT_EQ(decision.text, c.want);
  }
}

TEST(KeysTest, DecodesTerminalBytes) {
  struct Case {
    std::string_view bytes;
    std::string want;
    size_t consumed;
  };
  // The sv literal keeps the NUL byte, which is an ordinary key of one byte; in "\x1b[2 q" the
  // space is an intermediate byte, and LF after "[" breaks the sequence, so 2 bytes are consumed.
  const Case cases[] = {
      {"", "", 0},
      {"a", "a", 1},
      {"ab", "a", 1},
      {"\0x"sv, std::string(1, '\0'), 1},
      {"\xE9", "\xE9", 1},
      {"\x03", "\x03", 1},
      {"\x1b", "\x1b", 1},  // Escape alone
      {"\x1b[A", Extended('A'), 3},
      {"\x1b[Ax", Extended('A'), 3},
      {"\x1b[1;5C", Extended('C'), 6},
      {"\x1b[15~", Extended('~'), 5},
      {"\x1b[2 q", Extended('q'), 5},  // intermediate byte
      {"\x1bOP", Extended('P'), 3},
      {"\x1bOPx", Extended('P'), 3},
      // Cut off at the end of the bytes: one unknown key, all consumed.
      {"\x1b[", Extended(0), 2},
      {"\x1b[1", Extended(0), 3},
      {"\x1b[1;", Extended(0), 4},
      {"\x1bO", Extended(0), 2},
      // Broken by a byte that cannot belong: that byte stays.
      {"\x1b[1\x1b", Extended(0), 3},
      {"\x1b[\n", Extended(0), 2},
      // ESC before anything else is the Escape key.
      {"\x1bx", "\x1b", 1},
      {"\x1b\x1b", "\x1b", 1},
      {"\x1b\x1b[A", "\x1b", 1},
      {"\x1bO\x1b", "\x1b", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    // Starts at 99 so that a case which left *consumed unset would fail; the empty case checks
    // that it is set to 0.
    size_t consumed = 99;
    EXPECT_EQ(DecodeTerminalKey(c.bytes, &consumed), c.want);
    EXPECT_EQ(consumed, c.consumed);
  }
}

TEST(KeysTest, DecodesEveryKeyOfABurstWithoutLosingEscape) {
  std::string_view bytes = "a\x1b[A\x1b\x1bOPb\x1b[1\x1b";
  std::vector<std::string> keys;
  // Both assertions guard the loop: every step must consume at least one byte and no more than are
  // left, so the loop ends. Traced: "a" 1, ESC "[A" 3, ESC followed by ESC is Escape alone 1, ESC
  // "OP" 3, "b" 1, ESC "[1" broken by ESC is Extended(0) with 3, the last ESC 1.
  while (!bytes.empty()) {
    size_t consumed = 0;
    keys.push_back(DecodeTerminalKey(bytes, &consumed));
    ASSERT_GT(consumed, 0u);
    ASSERT_LE(consumed, bytes.size());
    bytes.remove_prefix(consumed);
  }
  const std::vector<std::string> want = {"a", Extended('A'), "\x1b", Extended('P'),
                                         "b", Extended(0),   "\x1b"};
  EXPECT_EQ(keys, want);
}

}  // namespace
}  // namespace trawlfeed
