// Key classification for both consoles: which Windows console input records
// are key presses worth returning, and how terminal byte sequences become
// key texts. Pure functions; the platform files only feed them.
#include "base/keys.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"

namespace trawlfeed {

namespace {

// The byte of the Escape key, as a console record's character and as a
// terminal sends it.
constexpr uint8_t kEscapeByte = static_cast<uint8_t>(kEscapeKey[0]);
constexpr uint16_t kVirtualKeyEscape = 27;  // VK_ESCAPE

// Scan codes of the keys that only modify others: Ctrl, left Shift, right
// Shift, Alt, Caps Lock, Num Lock, Scroll Lock.
bool IsModifierScanCode(uint16_t scan_code) {
  switch (scan_code) {
    case 29:
    case 42:
    case 54:
    case 56:
    case 58:
    case 69:
    case 70: return true;
    default: return false;
  }
}

// The two-byte text of a key without a character: 0, then `code`.
std::string ExtendedKey(uint8_t code) {
  std::string text(2, '\0');
  text[1] = static_cast<char>(code);
  return text;
}

}  // namespace

KeyDecision ClassifyConsoleEvent(const ConsoleKeyEvent& event) {
  KeyDecision decision;
  if (!event.is_key_event || !event.key_down) return decision;  // kSkip
  if (event.character == 0 && IsModifierScanCode(event.scan_code)) {
    return decision;  // kSkip
  }
  decision.action = KeyDecision::kReturn;
  // Wine's console on a terminal delivers Escape with character 0, so the
  // virtual-key code recognises it too.
  if (event.character == kEscapeByte || event.virtual_key == kVirtualKeyEscape) {
    decision.text = std::string(kEscapeKey);
  } else if (event.character == 0 ||
             (event.alt_pressed && IsAsciiLetter(static_cast<char>(event.character)))) {
    // Alt with a letter reads as the letter's key, like a key without a
    // character. Alt Gr (Ctrl and right Alt) typing a sign such as "@" on
    // the letter Q keeps its sign, since the sign is not a letter.
    decision.text = ExtendedKey(static_cast<uint8_t>(event.scan_code & 0xFF));
  } else {
    decision.text = std::string(1, static_cast<char>(event.character));
  }
  return decision;
}

std::string DecodeTerminalKey(std::string_view bytes, size_t* consumed) {
  *consumed = 0;
  if (bytes.empty()) return {};
  const auto byte_at = [&bytes](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  if (byte_at(0) != kEscapeByte || bytes.size() == 1) {
    *consumed = 1;
    return std::string(1, bytes[0]);
  }
  if (bytes[1] == '[') {
    // Control sequence: ESC "[", parameter bytes, intermediate bytes, one
    // final byte.
    size_t i = 2;
    while (i < bytes.size() && byte_at(i) >= 0x30 && byte_at(i) <= 0x3F) ++i;
    while (i < bytes.size() && byte_at(i) >= 0x20 && byte_at(i) <= 0x2F) ++i;
    if (i < bytes.size() && byte_at(i) >= 0x40 && byte_at(i) <= 0x7E) {
      *consumed = i + 1;
      return ExtendedKey(byte_at(i));
    }
    // Cut off at the end of the bytes, or broken by a byte that cannot
    // belong to it: what was read is one unknown key (0, 0). A breaking
    // byte, an ESC above all, stays for the next key.
    *consumed = i;
    return ExtendedKey(0);
  }
  if (bytes[1] == 'O') {
    // Single shift: ESC "O" and one final byte.
    if (bytes.size() == 2) {
      *consumed = 2;
      return ExtendedKey(0);
    }
    if (byte_at(2) >= 0x40 && byte_at(2) <= 0x7E) {
      *consumed = 3;
      return ExtendedKey(byte_at(2));
    }
  }
  // Any other byte after ESC: the ESC was the Escape key itself, and the
  // byte is the next key.
  *consumed = 1;
  return std::string(kEscapeKey);
}

}  // namespace trawlfeed
