// Processes on POSIX systems: posix_spawnp, which searches PATH itself and
// never involves a shell, and waitpid.
#include "base/process.h"

#include <errno.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace trawlfeed {

namespace {

bool HoldsZeroByte(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

Command OpenInViewerCommand(std::string_view file_name) {
#ifdef __APPLE__
  const char* opener = "open";
#else
  const char* opener = "xdg-open";
#endif
  return Command{opener, {opener, std::string(file_name)}};
}

bool RunAndWait(const Command& command) {
  if (command.program.empty() || command.arguments.empty() || HoldsZeroByte(command.program)) {
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& argument : command.arguments) {
    if (HoldsZeroByte(argument)) return false;
    // posix_spawnp takes char* for historical reasons; it does not write.
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  pid_t child;
  if (posix_spawnp(&child, command.program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  int status;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace trawlfeed
