// Starting another program, and the command with which the system opens a
// file in the viewer the user associates with it and the way that command
// is started. One implementation per system (process_posix.cc,
// process_win32.cc).
#ifndef TRAWLFEED_BASE_PROCESS_H_
#define TRAWLFEED_BASE_PROCESS_H_

#include <string>
#include <string_view>
#include <vector>

namespace trawlfeed {

struct Command {
  // Windows: the full path of the program file, run as it is and never
  // searched for, so that a file of the same name in the working folder is
  // never run instead. POSIX: a name looked up on PATH, or a path holding a
  // "/".
  std::string program;
  // The program's arguments, the first being the name it is called by.
  std::vector<std::string> arguments;
};

// The command that hands `file_name`, a name in the working folder, to the
// viewer the system associates with it. Windows: the system folder's
// cmd.exe with the arguments "cmd", "/C" and the name. macOS: "open" and the
// name. Other POSIX systems: "xdg-open" and the name. On Windows the program
// is empty when the system folder cannot be found; RunAndWait then starts
// nothing.
Command OpenInViewerCommand(std::string_view file_name);

// Starts `command` in the working folder, with the program's environment and
// console, and waits without time limit until it has ended; its exit status
// is not looked at. Windows: the command line is the arguments joined by
// single blanks, as they are; the window is shown normally, no handle is
// inherited, and the priority class is the normal one. POSIX: no shell is
// involved; the new program inherits only what the caller left open without
// close-on-exec (the console).
//
// Returns true once the program has run and ended. Returns false at once,
// nothing started, when the program cannot be started (missing, not
// executable), when `program` is empty or no arguments are given, or when a
// name or argument holds a byte 0 (or, on Windows, is empty or holds a blank,
// tab or double quote, which plain joining cannot pass on).
bool RunAndWait(const Command& command);

// Starts a command made by OpenInViewerCommand as the system's opener wants
// it, and never waits for the viewer itself.
//
// Windows: RunAndWait; the command interpreter shares the console, hands
// the file to its viewer and ends.
//
// POSIX: the opener is started and left to itself, since a desktop opener
// may run as long as the browser it starts: in a session of its own, with
// its standard input, output and error on the null device, so that nothing
// it says reaches the console, and as a process that is not the program's
// child, so that nothing is left to reap. No shell is involved; the program
// is looked up on PATH. Returns once the opener has been started, without
// waiting for its end.
//
// Returns false, nothing started, for the cases RunAndWait refuses, and when
// the program cannot be started (missing, not executable).
bool StartViewerCommand(const Command& command);

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_PROCESS_H_
