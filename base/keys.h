// How console input events become key texts: pure functions shared by the
// console of each system, so the rules are tested on every system.
#ifndef TRAWLFEED_BASE_KEYS_H_
#define TRAWLFEED_BASE_KEYS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trawlfeed {

// The key text of the Escape key: the byte 27, as a poll of the console
// returns it (base/sys/console.h) on every system.
inline constexpr std::string_view kEscapeKey = "\x1b";

// One Windows console input record, reduced to what the classification
// reads (the platform file copies it out of INPUT_RECORD).
struct ConsoleKeyEvent {
  bool is_key_event = false;  // false for mouse, size, menu, focus events
  bool key_down = false;
  uint8_t character = 0;  // uChar.AsciiChar as an unsigned byte
  uint16_t scan_code = 0;
  uint16_t virtual_key = 0;
  bool alt_pressed = false;  // LEFT_ALT_PRESSED or RIGHT_ALT_PRESSED
};

// What a Windows poll does with the first waiting event: kSkip removes it
// and looks at the next one; kReturn removes it and returns `text`.
struct KeyDecision {
  enum Action { kSkip, kReturn } action = kSkip;
  std::string text;
};

// Classifies one console input record. Skipped: events other than key
// presses, and presses of Ctrl, Shift, Alt, Caps Lock, Num Lock and Scroll
// Lock that give no character. Returned: the byte 27 for Escape, recognised
// by its character or by its virtual-key code (a console on a terminal may
// deliver it with character 0); the key's character as one byte; two bytes,
// 0 and the low byte of the scan code, for a key without a character and
// for Alt with a letter.
KeyDecision ClassifyConsoleEvent(const ConsoleKeyEvent& event);

// Decodes the first key press at the start of `bytes`, which a terminal
// delivered. Sets *consumed to the number of bytes that key took (0 only
// when `bytes` is empty) and returns its text: an ordinary byte gives
// itself, a lone ESC gives the byte 27, and an escape sequence (ESC "["
// parameters and a final byte, or ESC "O" and one byte) gives two bytes,
// 0 and the sequence's final byte. A sequence cut off by the end of
// `bytes` is consumed whole as one unknown key, 0 and 0; so is the start of
// an ESC "[" sequence broken by a byte that cannot belong to it, which
// stays for the next call. ESC before any other byte is the Escape key
// alone (1 consumed), so an Escape press is never swallowed.
std::string DecodeTerminalKey(std::string_view bytes, size_t* consumed);

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_KEYS_H_
