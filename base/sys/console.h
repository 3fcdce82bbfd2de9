// The console: output to standard output and standard error, and a
// non-waiting look at the keyboard. One implementation per system
// (console_win32.cc, console_posix.cc). A console line ends as the system's
// text does: LF on Linux and macOS, CR LF on Windows. Nothing here reports a
// failure: output that cannot be written is lost, and a keyboard that cannot
// be read polls as "no key".
#ifndef TRAWLFEED_BASE_SYS_CONSOLE_H_
#define TRAWLFEED_BASE_SYS_CONSOLE_H_

#include <string>
#include <string_view>

namespace trawlfeed {

// Obtains the console handles and puts the keyboard in raw mode: no line
// input, no echo, Ctrl+C delivered as the key 3. Call once, before anything
// is printed. From then on a request to stop (StopRequested) is caught
// instead of ending the process: Ctrl+C and Ctrl+Break on Windows, SIGINT
// and SIGTERM on POSIX; a second such request ends the process as it would
// have without this (on POSIX after restoring the terminal). On POSIX the
// terminal's previous mode is restored when the process ends, also by
// SIGHUP or SIGQUIT.
void ConsoleInit();

// The key text of Ctrl+C typed at a raw keyboard: the byte 3.
inline constexpr std::string_view kCtrlCKey = "\x03";

// True once the user or the system asked the program to stop: Ctrl+C typed
// (seen by PollKey, or as a console signal), Ctrl+Break, SIGINT or SIGTERM.
// Stays true. Safe to call at any time, also before ConsoleInit (false).
bool StopRequested();

// Writes the bytes of `text` to standard output at once, unbuffered; an
// empty text writes nothing. Before ConsoleInit it writes to the standard
// output the process has at the moment of the call.
void PrintText(std::string_view text);

// PrintText(text), then the system's line end (LF on POSIX, CR LF on
// Windows) in a second write.
void PrintLine(std::string_view text);

// `text` and the system's line end to standard error, in one write: the
// lines of an error ("Error: ..." and the lines that explain it), so that
// a scheduler or a script tells them from the run's progress. Unbuffered,
// as PrintText, so the two streams keep their order on one terminal.
void PrintErrorLine(std::string_view text);

// The system's console line end: "\n" on POSIX, "\r\n" on Windows.
std::string_view ConsoleLineEnd();

// The next key press waiting in the console input, taking exactly one; the
// empty text at once when none waits. A key with a character gives that one
// byte (Escape gives the byte 27); a key without one gives two bytes, 0 and
// a code. Without a console or terminal to read, always the empty text.
// Ctrl+C gives kCtrlCKey and makes StopRequested true.
std::string PollKey();

// Pauses the calling thread for `ms` milliseconds; not at all for 0 or less.
void SleepMs(int ms);

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_SYS_CONSOLE_H_
