// Starting another program, and handing a file to the viewer the user
// associates with it. One implementation per system (process_posix.cc,
// process_win32.cc).
#ifndef TRAWLFEED_BASE_SYS_PROCESS_H_
#define TRAWLFEED_BASE_SYS_PROCESS_H_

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

// How handing a file to its viewer ended.
enum class ViewerResult {
  // The file was handed on; the viewer, if any, runs on its own.
  kStarted,
  // POSIX: the desktop's opener could not be started (none is installed, as
  // on a server); a run passes over this in silence.
  kNoOpener,
  // Windows: the shell could not open the file; `reason` says why.
  kFailed,
};

struct ViewerStart {
  ViewerResult result = ViewerResult::kStarted;
  // kFailed: why, in a few words of plain ASCII, e.g. "no program is set to
  // open this kind of file"; empty otherwise.
  std::string reason;
};

// Hands `file_name`, a name in the working folder, to the viewer the system
// associates with it, and never waits for the viewer itself.
//
// Windows: the shell's own "open" verb on the file's full path
// (ShellExecuteExW), with no dialog; it returns once the shell has started
// the associated program. Nothing is run through a command interpreter.
//
// POSIX: StartViewerCommand(OpenInViewerCommand(file_name)); kNoOpener when
// it returns false.
ViewerStart OpenInViewer(std::string_view file_name);

#ifndef _WIN32
// The command that hands `file_name`, a name in the working folder, to the
// desktop's opener: "open" and the name on macOS, "xdg-open" and the name
// on other systems.
Command OpenInViewerCommand(std::string_view file_name);
#endif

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

#ifndef _WIN32
// Starts a command made by OpenInViewerCommand as the desktop's opener wants
// it, and never waits for the viewer itself: the opener is started and left
// to itself, since it may run as long as the browser it starts, in a session
// of its own, with its standard input, output and error on the null device,
// so that nothing it says reaches the console, and as a process that is not
// the program's child, so that nothing is left to reap. No shell is
// involved; the program is looked up on PATH. Returns once the opener has
// been started, without waiting for its end.
//
// Returns false, nothing started, for the cases RunAndWait refuses, and when
// the program cannot be started (missing, not executable).
bool StartViewerCommand(const Command& command);
#endif

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_SYS_PROCESS_H_
