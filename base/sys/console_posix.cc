// The console on POSIX systems: output goes to file descriptor 1 (errors to
// 2), each line ended by LF as POSIX text is, and the
// keyboard is the controlling terminal, /dev/tty, put in a raw mode that
// matches the Windows console's: no line input, no echo, no signal keys and
// no flow control, so Ctrl+C and Ctrl+Z arrive as the bytes 3 and 26.
// SIGINT and SIGTERM only set a flag, which StopRequested reads; a second
// one restores the terminal and ends the process. The terminal's previous
// mode comes back when the process ends normally, by a second SIGINT or
// SIGTERM, or by SIGHUP or SIGQUIT.
#include "base/sys/console.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "base/keys.h"
#include "base/sys/posix_util.h"

namespace trawlfeed {

namespace {

// The terminal, open for the whole run; -1 when the process has none.
int g_tty_fd = -1;

// The mode to restore, and the descriptor to restore it on. The descriptor
// stays -1 until the mode is saved, so the signal handler never uses a
// half-written mode.
struct termios g_saved_mode;
volatile sig_atomic_t g_restore_fd = -1;

// Bytes read from the terminal that no poll has taken yet.
std::string g_pending;

constexpr int kRestoreSignals[] = {SIGHUP, SIGQUIT};
constexpr int kStopSignals[] = {SIGINT, SIGTERM};

// Set by a stop signal or a Ctrl+C key; read by StopRequested.
volatile sig_atomic_t g_stop_requested = 0;

void RestoreTerminal() {
  const int fd = g_restore_fd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &g_saved_mode);
}

// Runs with the handler already reset to the default (SA_RESETHAND), so the
// signal raised again here ends the process as it would have without us,
// once the handler returns and the signal is unblocked.
void RestoreAndReraise(int signal_number) {
  const int saved_errno = errno;
  RestoreTerminal();
  raise(signal_number);
  errno = saved_errno;
}

// The first stop signal only asks the run to stop; the next one ends the
// process as the signal would have without us.
void RequestStop(int signal_number) {
  if (g_stop_requested == 0) {
    g_stop_requested = 1;
    return;
  }
  const int saved_errno = errno;
  RestoreTerminal();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
  errno = saved_errno;
}

void IgnorePipeSignal(int) {}

void InstallStopHandlers() {
  for (int signal_number : kStopSignals) {
    struct sigaction previous;
    if (sigaction(signal_number, nullptr, &previous) != 0) continue;
    // A signal the process was told to ignore (a background job's SIGINT)
    // stays ignored.
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    // Interrupted calls go on: every wait of the program is bounded and
    // the flag is read at the next poll.
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
  }
}

void InstallRestoreHandlers() {
  for (int signal_number : kRestoreSignals) {
    struct sigaction previous;
    if (sigaction(signal_number, nullptr, &previous) != 0) continue;
    // A signal the process was told to ignore (nohup) stays ignored.
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = RestoreAndReraise;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal_number, &action, nullptr);
  }
}

// The raw mode: the Windows console's mode 0 on input, with output
// processing left as it was.
struct termios RawMode(const struct termios& mode) {
  struct termios raw = mode;
  raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Appends every byte the terminal holds now to the pending bytes, without
// waiting.
void ReadAvailable(std::string& pending) {
  char buffer[256];
  for (;;) {
    const ssize_t count = read(g_tty_fd, buffer, sizeof buffer);
    if (count > 0) {
      pending.append(buffer, static_cast<size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // nothing more now (0 or EAGAIN), or the terminal is gone
    }
  }
}

}  // namespace

void ConsoleInit() {
  if (g_tty_fd >= 0) return;
  static bool stop_handlers_installed = false;
  if (!stop_handlers_installed) {
    stop_handlers_installed = true;
    InstallStopHandlers();
    // A console whose pipe was closed fails its writes (EPIPE), which lose
    // only the text: the run goes on and saves its report. A handler, not
    // SIG_IGN, so that the programs the run starts get the default back.
    struct sigaction action = {};
    action.sa_handler = IgnorePipeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
  }
  g_tty_fd = open("/dev/tty", O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (g_tty_fd < 0) {
    g_tty_fd = open("/dev/tty", O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  }
  if (g_tty_fd < 0) return;  // no terminal: every poll finds no key
  if (tcgetattr(g_tty_fd, &g_saved_mode) != 0) return;
  g_restore_fd = g_tty_fd;
  atexit(RestoreTerminal);
  InstallRestoreHandlers();
  const struct termios raw = RawMode(g_saved_mode);
  tcsetattr(g_tty_fd, TCSANOW, &raw);
}

// A failed write means the output is gone; what is left of it is lost.
void PrintText(std::string_view text) { WriteAll(1, text); }

std::string_view ConsoleLineEnd() { return "\n"; }

void PrintLine(std::string_view text) {
  PrintText(text);
  PrintText(ConsoleLineEnd());
}

void PrintErrorLine(std::string_view text) {
  std::string line(text);
  line += ConsoleLineEnd();
  WriteAll(2, line);
}

std::string PollKey() {
  if (g_tty_fd < 0) return {};
  std::string& pending = g_pending;
  ReadAvailable(pending);
  if (pending.empty()) return {};
  // A terminal sends a key's whole escape sequence in one write, so the
  // bytes at hand hold it complete.
  size_t consumed = 0;
  std::string key = DecodeTerminalKey(pending, &consumed);
  pending.erase(0, std::clamp<size_t>(consumed, 1, pending.size()));
  if (key == kCtrlCKey) g_stop_requested = 1;
  return key;
}

bool StopRequested() { return g_stop_requested != 0; }

void SleepMs(int ms) {
  if (ms <= 0) return;
  struct timespec left;
  left.tv_sec = ms / 1000;
  left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace trawlfeed
