#include "base/sys/process.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/scoped_dir.h"

#ifndef _WIN32
#include <errno.h>
#include <sys/types.h>
#include <sys/wait.h>

#include "testing/fake_opener.h"
#endif

namespace trawlfeed {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32

// The system's command interpreter, by its full path.
std::string CommandInterpreter() {
  const char* comspec = std::getenv("ComSpec");
  return comspec == nullptr ? std::string() : std::string(comspec);
}

// What the shell cannot open is told, never shown in a dialog; nothing is
// left behind in the folder.
TEST(ProcessTest, AFileTheShellCannotOpenIsToldWhy) {
  ScopedWorkDir dir;
  WriteFileBytes("report.trawlfeed-unknown-kind", "x");
  const struct {
    const char* name;
    const char* reason;
  } kCases[] = {
      {"missing.html", "file not found"},
      {"report.trawlfeed-unknown-kind", "no program is set to open this kind of file"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const ViewerStart start = OpenInViewer(c.name);
    EXPECT_EQ(start.result, ViewerResult::kFailed);
    EXPECT_EQ(start.reason, c.reason);
  }
  EXPECT_FALSE(fs::exists("missing.html"));
}

TEST(ProcessTest, RunsInTheWorkingFolderAndWaitsForTheEnd) {
  ScopedWorkDir dir;
  // Were the program searched for, this would be found first and fail.
  WriteFileBytes("cmd.exe", "not a program");
  const Command command = {CommandInterpreter(), {"cmd", "/C", "cd>launched.txt"}};
  ASSERT_TRUE(RunAndWait(command));
  // The interpreter writes the file as its last act; it is there at once.
  const std::string launched = ReadFileBytes("launched.txt");
  ASSERT_GE(launched.size(), 2u);
  EXPECT_EQ(launched.substr(launched.size() - 2), "\r\n");
  EXPECT_TRUE(fs::equivalent(launched.substr(0, launched.size() - 2), fs::current_path()));
}

TEST(ProcessTest, RefusesWhatItCannotStartOrPassOn) {
  ScopedWorkDir dir;
  const Command interpreter = {CommandInterpreter(), {}};
  const Command refused[] = {
      {"", {"cmd", "/C", "cd>a.txt"}},
      {interpreter.program, {}},
      {(fs::current_path() / "missing.exe").string(), {"missing"}},
      {interpreter.program, {"cmd", "/C", "cd>a b.txt"}},
      {interpreter.program, {"cmd", "/C", "\"cd\">a.txt"}},
      {interpreter.program, {"cmd", "", "/C", "cd>a.txt"}},
  };
  for (const Command& command : refused) {
    EXPECT_FALSE(RunAndWait(command)) << command.program;
  }
  EXPECT_TRUE(fs::is_empty(fs::current_path()));
}

#else

// Puts `folder` first on PATH for the life of the object.
class ScopedPathFront {
 public:
  explicit ScopedPathFront(const fs::path& folder) {
    const char* old = std::getenv("PATH");
    if (old != nullptr) old_ = old;
    setenv("PATH", (folder.string() + ":" + old_).c_str(), 1);
  }
  ~ScopedPathFront() { setenv("PATH", old_.c_str(), 1); }
  ScopedPathFront(const ScopedPathFront&) = delete;
  ScopedPathFront& operator=(const ScopedPathFront&) = delete;

 private:
  std::string old_;
};

// Writes an executable script `name` into bin/ of the working folder that
// records its working folder and arguments, one a line, in launched.txt,
// as its last act, and exits with status 3.
fs::path WriteRecordingScript(const std::string& name) {
  fs::create_directory("bin");
  const fs::path script = fs::current_path() / "bin" / name;
  WriteFileBytes(script,
                 "#!/bin/sh\n"
                 "{ pwd -P; printf '%s\\n' \"$@\"; } > launched.part\n"
                 "mv launched.part launched.txt\n"
                 "exit 3\n");
  fs::permissions(script, fs::perms::owner_all);
  return script.parent_path();
}

TEST(ProcessTest, TheViewerCommandIsTheDesktopOpener) {
#ifdef __APPLE__
  const std::string opener = "open";
#else
  const std::string opener = "xdg-open";
#endif
  const Command command = OpenInViewerCommand("trawlfeed.html");
  EXPECT_EQ(command.program, opener);
  EXPECT_EQ(command.arguments, (std::vector<std::string>{opener, "trawlfeed.html"}));
}

TEST(ProcessTest, RunsFromPathWithoutShellInTheWorkingFolderAndWaits) {
  ScopedWorkDir dir;
  ScopedPathFront path(WriteRecordingScript("trawlfeed-fake-opener"));
  const Command command = {"trawlfeed-fake-opener",
                           {"trawlfeed-fake-opener", "a b", "$HOME;x", "*"}};
  // The exit status of 3 is not looked at.
  ASSERT_TRUE(RunAndWait(command));
  // The script renames its record into place as its last act.
  EXPECT_EQ(ReadFileBytes("launched.txt"),
            fs::canonical(fs::current_path()).string() + "\na b\n$HOME;x\n*\n");
}

TEST(ProcessTest, AMissingProgramIsNotStarted) {
  ScopedWorkDir dir;
  EXPECT_FALSE(RunAndWait({"trawlfeed-no-such-program", {"x"}}));
  EXPECT_FALSE(RunAndWait({"", {"x"}}));
  EXPECT_FALSE(RunAndWait({"true", {}}));
}

// True when this process has no child left, ended or running.
bool NoChildLeft() { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

// The opener is still waiting when the start returns; what it writes goes
// nowhere near the program's own output, and no child of the program is
// left to reap.
TEST(ProcessTest, TheViewerCommandIsStartedAndLeftToItself) {
  ScopedWorkDir dir;
  FakeOpener opener("bin", "trawlfeed-fake-opener");
  ScopedPathFront path(opener.folder());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::future<bool> started = std::async(std::launch::async, [] {
    return StartViewerCommand({"trawlfeed-fake-opener", {"trawlfeed-fake-opener", "a b", "*"}});
  });
  const bool returned = started.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  const std::optional<std::string> call = opener.Release(std::chrono::seconds(30));
  EXPECT_TRUE(returned) << "the start waited for the opener to end";
  EXPECT_TRUE(started.get());
  EXPECT_EQ(call, fs::canonical(fs::current_path()).string() + "\na b\n*\n");
  // The opener wrote both lines before it waited for its release.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(NoChildLeft());
}

TEST(ProcessTest, AViewerCommandThatCannotStartIsReported) {
  ScopedWorkDir dir;
  WriteFileBytes("not-executable", "#!/bin/sh\n");
  const Command commands[] = {
      {"trawlfeed-no-such-program", {"trawlfeed-no-such-program", "x"}},
      {(fs::current_path() / "not-executable").string(), {"not-executable"}},
      {"", {"x"}},
      {"true", {}},
      {"true", {"true", std::string("a\0b", 3)}},
  };
  for (const Command& command : commands) {
    SCOPED_TRACE(command.program);
    EXPECT_FALSE(StartViewerCommand(command));
    EXPECT_TRUE(NoChildLeft());
  }
}

#endif

}  // namespace
}  // namespace trawlfeed
