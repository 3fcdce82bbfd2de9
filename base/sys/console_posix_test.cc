// The POSIX console against real terminals: each test that needs one runs
// a child process whose controlling terminal is a fresh pseudo-terminal,
// types into its master side, and looks at the terminal's mode afterwards.
#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/sys/console.h"
#include "testing/scoped_dir.h"

namespace trawlfeed {
namespace {

constexpr int kWaitMs = 10000;  // a bound for a broken child, never a pause

void WriteBytes(int fd, const std::string& bytes) {
  const ssize_t written = write(fd, bytes.data(), bytes.size());
  (void)written;  // a short write shows as a wrong result in the parent
}

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      read_end = fds[0];
      write_end = fds[1];
    }
  }
  ~Pipe() {
    if (read_end >= 0) close(read_end);
    if (write_end >= 0) close(write_end);
  }
  void CloseWriteEnd() {
    close(write_end);
    write_end = -1;
  }
  // The next byte written, or -1 when every writer closed first.
  int ReadByte() {
    unsigned char byte;
    return read(read_end, &byte, 1) == 1 ? byte : -1;
  }
  // Everything written until the last writer closes.
  std::string ReadToEnd() {
    std::string bytes;
    char buffer[256];
    ssize_t count;
    while ((count = read(read_end, buffer, sizeof buffer)) > 0) bytes.append(buffer, count);
    return bytes;
  }
};

class ConsolePosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &initial_mode_), 0);
    ASSERT_NE(initial_mode_.c_lflag & ICANON, 0u);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  // Runs `body` in a child whose controlling terminal is the slave side;
  // the child ends through exit() with the body's result, so exit handlers
  // run as at the normal end of the program.
  pid_t StartOnTerminal(const std::function<int()>& body) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      setsid();
      if (ioctl(slave_, TIOCSCTTY, 0) != 0) _exit(90);
      close(master_);
      exit(body());
    }
    return pid;
  }

  // The terminal's mode equals the one it had before the child ran.
  void ExpectModeRestored() {
    struct termios mode;
    ASSERT_EQ(tcgetattr(slave_, &mode), 0);
    EXPECT_EQ(mode.c_lflag, initial_mode_.c_lflag);
    EXPECT_EQ(mode.c_iflag, initial_mode_.c_iflag);
    EXPECT_EQ(mode.c_cc[VMIN], initial_mode_.c_cc[VMIN]);
    EXPECT_EQ(mode.c_cc[VTIME], initial_mode_.c_cc[VTIME]);
  }

  int master_ = -1;
  int slave_ = -1;
  struct termios initial_mode_;
};

// Keys typed before a newline arrive (no line input), Ctrl+C and Ctrl+Z
// are plain keys, nothing is echoed, one key comes per poll, and the mode
// is back when the program ends.
TEST_F(ConsolePosixTest, RawKeysOnePerPollAndModeRestoredAtExit) {
  Pipe ready;
  Pipe result;
  const int slave = slave_;
  const pid_t pid = StartOnTerminal([&] {
    ConsoleInit();
    if (!PollKey().empty()) return 91;
    WriteBytes(ready.write_end, "r");
    std::string keys;
    int count = 0;
    while (count < 5) {
      const std::string key = PollKey();
      if (!key.empty()) {
        keys += "[" + key + "]";
        ++count;
        continue;
      }
      struct pollfd input = {slave, POLLIN, 0};
      if (poll(&input, 1, kWaitMs) <= 0) break;
    }
    if (!PollKey().empty()) keys += "(left over)";
    WriteBytes(result.write_end, keys);
    return 0;
  });
  ASSERT_GT(pid, 0);
  ready.CloseWriteEnd();
  result.CloseWriteEnd();
  ASSERT_EQ(ready.ReadByte(), 'r');
  const std::string typed = "x\x1b[A\x03\x1a\x1b";
  ASSERT_EQ(write(master_, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  const std::string keys = result.ReadToEnd();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(keys, std::string("[x][") + '\0' + "A][\x03][\x1a][\x1b]");

  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  char echoed[64];
  EXPECT_LE(read(master_, echoed, sizeof echoed), 0) << "input was echoed";
  ExpectModeRestored();
}

TEST_F(ConsolePosixTest, ModeRestoredWhenEndedBySignal) {
  for (int signal_number : {SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal_number);
    Pipe ready;
    const pid_t pid = StartOnTerminal([&] {
      const struct rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      ConsoleInit();
      WriteBytes(ready.write_end, "r");
      for (;;) pause();
      return 0;
    });
    ASSERT_GT(pid, 0);
    ready.CloseWriteEnd();
    ASSERT_EQ(ready.ReadByte(), 'r');
    struct termios raw;
    ASSERT_EQ(tcgetattr(slave_, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_iflag & IXON, 0u);
    kill(pid, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The signal still ends the process with its own default action.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal_number);
    ExpectModeRestored();
  }
}

// SIGINT and SIGTERM ask the program to stop and let it end its own way;
// a second one ends it by the signal, the terminal restored.
TEST_F(ConsolePosixTest, AStopSignalIsAskedOnceThenEndsTheProcess) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    Pipe ready;
    const pid_t pid = StartOnTerminal([&] {
      const struct rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      ConsoleInit();
      WriteBytes(ready.write_end, StopRequested() ? "?" : "r");
      while (!StopRequested()) pause();
      WriteBytes(ready.write_end, "s");
      for (;;) pause();
      return 0;
    });
    ASSERT_GT(pid, 0);
    ready.CloseWriteEnd();
    ASSERT_EQ(ready.ReadByte(), 'r');
    kill(pid, signal_number);
    ASSERT_EQ(ready.ReadByte(), 's');
    struct termios raw;
    ASSERT_EQ(tcgetattr(slave_, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    kill(pid, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal_number);
    ExpectModeRestored();
  }
}

// Ctrl+C typed at the raw terminal is the key 3, and a request to stop.
TEST_F(ConsolePosixTest, CtrlCTypedIsARequestToStop) {
  Pipe ready;
  const pid_t pid = StartOnTerminal([&] {
    ConsoleInit();
    WriteBytes(ready.write_end, "r");
    std::string key;
    for (int i = 0; i < 5000 && key.empty(); ++i) {
      key = PollKey();
      if (key.empty()) SleepMs(2);
    }
    return key == "\x03" && StopRequested() ? 0 : 1;
  });
  ASSERT_GT(pid, 0);
  ready.CloseWriteEnd();
  ASSERT_EQ(ready.ReadByte(), 'r');
  WriteBytes(master_, "\x03");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ConsolePosixTest, WithoutTerminalPollKeyFindsNothing) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // a new session has no controlling terminal
    ConsoleInit();
    exit(PollKey().empty() && PollKey().empty() ? 0 : 1);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ConsoleOutputTest, PrintWritesExactBytesAndLineFeedsToStandardOutput) {
  ScopedWorkDir dir;
  fflush(stdout);
  fflush(stderr);
  const int saved_out = dup(1);
  const int saved_err = dup(2);
  ASSERT_GE(saved_out, 0);
  ASSERT_GE(saved_err, 0);
  const int out = open("out.bin", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = open("err.bin", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(out, 0);
  ASSERT_GE(err, 0);
  dup2(out, 1);
  dup2(err, 2);
  close(out);
  close(err);
  PrintText("ab");
  PrintText("");
  PrintLine("cd");
  PrintErrorLine("Error: e");
  PrintLine("");
  PrintText(std::string("\0\xff\n", 3));
  PrintErrorLine("Reason: r");
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  EXPECT_EQ(ConsoleLineEnd(), "\n");
  EXPECT_EQ(ReadFileBytes("out.bin"), std::string("abcd\n\n\0\xff\n", 9));
  EXPECT_EQ(ReadFileBytes("err.bin"), "Error: e\nReason: r\n");
}

}  // namespace
}  // namespace trawlfeed

#endif  // _WIN32
