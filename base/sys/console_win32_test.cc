// The Windows console's key polling against a real console input queue:
// events are typed into the queue with WriteConsoleInputA. Without a
// console (input from a file, as under CI) the poll must find nothing.
#ifdef _WIN32

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sys/console.h"

namespace trawlfeed {
namespace {

INPUT_RECORD Key(bool down, char character, WORD scan_code, WORD virtual_key) {
  INPUT_RECORD record = {};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.uChar.AsciiChar = character;
  record.Event.KeyEvent.wVirtualScanCode = scan_code;
  record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  return record;
}

INPUT_RECORD MouseMove() {
  INPUT_RECORD record = {};
  record.EventType = MOUSE_EVENT;
  record.Event.MouseEvent.dwEventFlags = MOUSE_MOVED;
  return record;
}

TEST(ConsoleWin32Test, PollKeyTakesOneKeyPressAtATime) {
  ConsoleInit();
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode)) {
    EXPECT_EQ(PollKey(), "");
    GTEST_SKIP() << "standard input is no console to type into";
  }
  EXPECT_EQ(mode, 0u) << "line input, echo or processed input left on";
  FlushConsoleInputBuffer(input);
  const std::vector<INPUT_RECORD> typed = {
      MouseMove(),
      Key(true, 0, 42, VK_SHIFT),  // Shift alone
      Key(false, 0, 42, VK_SHIFT),
      Key(true, 'x', 45, 'X'),  // pressed and released before the poll
      Key(false, 'x', 45, 'X'),
      Key(true, 0, 1, VK_ESCAPE),  // Escape as a terminal under Wine gives it
      Key(true, 0, 72, VK_UP),
      Key(true, 3, 46, 'C'),  // Ctrl+C
      MouseMove(),
  };
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputA(input, typed.data(), static_cast<DWORD>(typed.size()), &written));
  ASSERT_EQ(written, typed.size());
  EXPECT_EQ(PollKey(), "x");
  EXPECT_EQ(PollKey(), "\x1b");
  EXPECT_EQ(PollKey(), std::string("\0H", 2));
  EXPECT_EQ(PollKey(), "\x03");
  EXPECT_EQ(PollKey(), "");
  DWORD left = 1;
  ASSERT_TRUE(GetNumberOfConsoleInputEvents(input, &left));
  EXPECT_EQ(left, 0u) << "skipped events stayed in the queue";
}

}  // namespace
}  // namespace trawlfeed

#endif  // _WIN32
