#include "report/viewer.h"

#include <gtest/gtest.h>

// On Windows the launch asks the shell to open the report, which would open a
// real viewer; what the shell cannot open is tested in base/sys/process_test.cc,
// and the launch itself by the Windows end-to-end suites.
#ifndef _WIN32

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <set>
#include <string>

#include "base/sys/process.h"
#include "testing/fake_opener.h"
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

// The opener is started on the report in the working folder and left to
// itself: it still waits when the launch returns.
TEST(LaunchViewerTest, HandsTheReportToTheOpenerWithoutWaitingForIt) {
  ScopedWorkDir dir;
  FakeOpener opener("bin", OpenInViewerCommand("unused").program);
  ScopedPath path(opener.folder(), false);

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::future<ViewerStart> launched = std::async(std::launch::async, [] { return LaunchViewer(); });
  const bool returned = launched.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  const std::optional<std::string> call = opener.Release(std::chrono::seconds(30));
  EXPECT_EQ(launched.get().result, ViewerResult::kStarted);
  EXPECT_TRUE(returned) << "the launch waited for the opener to end";
  EXPECT_EQ(call, fs::canonical(fs::current_path()).string() + "\ntrawlfeed.html\n");
  // What the opener says never reaches the console.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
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
  EXPECT_EQ(LaunchViewer().result, ViewerResult::kNoOpener);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(FolderContents(), before);
  EXPECT_EQ(ReadFileBytes("trawlfeed.html"), "<li>x</li>\r\n");
}

}  // namespace
}  // namespace trawlfeed

#endif  // _WIN32
