// Processes on POSIX systems: posix_spawnp, which searches PATH itself and
// never involves a shell, and waitpid; the viewer's opener is started by a
// double fork and execvp.
#include "base/sys/process.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/sys/posix_util.h"

extern char** environ;

namespace trawlfeed {

namespace {

bool HoldsZeroByte(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The argument vector of `command` for an exec call, pointing into it; empty
// when the command cannot be passed on (see RunAndWait).
std::vector<char*> ArgumentVector(const Command& command) {
  if (command.program.empty() || command.arguments.empty() || HoldsZeroByte(command.program)) {
    return {};
  }
  std::vector<char*> argv;
  for (const std::string& argument : command.arguments) {
    if (HoldsZeroByte(argument)) return {};
    // The exec calls take char* for historical reasons; they do not write.
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

// Writes the errno `error` to the pipe `fd` and ends the forked process.
[[noreturn]] void ReportAndExit(int fd, int error) {
  ssize_t written;
  do {
    written = write(fd, &error, sizeof error);
  } while (written < 0 && errno == EINTR);
  _exit(127);
}

// The process that runs the opener: in the first child, a new session, then
// a second fork whose process takes the standard streams from the null
// device and becomes the opener. Only calls that are safe after fork. Any
// failure is written to `report_fd` as an errno; a successful exec closes
// it (close-on-exec) with nothing written.
[[noreturn]] void BecomeDetachedOpener(const char* program, char* const* argv, int report_fd) {
  setsid();
  const pid_t opener = fork();
  if (opener < 0) ReportAndExit(report_fd, errno);
  // The first child ends at once: the opener is left to the system, which
  // reaps it when it ends.
  if (opener > 0) _exit(0);
  const int null_device = open("/dev/null", O_RDWR);
  if (null_device < 0) ReportAndExit(report_fd, errno);
  for (int fd = 0; fd <= 2; ++fd) {
    if (dup2(null_device, fd) < 0) ReportAndExit(report_fd, errno);
  }
  if (null_device > 2) close(null_device);
  execvp(program, argv);
  ReportAndExit(report_fd, errno);
}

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
  std::vector<char*> argv = ArgumentVector(command);
  if (argv.empty()) return false;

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

bool StartViewerCommand(const Command& command) {
  std::vector<char*> argv = ArgumentVector(command);
  if (argv.empty()) return false;
  // The opener's process tells through this pipe why it could not start;
  // its successful exec closes the pipe, which then reads as empty.
  int report[2];
  if (pipe(report) != 0) return false;
  const ScopedFd report_read(report[0]);
  ScopedFd report_write(report[1]);
  if (fcntl(report[0], F_SETFD, FD_CLOEXEC) != 0 || fcntl(report[1], F_SETFD, FD_CLOEXEC) != 0) {
    return false;
  }

  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) BecomeDetachedOpener(command.program.c_str(), argv.data(), report[1]);
  report_write.Reset();
  // The first child ends right after its fork.
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  do {
    got = read(report_read.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  return got == 0;
}

ViewerStart OpenInViewer(std::string_view file_name) {
  if (StartViewerCommand(OpenInViewerCommand(file_name))) return {ViewerResult::kStarted, {}};
  return {ViewerResult::kNoOpener, {}};
}

}  // namespace trawlfeed
