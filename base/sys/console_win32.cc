// The console on Windows: output through the standard output handle (errors
// through the standard error handle), each line ended by CR LF, and
// the keyboard read as console input events from "CONIN$", which stays
// open for the whole run. Ctrl+C and Ctrl+Break, whether they come as keys
// or as console signals, only set a flag, which StopRequested reads; a
// second signal ends the process as usual. Nothing here reports a failure.
#include "base/sys/console.h"

#include <windows.h>

#include <atomic>

#include <string>
#include <string_view>

#include "base/keys.h"
#include "base/sys/win32_util.h"

namespace trawlfeed {

namespace {

struct ConsoleHandles {
  bool initialized = false;
  HANDLE error = INVALID_HANDLE_VALUE;
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  ScopedHandle console_input;  // "CONIN$", owned
};

ConsoleHandles g_console;

// Set by a Ctrl+C key or a console signal (which the system delivers on a
// thread of its own); read by StopRequested.
std::atomic<bool> g_stop_requested{false};

// The first Ctrl+C or Ctrl+Break asks the run to stop; the next one is left
// to the system's own handler, which ends the process.
BOOL WINAPI OnConsoleSignal(DWORD signal) {
  if (signal != CTRL_C_EVENT && signal != CTRL_BREAK_EVENT) return FALSE;
  return g_stop_requested.exchange(true) ? FALSE : TRUE;
}

// Before ConsoleInit the output goes to the standard output (or error) of
// the moment.
HANDLE OutputHandle() {
  return g_console.initialized ? g_console.output : GetStdHandle(STD_OUTPUT_HANDLE);
}

HANDLE ErrorHandle() {
  return g_console.initialized ? g_console.error : GetStdHandle(STD_ERROR_HANDLE);
}

// Writes `bytes` to a console as UTF-16, which it shows right whatever its
// code page; false when `output` is no console or the bytes cannot be
// converted.
bool WriteToConsole(HANDLE output, std::string_view bytes) {
  DWORD mode = 0;
  if (!GetConsoleMode(output, &mode)) return false;
  const int size = static_cast<int>(bytes.size());
  // Bytes that are not UTF-8 become U+FFFD.
  const int wide_size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, nullptr, 0);
  if (wide_size <= 0) return false;
  std::wstring wide(static_cast<size_t>(wide_size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, wide.data(), wide_size);
  DWORD written = 0;
  WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  return true;
}

// The program's texts are UTF-8 (the lists are read as UTF-8, feeds are
// UTF-8 or converted, the folder path is taken as UTF-16 and converted): a
// console is written in UTF-16, and anything else (a file, a pipe) gets the
// bytes as they are.
void WriteAll(HANDLE output, std::string_view bytes) {
  if (bytes.empty()) return;
  if (WriteToConsole(output, bytes)) return;
  DWORD written = 0;
  // Texts are measured in 32-bit counts, so one call takes them whole.
  WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

ConsoleKeyEvent ToKeyEvent(const INPUT_RECORD& record) {
  ConsoleKeyEvent event;
  event.is_key_event = record.EventType == KEY_EVENT;
  if (!event.is_key_event) return event;
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  event.key_down = key.bKeyDown != FALSE;
  event.character = static_cast<uint8_t>(key.uChar.AsciiChar);
  event.scan_code = key.wVirtualScanCode;
  event.virtual_key = key.wVirtualKeyCode;
  event.alt_pressed = (key.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  return event;
}

}  // namespace

void ConsoleInit() {
  g_console.error = GetStdHandle(STD_ERROR_HANDLE);
  g_console.input = GetStdHandle(STD_INPUT_HANDLE);
  g_console.output = GetStdHandle(STD_OUTPUT_HANDLE);
  // Fails without a console (input from a file or /dev/null); PollKey then
  // finds no key.
  g_console.console_input.Reset(
      CreateFileA("CONIN$", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));

  DWORD mode = 0;
  HANDLE mode_output = GetConsoleMode(g_console.output, &mode) ? g_console.output : g_console.error;
  SetConsoleMode(mode_output, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
  // No line input, no echo, no processed input: Ctrl+C becomes the key 3.
  SetConsoleMode(g_console.input, 0);
  // Ctrl+Break is always a signal, and some consoles (Wine's on a terminal)
  // still raise Ctrl+C as one with processed input off: both ask the run to
  // stop, as the key 3 does.
  SetConsoleCtrlHandler(OnConsoleSignal, TRUE);

  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  if ((startup.dwFlags & STARTF_USESTDHANDLES) != 0) {
    g_console.output = startup.hStdOutput;
    g_console.input = startup.hStdInput;
    g_console.error = startup.hStdError;
  }
  g_console.initialized = true;
}

void PrintText(std::string_view text) { WriteAll(OutputHandle(), text); }

std::string_view ConsoleLineEnd() { return "\r\n"; }

void PrintLine(std::string_view text) {
  PrintText(text);
  PrintText(ConsoleLineEnd());
}

void PrintErrorLine(std::string_view text) {
  std::string line(text);
  line += ConsoleLineEnd();
  WriteAll(ErrorHandle(), line);
}

std::string PollKey() {
  if (!g_console.console_input.is_valid()) return {};
  const HANDLE input = g_console.console_input.get();
  for (;;) {
    INPUT_RECORD record;
    DWORD count = 0;
    if (!PeekConsoleInputA(input, &record, 1, &count) || count == 0) return {};
    const KeyDecision decision = ClassifyConsoleEvent(ToKeyEvent(record));
    // One thread reads this queue, so the record read is the one peeked.
    if (!ReadConsoleInputA(input, &record, 1, &count) || count == 0) return {};
    if (decision.action == KeyDecision::kReturn) {
      if (decision.text == kCtrlCKey) g_stop_requested = true;
      return decision.text;
    }
  }
}

bool StopRequested() { return g_stop_requested.load(); }

void SleepMs(int ms) { Sleep(ms > 0 ? static_cast<DWORD>(ms) : 0); }

}  // namespace trawlfeed
