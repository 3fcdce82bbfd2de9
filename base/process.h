// Starting another program and waiting for it to end, and the command with
// which the system opens a file in the viewer the user associates with it.
// One implementation per system (process_posix.cc, process_win32.cc).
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

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_PROCESS_H_
