#include "report/viewer.h"

#include <gtest/gtest.h>

// On Windows the launch runs the system's command interpreter on the report,
// which would open a real viewer; the command itself and the way it is run
// are tested in base/process_test.cc.
#ifndef _WIN32

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "base/process.h"
#include "testing/scoped_dir.h"

namespace trawlfeed {
namespace {

namespace fs = std::filesystem;

// Sets PATH to `folder`, alone or in front of the PATH there was, for the
// life of the object.
class ScopedPath {
 public:
  ScopedPath(const fs::path& folder, bool alone) {
    const char* old = std::getenv("PATH");
    if (old != nullptr) old_ = old;
    const std::string value = alone ? folder.string() : folder.string() + ":" + old_;
    setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() { setenv("PATH", old_.c_str(), 1); }
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

 private:
  std::string old_;
};

TEST(LaunchViewerTest, HandsTheReportToTheOpenerAndWaitsForIt) {
  ScopedWorkDir dir;
  fs::create_directory("bin");
  const fs::path opener = fs::current_path() / "bin" / OpenInViewerCommand("unused").program;
  WriteFileBytes(opener,
                 "#!/bin/sh\n"
                 "{ pwd -P; printf '%s\\n' \"$@\"; } > launched.part\n"
                 "mv launched.part launched.txt\n");
  fs::permissions(opener, fs::perms::owner_all);
  ScopedPath path(fs::current_path() / "bin", false);

  LaunchViewer();
  EXPECT_EQ(ReadFileBytes("launched.txt"),
            fs::canonical(fs::current_path()).string() + "\ntrawlfeed.html\n");
}

// Every name in the working folder and below it.
std::set<std::string> FolderContents() {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::current_path())) {
    names.insert(fs::relative(entry.path()).string());
  }
  return names;
}

TEST(LaunchViewerTest, AMissingOpenerIsPassedOver) {
  ScopedWorkDir dir;
  fs::create_directory("empty");
  WriteFileBytes("trawlfeed.html", "<li>x</li>\r\n");
  ScopedPath path(fs::current_path() / "empty", true);
  const std::set<std::string> before = FolderContents();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  LaunchViewer();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(FolderContents(), before);
  EXPECT_EQ(ReadFileBytes("trawlfeed.html"), "<li>x</li>\r\n");
}

}  // namespace
}  // namespace trawlfeed

#endif  // _WIN32
